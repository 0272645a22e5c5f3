// Script objects made and used from native code.
#include <gmock/gmock.h>

#include <cstring>

#include "TestClasses.h"

namespace se {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::Not;
using test::runScript;

class SeObjectTest : public test::EngineTest {
protected:
    Object *global() { return engine->getGlobalObject(); }
    // The object a script expression yields, with a reference for the caller.
    Object *scriptObject(const std::string &source) {
        test::ScriptResult r = runScript(source);
        EXPECT_TRUE(r.ok && r.value.isObject()) << source << ": " << r.error;
        Object *obj = r.value.toObject();
        obj->incRef();
        return obj;
    }
};

TEST_F(SeObjectTest, PropertiesKeysAndTextForms) {
    Object *obj = Object::createPlainObject();
    EXPECT_TRUE(obj->setProperty("b", Value(2)));
    EXPECT_TRUE(obj->setProperty("a", Value("x")));
    Value v;
    EXPECT_TRUE(obj->getProperty("a", &v, true));
    EXPECT_EQ(v.toString(), "x");
    EXPECT_TRUE(obj->getProperty("toString", &v)); // inherited
    EXPECT_FALSE(obj->getProperty("missing", &v));
    EXPECT_TRUE(v.isUndefined());
    EXPECT_TRUE(obj->defineOwnProperty("hidden", Value(1), false, false, false));

    std::vector<std::string> keys{"kept"};
    EXPECT_TRUE(obj->getAllKeys(&keys));
    EXPECT_THAT(keys, ElementsAre("kept", "b", "a"));
    EXPECT_EQ(obj->toStringExt(), "{b, a, }");
    EXPECT_TRUE(obj->deleteProperty("b"));
    EXPECT_FALSE(obj->deleteProperty("hidden"));
    global()->setProperty("o", Value(obj));
    EXPECT_EQ(runScript("o.hidden = 5; o.hidden").value.toInt32(), 1);

    struct Case {
        const char *script;
        const char *ext;
    } cases[] = {
        {"({})", "{}"},       {"[1, 2]", "[array]"},           {"(function() {})", "[function]"},
        {"new ArrayBuffer(4)", "[arraybuffer]"}, {"new Uint8Array(2)", "[typedarray]"},
    };
    for (const auto &c : cases) {
        Object *o = scriptObject(c.script);
        EXPECT_EQ(o->toStringExt(), c.ext) << c.script;
        o->decRef();
    }
    Object *array = scriptObject("[7, 8]");
    keys.clear();
    array->getAllKeys(&keys);
    EXPECT_THAT(keys, ElementsAre("0", "1"));
    array->decRef();
    obj->decRef();
}

void nativeGetter(const v8::FunctionCallbackInfo<v8::Value> &info) { info.GetReturnValue().Set(42); }
void nativeAdd(const v8::FunctionCallbackInfo<v8::Value> &info) {
    info.GetReturnValue().Set(info[0].As<v8::Number>()->Value() + info[1].As<v8::Number>()->Value());
}

TEST_F(SeObjectTest, FunctionsAccessorsAndCalls) {
    Object *obj = Object::createPlainObject();
    EXPECT_TRUE(obj->defineProperty("answer", nativeGetter, nullptr));
    EXPECT_TRUE(obj->defineFunction("add", nativeAdd));
    global()->setProperty("o", Value(obj));
    EXPECT_EQ(runScript("o.answer + o.add(1, 2)").value.toInt32(), 45);
    // Setter only: reading gives undefined, writing calls the setter.
    EXPECT_TRUE(obj->defineProperty("sink", nullptr, nativeAdd));
    EXPECT_EQ(runScript("o.sink = 1; typeof o.sink").value.toString(), "undefined");

    Object *fn = scriptObject("(function() { 'use strict'; return (this === undefined ? 'none' : this.tag) + [...arguments].join(''); })");
    EXPECT_TRUE(fn->isFunction());
    EXPECT_FALSE(fn->_isNativeFunction());
    Value result;
    ValueList args;
    for (int i = 0; i < 12; ++i) args.emplace_back(i % 10); // past the stack-held arguments
    obj->setProperty("tag", Value("T"));
    EXPECT_TRUE(fn->call(args, obj, &result));
    EXPECT_EQ(result.toString(), "T012345678901");
    EXPECT_TRUE(fn->call(EmptyValueArray, nullptr, &result));
    EXPECT_EQ(result.toString(), "none");

    // The error is reported as it is thrown, once: the failed call adds no line of its own.
    Object *thrower = scriptObject("(function() { throw new Error('no'); })");
    std::vector<std::string> reported;
    ScriptEngine::getInstance()->setExceptionCallback(
        [&](const char *, const char *message, const char *) { reported.emplace_back(message); });
    auto lines = test::logLines([&] { EXPECT_FALSE(thrower->call(EmptyValueArray, nullptr)); });
    ScriptEngine::getInstance()->setExceptionCallback(nullptr);
    EXPECT_EQ(reported, std::vector<std::string>{"Error: no\n"});
    for (const auto &line : lines) EXPECT_THAT(line, Not(HasSubstr("Invoking function"))) << line;
    Object *native = scriptObject("Math.max");
    EXPECT_TRUE(native->_isNativeFunction());

    for (Object *o : {obj, fn, thrower, native}) o->decRef();
}

TEST_F(SeObjectTest, ArraysBuffersAndTypedArrays) {
    Object *array = Object::createArrayObject(2);
    EXPECT_TRUE(array->isArray());
    EXPECT_TRUE(array->setArrayElement(3, Value("x")));
    uint32_t length = 0;
    EXPECT_TRUE(array->getArrayLength(&length));
    EXPECT_EQ(length, 4U);
    Value element;
    EXPECT_TRUE(array->getArrayElement(3, &element));
    EXPECT_EQ(element.toString(), "x");
    array->decRef();

    const uint8_t bytes[10] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
    Object *buffer = Object::createArrayBufferObject(bytes, sizeof(bytes));
    uint8_t *data = nullptr;
    size_t size = 0;
    ASSERT_TRUE(buffer->getArrayBufferData(&data, &size));
    EXPECT_EQ(size, 10U);
    EXPECT_EQ(std::memcmp(data, bytes, 10), 0);
    Object *zeroed = Object::createArrayBufferObject(nullptr, 3);
    zeroed->getArrayBufferData(&data, nullptr);
    EXPECT_EQ(data[0] | data[1] | data[2], 0);

    Object *floats = Object::createTypedArray(Object::TypedArrayType::FLOAT32, bytes, 10);
    EXPECT_EQ(floats->getTypedArrayType(), Object::TypedArrayType::FLOAT32);
    global()->setProperty("f", Value(floats));
    EXPECT_EQ(runScript("f.length + ':' + f.buffer.byteLength").value.toString(), "2:10");

    struct ViewCase {
        Object::TypedArrayType type;
        size_t offset;
        size_t byteLength; // SIZE_MAX: to the end of the buffer
        bool made;
        size_t expectedLength;
    } views[] = {
        {Object::TypedArrayType::UINT8, 0, SIZE_MAX, true, 10},
        {Object::TypedArrayType::INT16, 4, SIZE_MAX, true, 6},
        {Object::TypedArrayType::UINT16, 2, 4, true, 4},
        {Object::TypedArrayType::UINT8, 11, SIZE_MAX, false, 0},
        {Object::TypedArrayType::UINT8, 8, 4, false, 0},
        {Object::TypedArrayType::FLOAT64, 3, 0, false, 0},
        {Object::TypedArrayType::NONE, 0, 4, false, 0},
    };
    for (const auto &c : views) {
        Object *view = c.byteLength == SIZE_MAX ? Object::createTypedArrayWithBuffer(c.type, buffer, c.offset)
                                                : Object::createTypedArrayWithBuffer(c.type, buffer, c.offset, c.byteLength);
        ASSERT_EQ(view != nullptr, c.made) << c.offset;
        if (!view) continue;
        uint8_t *viewData = nullptr;
        size_t viewLength = 0;
        EXPECT_TRUE(view->getTypedArrayData(&viewData, &viewLength));
        EXPECT_EQ(viewLength, c.expectedLength);
        buffer->getArrayBufferData(&data, nullptr);
        EXPECT_EQ(viewData, data + c.offset);
        view->decRef();
    }
    auto lines = test::logLines([] { EXPECT_EQ(Object::createTypedArray(Object::TypedArrayType::NONE, nullptr, 4), nullptr); });
    EXPECT_THAT(lines, ElementsAre("[ERROR]: E/ Don't pass se::Object::TypedArrayType::NONE to createTypedArray API!"));
    EXPECT_FALSE(buffer->getTypedArrayData(&data, &size)); // not a view
    for (Object *o : {buffer, zeroed, floats}) o->decRef();
}

TEST_F(SeObjectTest, ExternalBufferDeleterRunsWhenTheBufferDies) {
    static int deleted = 0;
    auto *memory = new uint8_t[8]{};
    Object *buffer = Object::createExternalArrayBufferObject(
        memory, 8, [](void *data, size_t length, void *hint) {
            EXPECT_EQ(length, 8U);
            EXPECT_EQ(hint, &deleted);
            delete[] static_cast<uint8_t *>(data);
            ++deleted;
        }, &deleted);
    uint8_t *data = nullptr;
    buffer->getArrayBufferData(&data, nullptr);
    EXPECT_EQ(data, memory);
    buffer->decRef();
    collectGarbage();
    // V8 sweeps dead buffers on a worker; by the end of the virtual machine it has run.
    engine->cleanup();
    EXPECT_EQ(deleted, 1);
}

TEST_F(SeObjectTest, MapsAndSets) {
    Object *map = Object::createMapObject();
    EXPECT_TRUE(map->isMap());
    EXPECT_TRUE(map->setMapElement(Value("k"), Value(1)));
    EXPECT_TRUE(map->setMapElement(Value(2), Value("two")));
    Value out(5);
    EXPECT_TRUE(map->getMapElement(Value("missing"), &out));
    EXPECT_TRUE(out.isUndefined());
    EXPECT_FALSE(map->getMapElement(Value("k"), nullptr));
    EXPECT_EQ(map->getMapSize(), 2U);
    auto all = map->getAllElementsInMap();
    ASSERT_EQ(all.size(), 2U);
    EXPECT_EQ(all[0].first.toString(), "k");
    EXPECT_EQ(all[1].second.toString(), "two");
    EXPECT_TRUE(map->removeMapElement(Value("k")));
    EXPECT_FALSE(map->removeMapElement(Value("k")));
    map->clearMap();
    EXPECT_TRUE(map->getAllElementsInMap().empty());

    Object *set = Object::createSetObject();
    EXPECT_TRUE(set->isSet());
    set->addSetElement(Value("b"));
    set->addSetElement(Value("a"));
    set->addSetElement(Value("b"));
    EXPECT_EQ(set->getSetSize(), 2U);
    EXPECT_TRUE(set->isElementInSet(Value("a")));
    auto items = set->getAllElementsInSet();
    ASSERT_EQ(items.size(), 2U);
    EXPECT_EQ(items[0].toString(), "b");
    EXPECT_TRUE(set->removeSetElement(Value("b")));
    set->clearSet();
    EXPECT_EQ(set->getSetSize(), 0U);
    Object *weak = scriptObject("new WeakMap()");
    EXPECT_TRUE(weak->isWeakMap());
    EXPECT_FALSE(weak->isMap());
    for (Object *o : {map, set, weak}) o->decRef();
}

TEST_F(SeObjectTest, PromisesSettleOnce) {
    Object *promise = Object::createPromise();
    Object *other = Object::createPromise();
    global()->setProperty("p", Value(promise));
    global()->setProperty("q", Value(other));
    runScript("var seen = []; p.then(v => seen.push('ok:' + v)); q.catch(e => seen.push('err:' + e));");
    Object::resolverPromise(promise, Value(7));
    Object::resolverPromise(promise, Value(8)); // settled already: nothing
    Object::rejectPromise(other, Value("bad"));
    Object *stranger = Object::createPlainObject();
    Object::resolverPromise(stranger, Value(1)); // never made by createPromise: nothing
    runScript("0"); // microtasks run when script returns
    EXPECT_EQ(runScript("seen.join(',')").value.toString(), "ok:7,err:bad");
    EXPECT_TRUE(Object::resolverMap.empty());
    Object::createPromise()->decRef(); // unsettled at teardown: released by cleanup
    for (Object *o : {promise, other, stranger}) o->decRef();
}

TEST_F(SeObjectTest, JsonConstructorsAndProxies) {
    Object *json = Object::createJSONObject(std::string(R"({"a": [1, 2], "s": "text"})"));
    ASSERT_NE(json, nullptr);
    Value v;
    ASSERT_TRUE(json->getProperty("s", &v));
    EXPECT_EQ(v.toString(), "text");
    EXPECT_EQ(Object::createJSONObject(std::string("{broken")), nullptr);

    std::u16string text = u"{\"name\": \"\u00e9t\u00e9\", \"n\": 3}";
    Object *fromUtf16 = Object::createJSONObject(std::move(text));
    ASSERT_NE(fromUtf16, nullptr);
    EXPECT_TRUE(text.empty());
    fromUtf16->root();
    collectGarbage(); // the parsed strings must not depend on the released text
    ASSERT_TRUE(fromUtf16->getProperty("name", &v));
    EXPECT_EQ(v.toString(), "\xc3\xa9t\xc3\xa9");
    EXPECT_EQ(Object::createJSONObject(std::u16string(u"[")), nullptr);
    EXPECT_EQ(Object::createJSONObject(std::u16string()), nullptr);

    internal::ExternalStringResource resource(std::u16string(u"abc"));
    EXPECT_EQ(resource.length(), 3U);
    resource.freeMemory();
    EXPECT_EQ(resource.length(), 0U);

    Object *ctor = scriptObject("(function Pair(a, b) { this.sum = a + b; })");
    Object *made = Object::createObjectWithConstructor(ctor, {Value(2), Value(3)});
    ASSERT_NE(made, nullptr);
    ASSERT_TRUE(made->getProperty("sum", &v));
    EXPECT_EQ(v.toInt32(), 5);
    Object *throwing = scriptObject("(function() { throw new Error('x'); })");
    EXPECT_EQ(Object::createObjectWithConstructor(throwing), nullptr);

    Object *proxy = scriptObject("var target = {t: 1}; new Proxy(target, {})");
    EXPECT_TRUE(proxy->isProxy());
    Object *target = Object::createProxyTarget(proxy);
    ASSERT_NE(target, nullptr);
    EXPECT_TRUE(target->strictEquals(runScript("target").value.toObject()));
    EXPECT_EQ(Object::createProxyTarget(json), nullptr);

    fromUtf16->unroot();
    for (Object *o : {json, fromUtf16, ctor, made, throwing, proxy, target}) o->decRef();
}

// A name kept by native code reads as its text does: absent and undefined stay apart, a proxy
// sees its "has" trap first, a throwing getter fails the read; and the name survives the engine
// starting again, which ends the strings it had found.
TEST_F(SeObjectTest, KeptPropertyNamesReadAsTheirText) {
    static PropertyName key("k");
    struct Case {
        const char *script;
        bool found;
        const char *value; // the script text of the expected value, when found
    } cases[] = {
        {"({k: 7})", true, "7"},
        {"({k: undefined})", true, "undefined"},
        {"({})", false, "undefined"},
        {"Object.create({k: 'inherited'})", true, "'inherited'"},
        {"new Proxy({}, {has() { return false; }, get() { return 5; }})", false, "undefined"},
        {"new Proxy({}, {has() { return true; }, get() { return undefined; }})", true, "undefined"},
        {"({get k() { throw new Error('no'); }})", false, "undefined"},
    };
    for (int round = 0; round < 2; ++round) {
        for (const auto &c : cases) {
            Object *obj = scriptObject(c.script);
            Value v(1);
            EXPECT_EQ(obj->getProperty(key, &v), c.found) << c.script;
            global()->setProperty("got", v);
            EXPECT_TRUE(runScript(std::string("got === ") + c.value).value.toBoolean()) << c.script;
            obj->decRef();
        }
        engine.reset();
        startEngine();
    }
}

TEST_F(SeObjectTest, NativePointerMapHandsOutTheNewestObject) {
    static int shared = 0;
    Object *first = Object::createPlainObject();
    Object *second = Object::createPlainObject();
    first->setPrivateObject(new RawRefPrivateObject<int>(&shared));
    second->setPrivateObject(new RawRefPrivateObject<int>(&shared));
    // Enough other pointers to make the map grow and rehash in between.
    std::vector<Object *> others;
    static int many[64];
    for (int &slot : many) {
        others.push_back(Object::createPlainObject());
        others.back()->setPrivateObject(new RawRefPrivateObject<int>(&slot));
    }
    Object *found = Object::getObjectWithPtr(&shared);
    EXPECT_EQ(found, second);
    EXPECT_EQ(first->getRefCount(), 1U);
    EXPECT_EQ(second->getRefCount(), 2U);
    found->decRef();
    EXPECT_EQ(NativePtrToObjectMap::find(&shared)->second, first);

    first->setPrivateObject(nullptr); // replaces the holder: the old pointer is forgotten
    EXPECT_EQ(first->getPrivateData(), nullptr);
    EXPECT_EQ(NativePtrToObjectMap::instance().count(&shared), 1U);
    for (Object *o : others) o->decRef();
    first->decRef();
    second->decRef();
    EXPECT_EQ(NativePtrToObjectMap::size(), 0U);
}

TEST_F(SeObjectTest, NativeReferencesGoThroughTheScriptSide) {
    Object *owner = Object::createPlainObject();
    Object *target = Object::createPlainObject();
    EXPECT_FALSE(owner->attachObject(target)); // no jsb yet
    // Called with the global object as this.
    runScript("var jsb = {refs: [], registerNativeRef(o, t) { if (this === window) jsb.refs.push(t); },"
              "           unregisterNativeRef(o, t) { jsb.refs.splice(jsb.refs.indexOf(t), 1); }}");
    EXPECT_TRUE(owner->attachObject(target));
    EXPECT_EQ(runScript("jsb.refs.length").value.toInt32(), 1);
    EXPECT_TRUE(owner->detachObject(target));
    EXPECT_EQ(runScript("jsb.refs.length").value.toInt32(), 0);
    owner->decRef();
    target->decRef();
}

TEST_F(SeObjectTest, HandleObjectRootsForItsScope) {
    Object *obj = Object::createPlainObject();
    obj->incRef();
    {
        HandleObject handle(obj);
        EXPECT_TRUE(obj->isRooted());
        HandleObject moved(std::move(handle));
        EXPECT_TRUE(handle.isEmpty());
        EXPECT_EQ(moved.get(), obj);
        AutoHandleScope scope;
        EXPECT_FALSE(moved->_getJSObject().IsEmpty());
    }
    EXPECT_FALSE(obj->isRooted());
    EXPECT_EQ(obj->getRefCount(), 1U);
    obj->decRef();
}

bool hugeString(State &s) {
    s.result().setString(std::string(static_cast<size_t>(v8::String::kMaxLength) + 1, 'a'));
    return true;
}
SE_BIND_FUNC(hugeString)

TEST_F(SeObjectTest, TooLongStringResultThrowsInScript) {
    global()->defineFunction("huge", SE_ENTRY(hugeString));
    test::ScriptResult r = runScript("try { huge(); 'returned' } catch (e) { e instanceof RangeError }");
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_TRUE(r.value.toBoolean());
}

} // namespace
} // namespace se
