#include <cstdlib>

#include "ConversionTestSupport.h"

namespace se::test {
namespace {

TEST_F(ConversionTest, SameNativePointerGivesSameScriptObject) {
    eval("var ctorRuns = 0; Vec3.prototype._ctor = function () { ++ctorRuns; this.made = true; }; 1");
    ox::Vec3 member(1, 2, 3);
    Value first;
    Value second;
    bool cached = true;
    ASSERT_TRUE(nativevalue_to_se(&member, &first, nullptr, &cached));
    EXPECT_FALSE(cached);
    ASSERT_TRUE(nativevalue_to_se(&member, &second, nullptr, &cached));
    EXPECT_TRUE(cached);
    ASSERT_TRUE(first.isObject());
    EXPECT_EQ(first.toObject(), second.toObject());
    EXPECT_EQ(first.toObject()->getPrivateData(), &member);
    EXPECT_EQ(eval("ctorRuns").toInt32(), 1);

    engine->getGlobalObject()->setProperty("m", first);
    EXPECT_EQ(eval("m instanceof Vec3 && m.made").toBoolean(), true);
    // Script's instance refers to the native member: reading it back gives the member's value.
    ox::Vec3 read;
    ASSERT_TRUE(sevalue_to_native(first, &read));
    EXPECT_EQ(read, member);
}

TEST_F(ConversionTest, RecordAndFirstMemberKeepTheirOwnObjects) {
    OtherRecord record;
    Value recordVal;
    Value memberVal;
    ASSERT_TRUE(nativevalue_to_se(&record, &recordVal, nullptr));
    bool cached = true;
    ASSERT_TRUE(nativevalue_to_se(&record.first, &memberVal, nullptr, &cached));
    EXPECT_FALSE(cached);
    EXPECT_NE(recordVal.toObject(), memberVal.toObject());
    EXPECT_EQ(recordVal.toObject()->_getClass(), otherClass());
    EXPECT_EQ(memberVal.toObject()->_getClass(), vec3Class());
}

TEST_F(ConversionTest, MissingScriptCtorIsLookedUpOnce) {
    eval("var reads = 0; Object.defineProperty(Vec3.prototype, '_ctor', {get() { ++reads; return undefined; }}); 1");
    ox::Vec3 a;
    ox::Vec3 b;
    Value va;
    Value vb;
    ASSERT_TRUE(nativevalue_to_se(&a, &va, nullptr));
    ASSERT_TRUE(nativevalue_to_se(&b, &vb, nullptr));
    EXPECT_EQ(eval("reads").toInt32(), 1);
    EXPECT_TRUE(vec3Class()->_isCtorCached());
}

struct Shape {
    virtual ~Shape() = default;
};
struct Circle : Shape {};

TEST_F(ConversionTest, DerivedObjectFindsTheClassOfItsStaticType) {
    JSBClassType::registerClass<Shape>(vec3Class());
    Circle circle;
    Shape *shape = &circle;
    Value out;
    ASSERT_TRUE(nativevalue_to_se(shape, &out, nullptr));
    EXPECT_EQ(out.toObject()->_getClass(), vec3Class());
    // The dynamic type is entered with the class found, so later look-ups need no fallback.
    EXPECT_EQ(JSBClassType::jsbClassTypeMap.at(typeid(Circle)), vec3Class());
    // A class registered first for a type stays.
    JSBClassType::registerClass<Shape>(otherClass());
    EXPECT_EQ(JSBClassType::jsbClassTypeMap.at(typeid(Shape)), vec3Class());
}

struct Part {
    virtual ~Part() = default;
};
struct Wheel : Part {};

// Each type keeps its last answer: it must follow the table through entries, emptying and
// registration again (an engine restarted in the same process).
TEST_F(ConversionTest, ClassLookUpsFollowTheTableAsItChanges) {
    Wheel wheel;
    EXPECT_EQ(JSBClassType::findClass<Part>(nullptr), nullptr);
    JSBClassType::registerClass<Part>(vec3Class());
    EXPECT_EQ(JSBClassType::findClass<Part>(nullptr), vec3Class());
    EXPECT_EQ(JSBClassType::findClass<Part>(&wheel), vec3Class());
    JSBClassType::jsbClassTypeMap.clear();
    EXPECT_EQ(JSBClassType::findClass<Part>(nullptr), nullptr);
    EXPECT_EQ(JSBClassType::findClass<Part>(&wheel), nullptr);
    JSBClassType::registerClass<Wheel>(otherClass());
    JSBClassType::registerClass<Part>(vec3Class());
    EXPECT_EQ(JSBClassType::findClass<Part>(&wheel), otherClass()); // the dynamic type's own class
    EXPECT_EQ(JSBClassType::findClass<Part>(nullptr), vec3Class());
}

TEST_F(ConversionTest, PointerWithoutClassOrObjectFails) {
    struct Unbound {
        int v;
    } unbound{};
    Value out;
    auto lines = logLines([&] { EXPECT_FALSE(nativevalue_to_se(&unbound, &out, nullptr)); });
    EXPECT_TRUE(out.isUndefined());
    EXPECT_TRUE(hasLine(lines, "no class is bound for type"));
    ASSERT_TRUE(nativevalue_to_se(static_cast<ox::Vec3 *>(nullptr), &out, nullptr));
    EXPECT_TRUE(out.isNull());
}

// Script memory that native code owns: conversions read it in place, and the owner's release
// function runs once, when script lets go of the buffer.
int gReleased = 0;
void releaseNativeMemory(void *contents, size_t /*length*/, void * /*user*/) {
    ++gReleased;
    std::free(contents);
}

TEST_F(ConversionTest, TypedArrayOverNativeMemory) {
    gReleased = 0;
    {
        auto *floats = static_cast<float *>(std::malloc(4 * sizeof(float)));
        for (int i = 0; i < 4; ++i) floats[i] = static_cast<float>(i) + 0.5F;
        Object *buffer = Object::createExternalArrayBufferObject(floats, 4 * sizeof(float), releaseNativeMemory);
        ASSERT_NE(buffer, nullptr);
        engine->getGlobalObject()->setProperty("nb", Value(buffer));
        buffer->decRef();
        eval("var view = new Float32Array(nb, 4, 2); view[1] = 9; 1");
        EXPECT_EQ(floats[2], 9.0F);

        std::vector<float> list;
        ASSERT_TRUE(sevalue_to_native(eval("view"), &list));
        EXPECT_EQ(list, (std::vector<float>{1.5F, 9.0F}));
        ox::Data data;
        ASSERT_TRUE(sevalue_to_native(eval("nb"), &data));
        EXPECT_EQ(data.getSize(), 16U);
    }
    eval("nb = undefined; view = undefined; 1");
    collectGarbage();
    engine.reset();
    EXPECT_EQ(gReleased, 1);
}

} // namespace
} // namespace se::test
