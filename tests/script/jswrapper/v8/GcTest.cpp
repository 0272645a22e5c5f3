// Collection, finalizers, holders, rooting and teardown.
#include <gmock/gmock.h>

#include "TestClasses.h"

namespace se {
namespace {

using test::bindingLog;
using test::Counted;
using test::Point;
using test::runScript;

class SeGcTest : public test::EngineTest {
protected:
    ScriptEngine::RegisterCallback registrar() override { return test::registerTestClasses; }
    void SetUp() override {
        bindingLog = {};
        test::EngineTest::SetUp();
    }
    void run(const std::string &source) {
        test::ScriptResult r = runScript(source);
        ASSERT_TRUE(r.ok) << source << ": " << r.error;
    }
};

TEST_F(SeGcTest, CollectionRunsFinalizersAndReleasesEachKindOfHolder) {
    const int pointsBefore = Point::alive;
    run("(function() { for (let i = 0; i < 10; ++i) { new ns.Point(i, i); ns.Point.create(i, i); ns.Point.wrap(); } })()");
    run("var node = new Node()");
    Counted *counted = bindingLog.lastCounted;
    counted->addRef(); // native code keeps its own reference
    EXPECT_EQ(counted->getRefCount(), 2U);
    EXPECT_EQ(Point::alive, pointsBefore + 20);

    collectGarbage();
    EXPECT_EQ(bindingLog.finalized, 30);
    EXPECT_EQ(Point::alive, pointsBefore); // shared holders and raw holders asked to delete
    EXPECT_EQ(test::keptPoint.x, -1);     // raw holders without the request leave it alone
    EXPECT_EQ(bindingLog.nodeFinalized, 0);

    run("node = null; forceGC()");
    engine->mainLoopUpdate();
    EXPECT_EQ(bindingLog.nodeFinalized, 1);
    EXPECT_EQ(counted->getRefCount(), 1U); // the intrusive holder gave its reference back
    counted->release();
    EXPECT_EQ(Counted::alive, 0);
}

TEST_F(SeGcTest, CollectionForgetsTheNativePointerUnlessToldNotTo) {
    run("var a = new ns.Point(1, 1)");
    Point *kept = bindingLog.lastPoint;
    run("(function() { new ns.Point(2, 2); })()");
    Point *dropped = bindingLog.lastPoint;
    run("(function() { new ns.Point(99, 0); })()");
    Point *selfManaged = bindingLog.lastPoint;

    collectGarbage();
    EXPECT_NE(NativePtrToObjectMap::find(kept), NativePtrToObjectMap::end());
    EXPECT_EQ(NativePtrToObjectMap::find(dropped), NativePtrToObjectMap::end());
    // Cleared flag: whoever cleared it removes the pointer's entries itself.
    EXPECT_NE(NativePtrToObjectMap::find(selfManaged), NativePtrToObjectMap::end());
    NativePtrToObjectMap::erase(selfManaged);

    Object *found = Object::getObjectWithPtr(kept);
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(found->getRefCount(), 2U);
    EXPECT_TRUE(found->strictEquals(runScript("a").value.toObject()));
    found->decRef();
}

TEST_F(SeGcTest, RootingKeepsABoundObjectUntilUnrooted) {
    run("var p = new ns.Point(5, 5)");
    Object *obj = Object::getObjectWithPtr(bindingLog.lastPoint);
    obj->root();
    obj->root();
    obj->decRef();
    run("p = null");
    collectGarbage();
    obj->unroot();
    collectGarbage();
    EXPECT_EQ(bindingLog.finalized, 0); // rooted twice, unrooted once: still strong
    obj->unroot();
    obj->unroot(); // at zero: nothing
    EXPECT_EQ(obj->getRootCount(), 0U);
    collectGarbage();
    EXPECT_EQ(bindingLog.finalized, 1);
}

TEST_F(SeGcTest, FreeObjectsOutliveTheirScriptObjectOnlyAsNativeHandles) {
    Object *kept = Object::createPlainObject();
    Object *lost = Object::createPlainObject();
    Object *other = Object::createPlainObject();
    kept->root();
    kept->setProperty("v", Value(1));
    lost->setProperty("v", Value(1));
    collectGarbage();

    Value v;
    EXPECT_TRUE(kept->getProperty("v", &v));
    EXPECT_FALSE(lost->getProperty("v", &v));
    EXPECT_TRUE(v.isUndefined());
    EXPECT_FALSE(lost->call(EmptyValueArray, nullptr));
    EXPECT_TRUE(lost->strictEquals(other));
    EXPECT_FALSE(lost->strictEquals(kept));
    lost->root(); // nothing left to make strong: only the count moves
    EXPECT_TRUE(lost->isRooted());
    lost->unroot();

    kept->unroot();
    for (Object *obj : {kept, lost, other}) obj->decRef();
}

TEST_F(SeGcTest, HolderOfAFreeObjectGoesWithItsLastReference) {
    Object *obj = Object::createPlainObject();
    auto point = std::make_shared<Point>(1, 2);
    obj->setPrivateObject(new SharedPtrPrivateObject<Point>(point));
    EXPECT_EQ(point.use_count(), 2);
    Object *found = Object::getObjectWithPtr(point.get());
    EXPECT_EQ(found, obj);
    found->decRef();

    obj->clearPrivateData(true);
    EXPECT_EQ(point.use_count(), 1);
    EXPECT_EQ(Object::getObjectWithPtr(point.get()), nullptr);

    // Dropped without clearing: the map must not keep pointing at the dead object.
    obj->setPrivateObject(new SharedPtrPrivateObject<Point>(point));
    obj->decRef();
    EXPECT_EQ(point.use_count(), 1);
    EXPECT_EQ(Object::getObjectWithPtr(point.get()), nullptr);
}

TEST_F(SeGcTest, TeardownFinalizesWhatScriptStillHolds) {
    const int pointsBefore = Point::alive;
    run("var held = [new ns.Point(1, 1), new ns.Point(2, 2)]");
    Point *last = bindingLog.lastPoint;
    Object *extra = Object::getObjectWithPtr(last); // a reference native code forgot to drop
    std::string pointer;
    {
        char buf[32];
        snprintf(buf, sizeof(buf), "%p", static_cast<void *>(extra));
        pointer = buf;
    }
    auto lines = test::logLines([&] { engine->cleanup(); });
    EXPECT_EQ(bindingLog.finalized, 2);
    EXPECT_THAT(lines, ::testing::Contains("[WARN]: se::Object (" + pointer + ") reference count (2) is not 1"));
    EXPECT_EQ(Point::alive, pointsBefore + 1); // the forgotten reference still holds its holder
    extra->decRef();
    EXPECT_EQ(Point::alive, pointsBefore);
}

} // namespace
} // namespace se

namespace se {
namespace {

TEST(SePrivateObject, HolderKindsAndTheirRelease) {
    auto shared = std::make_shared<test::Point>(1, 1);
    auto *counted = new test::Counted();
    counted->addRef();
    auto *raw = new test::Point(2, 2);
    const int pointsBefore = test::Point::alive;
    {
        struct Case {
            PrivateObjectBase *holder;
            void *pointer;
            bool shared;
            bool intrusive;
            TypeNameKey key;
        } cases[] = {
            {new SharedPtrPrivateObject<test::Point>(shared), shared.get(), true, false, typeid(test::Point)},
            {new OXIntrusivePtrPrivateObject<test::Counted>(counted), counted, false, true, typeid(test::Counted)},
            {new RawRefPrivateObject<test::Point>(raw), raw, false, false, typeid(test::Point)},
        };
        EXPECT_EQ(counted->getRefCount(), 2U);
        for (auto &c : cases) {
            EXPECT_EQ(c.holder->getRawPointer(), c.pointer);
            EXPECT_EQ(c.holder->holdsSharedOwnership(), c.shared);
            EXPECT_EQ(c.holder->holdsIntrusiveReference(), c.intrusive);
            EXPECT_EQ(c.holder->getTypeNameKey(), c.key);
            if (c.shared || c.intrusive) {
                c.holder->allowDeleteOnCollect(); // no effect on owning holders
                c.holder->requestDeleteOnCollect();
            }
            delete c.holder;
        }
    }
    EXPECT_EQ(shared.use_count(), 1);      // another owner keeps the object
    EXPECT_EQ(counted->getRefCount(), 1U); // the holder's reference is back
    EXPECT_EQ(test::Point::alive, pointsBefore);
    counted->release();

    auto *deleteMe = new RawRefPrivateObject<test::Point>(raw);
    deleteMe->allowDeleteOnCollect();
    delete deleteMe;
    EXPECT_EQ(test::Point::alive, pointsBefore - 1);
}

// Call arguments are held by the call's own V8 handles, not rooted; whatever keeps one past the
// call (a copy, a move) roots it.
Value keptCopy;
Value keptMoved;
bool keepArgument(State &s) {
    keptCopy = s.argList()[0];
    Value copy(s.argList()[1]);
    keptMoved = std::move(copy);
    return true;
}
SE_BIND_FUNC(keepArgument)

// Collects garbage in the middle of the call, then reads the argument's "x".
bool collectDuringCall(State &s) {
    ScriptEngine::getInstance()->garbageCollect();
    Value x;
    const Value &arg = s.argList()[0];
    if (arg.isObject() && arg.toObject()->getProperty("x", &x)) s.result() = x;
    return true;
}
SE_BIND_FUNC(collectDuringCall)

TEST_F(SeGcTest, CallArgumentsLiveThroughTheCallAndWhatKeepsThemRoots) {
    Object *global = engine->getGlobalObject();
    global->defineFunction("keep", SE_ENTRY(keepArgument));
    global->defineFunction("collectDuringCall", SE_ENTRY(collectDuringCall));
    // Objects only the call's arguments reach survive a collection inside the call.
    test::ScriptResult during = runScript("collectDuringCall({x: 7})");
    ASSERT_TRUE(during.ok) << during.error;
    EXPECT_EQ(during.value.toInt32(), 7);

    run("keep({x: 1}, {x: 2})");
    collectGarbage();
    for (Value *kept : {&keptCopy, &keptMoved}) {
        ASSERT_TRUE(kept->isObject());
        EXPECT_TRUE(kept->isAutoRooted());
        EXPECT_TRUE(kept->toObject()->isRooted());
        Value x;
        EXPECT_TRUE(kept->toObject()->getProperty("x", &x));
        EXPECT_EQ(x.toInt32(), kept == &keptCopy ? 1 : 2);
    }
    keptCopy.setUndefined();
    keptMoved.setUndefined();

    // A held value moved elsewhere roots its object there.
    Object *obj = Object::createPlainObject();
    {
        Value held;
        held.setCallArgument(obj);
        EXPECT_FALSE(obj->isRooted());
        Value moved(std::move(held));
        EXPECT_TRUE(obj->isRooted());
        held.setCallArgument(obj);
        held.setObject(obj, false); // changing it in place roots too, then drops the root as asked
        EXPECT_TRUE(obj->isRooted());
    }
    EXPECT_FALSE(obj->isRooted());
    obj->decRef();
}

} // namespace
} // namespace se
