#include "bindings/auto/jsb_orvix_manual_auto.h"

#include <v8.h>

#include <cstring>
#include <memory>
#include <optional>
#include <string>

#include "bindings/auto/jsb_auto_runtime.h"
#include "bindings/auto/jsb_orvix_auto.h"
#include "script/jswrapper/v8/BindingReport.h"
#include "script/jswrapper/v8/CallPath.h"
#include "script/jswrapper/v8/LogWithTag.h"
#include "script/jswrapper/v8/SeApi.h"
#include "bindings/manual/internal/PlistJson.h"
#include "bindings/manual/internal/ScriptArgs.h"
#include "math/Color.h"
#include "math/Mat3.h"
#include "math/Mat4.h"
#include "math/Quaternion.h"
#include "math/Vec2.h"
#include "math/Vec3.h"
#include "bindings/auto/jsb_views.h"
#include "math/Vec4.h"
#include "platform/BasePlatform.h"
#include "platform/Device.h"
#include "base/FileUtils.h"
#include "base/UTF8.h"
#include "platform/interfaces/modules/ISystemWindowManager.h"
#include "storage/local-storage/LocalStorage.h"

namespace ox::orvix_manual {

using ox::jsb_internal::textArg;

// ---- raw views of math values ----

// The view holds a share of the value, so it never outlives it.
void releaseShare(void * /*contents*/, size_t /*length*/, void *share) { delete static_cast<std::shared_ptr<void> *>(share); }

template <typename T>
bool underlyingData(se::State &s) {
    se::Object *self = s.receiver();
    const se::PrivateObjectBase *holder = self ? self->getPrivateObject() : nullptr;
    if (!holder || !holder->getRawPointer()) return false;
    // A view of a value inside another object: the window is detached when the view ends.
    if (auto *view = dynamic_cast<ox::bindgen::ViewHolderBase *>(const_cast<se::PrivateObjectBase *>(holder));
        view && holder->getTypeNameKey() == se::TypeNameKey(typeid(T))) {
        se::HandleObject window(se::Object::createExternalArrayBufferObject(
            holder->getRawPointer(), sizeof(T), [](void *, size_t, void *) {}));
        if (!window.get()) return false;
        view->addWindow(window.get());
        s.result().setObject(window.get());
        return true;
    }
    JSB_CHECK(holder->holdsSharedOwnership() && holder->getTypeNameKey() == se::TypeNameKey(typeid(T)), "underlyingData",
              "The value is not owned by its script object");
    const auto &value = static_cast<const se::SharedPtrPrivateObject<T> *>(holder)->getSharedPtr();
    auto *share = new std::shared_ptr<void>(value);
    se::HandleObject buffer(se::Object::createExternalArrayBufferObject(value.get(), sizeof(T), releaseShare, share));
    if (!buffer.get()) {
        delete share;
        return false;
    }
    s.result().setObject(buffer.get());
    return true;
}

bool js_ox_Vec2_underlyingData(se::State &s) { return underlyingData<ox::Vec2>(s); }
bool js_ox_Vec3_underlyingData(se::State &s) { return underlyingData<ox::Vec3>(s); }
bool js_ox_Vec4_underlyingData(se::State &s) { return underlyingData<ox::Vec4>(s); }
bool js_ox_Mat3_underlyingData(se::State &s) { return underlyingData<ox::Mat3>(s); }
bool js_ox_Mat4_underlyingData(se::State &s) { return underlyingData<ox::Mat4>(s); }
bool js_ox_Quaternion_underlyingData(se::State &s) { return underlyingData<ox::Quaternion>(s); }

// ---- colour bytes ----

ox::Color *colorOf(se::State &s) {
    se::Object *self = s.receiver();
    const se::PrivateObjectBase *holder = self ? self->getPrivateObject() : nullptr;
    if (!holder || holder->getTypeNameKey() != se::TypeNameKey(typeid(ox::Color))) return nullptr;
    return static_cast<ox::Color *>(holder->getRawPointer());
}

bool js_engine_Color_get_data(se::State &s) {
    ox::Color *color = colorOf(s);
    JSB_CHECK(color, "js_engine_Color_get_data", "Invalid Native Object");
    const uint8_t bytes[4] = {color->r, color->g, color->b, color->a};
    se::HandleObject array(se::Object::createTypedArray(se::Object::TypedArrayType::UINT8_CLAMPED, bytes, 4));
    JSB_CHECK(array.get(), "js_engine_Color_get_data", "Can not create Uint8ClampedTypedArray");
    s.result().setObject(array.get());
    return true;
}

bool js_engine_Color_set_data(se::State &s) {
    ox::Color *color = colorOf(s);
    JSB_CHECK(color, "js_engine_Color_set_data", "Invalid Native Object");
    const se::Value &v = s.argList()[0];
    JSB_CHECK(v.isObject() && v.toObject()->isTypedArray(), "js_engine_Color_set_data", "It is not a TypeArray");
    uint8_t *bytes = nullptr;
    size_t length = 0;
    v.toObject()->getTypedArrayData(&bytes, &length);
    JSB_CHECK(length == 4, "js_engine_Color_set_data", "Invalid TypedArray size");
    color->set(bytes[0], bytes[1], bytes[2], bytes[3]);
    return true;
}

// ---- property lists ----

bool js_PlistParser_getInstance(se::State &s) {
    ox::SAXParser *parser = ox::jsb_internal::plistDelegator().getParser();
    JSB_CHECK(nativevalue_to_se(parser, &s.result(), nullptr), "js_PlistParser_getInstance", "Error processing arguments");
    // One script object per VM for the parser: rooted until the engine's clean-up.
    if (se::Object *obj = s.result().toObject(); obj && !obj->isRooted()) obj->root();
    return true;
}

bool js_PlistParser_parse(se::State &s) {
    const auto &args = s.argList();
    if (args.size() != 1) {
        SE_REPORT_ERROR("js_PlistParser_parse : wrong number of arguments: %d, was expecting %d",
                        static_cast<int>(args.size()), 1);
        return false;
    }
    std::string text;
    JSB_CHECK(textArg(args[0], &text), "js_PlistParser_parse", "Error processing arguments");
    std::string json = ox::jsb_internal::plistDelegator().parseText(text);
    for (char &c : json) {
        if (c == '\n') c = ' ';
    }
    // Text that is no JSON gives null, not a script exception.
    v8::TryCatch noThrow(v8::Isolate::GetCurrent());
    se::HandleObject obj(se::Object::createJSONObject(json));
    if (obj.get()) {
        s.result().setObject(obj.get());
    } else {
        s.result().setNull();
    }
    return true;
}

// ---- localStorage ----

bool countIs(const se::State &s, size_t expected) {
    if (s.argList().size() == expected) return true;
    SE_REPORT_ERROR("Invalid number of arguments");
    return false;
}

namespace {

bool getItemBody(se::State &s) {
    if (!countIs(s, 1)) return false;
    std::string key;
    std::string value;
    JSB_CHECK(textArg(s.argList()[0], &key), "JSB_localStorageGetItem", "Error processing arguments");
    if (localStorageGetItem(key, &value)) {
        s.result().setString(value);
    } else {
        s.result().setNull();
    }
    return true;
}

// A write the store could not keep is thrown to script, as a browser's storage throws when it
// cannot store: a game must not take a lost save for a kept one.
void throwUnlessKept(bool kept, const char *operation) {
    if (kept) return;
    se::ScriptEngine::getInstance()->throwException(std::string("localStorage.") + operation +
                                                    ": nothing was stored: " + localStorageLastError());
}

bool setItemBody(se::State &s) {
    if (!countIs(s, 2)) return false;
    std::string key;
    JSB_CHECK(textArg(s.argList()[0], &key), "JSB_localStorageSetItem", "Error processing arguments");
    throwUnlessKept(localStorageSetItem(key, s.argList()[1].toStringForce()), "setItem");
    return true;
}

bool removeItemBody(se::State &s) {
    if (!countIs(s, 1)) return false;
    std::string key;
    JSB_CHECK(textArg(s.argList()[0], &key), "JSB_localStorageRemoveItem", "Error processing arguments");
    throwUnlessKept(localStorageRemoveItem(key), "removeItem");
    return true;
}

bool keyBody(se::State &s) {
    if (!countIs(s, 1)) return false;
    std::string key;
    localStorageGetKey(s.argList()[0].toInt32(), &key);
    s.result().setString(key);
    return true;
}

// The store keeps strings as script gave them, as web storage does, a lone surrogate included:
// in WTF-8 (UTF-8, a lone surrogate written as the three bytes of its code point), which is
// their UTF-8 form whenever they are well formed. The functions below take such arguments
// themselves; a call of any other shape goes through the bodies above as before.
std::string storedString(v8::Isolate *isolate, v8::Local<v8::String> text) {
    std::u16string units(static_cast<size_t>(text->Length()), u'\0');
    text->Write(isolate, reinterpret_cast<uint16_t *>(units.data()), 0, text->Length(), v8::String::NO_NULL_TERMINATION);
    return ox::StringUtils::UTF16ToWTF8(units);
}

// A primitive as the given text rule writes it; nothing for objects, symbols and big integers.
template <typename Rule>
std::optional<std::string> storedText(v8::Isolate *isolate, v8::Local<v8::Value> value, Rule rule) {
    if (value->IsString()) return storedString(isolate, value.As<v8::String>());
    se::Value primitive;
    if (value->IsNumber()) {
        primitive = se::Value(value.As<v8::Number>()->Value());
    } else if (value->IsBoolean()) {
        primitive = se::Value(value->IsTrue());
    } else if (value->IsNull()) {
        primitive.setNull();
    } else if (!value->IsUndefined()) {
        return std::nullopt;
    }
    return rule(primitive);
}

std::optional<std::string> storedKey(v8::Isolate *isolate, v8::Local<v8::Value> value) {
    return storedText(isolate, value, [](const se::Value &v) -> std::optional<std::string> {
        std::string text;
        if (!textArg(v, &text)) return std::nullopt;
        return text;
    });
}

void returnStored(const v8::FunctionCallbackInfo<v8::Value> &info, const std::string &bytes) {
    v8::Isolate *isolate = info.GetIsolate();
    v8::MaybeLocal<v8::String> text;
    if (ox::StringUtils::hasWTF8Surrogate(bytes)) {
        const std::u16string units = ox::StringUtils::WTF8ToUTF16(bytes);
        if (units.size() <= static_cast<size_t>(v8::String::kMaxLength)) {
            text = v8::String::NewFromTwoByte(isolate, reinterpret_cast<const uint16_t *>(units.data()),
                                              v8::NewStringType::kNormal, static_cast<int>(units.size()));
        }
    } else {
        text = se::internal::seToJsString(isolate, bytes);
    }
    v8::Local<v8::String> result;
    if (!text.ToLocal(&result)) {
        se::internal::setStringTooLong(isolate, info.GetReturnValue());
        return;
    }
    info.GetReturnValue().Set(result);
}

} // namespace

void JSB_localStorageGetItem(const v8::FunctionCallbackInfo<v8::Value> &info) {
    std::optional<std::string> key;
    if (info.Length() != 1 || !(key = storedKey(info.GetIsolate(), info[0]))) {
        return se::callFunction<getItemBody>(info, "JSB_localStorageGetItem");
    }
    std::string value;
    if (localStorageGetItem(*key, &value)) {
        returnStored(info, value);
    } else {
        info.GetReturnValue().SetNull();
    }
}

void JSB_localStorageSetItem(const v8::FunctionCallbackInfo<v8::Value> &info) {
    std::optional<std::string> key;
    std::optional<std::string> value;
    if (info.Length() != 2 || !(key = storedKey(info.GetIsolate(), info[0])) ||
        !(value = storedText(info.GetIsolate(), info[1], [](const se::Value &v) { return std::optional(v.toStringForce()); }))) {
        return se::callFunction<setItemBody>(info, "JSB_localStorageSetItem");
    }
    throwUnlessKept(localStorageSetItem(*key, *value), "setItem");
}

void JSB_localStorageRemoveItem(const v8::FunctionCallbackInfo<v8::Value> &info) {
    std::optional<std::string> key;
    if (info.Length() != 1 || !(key = storedKey(info.GetIsolate(), info[0]))) {
        return se::callFunction<removeItemBody>(info, "JSB_localStorageRemoveItem");
    }
    throwUnlessKept(localStorageRemoveItem(*key), "removeItem");
}

void JSB_localStorageKey(const v8::FunctionCallbackInfo<v8::Value> &info) {
    if (info.Length() != 1 || !info[0]->IsNumber()) return se::callFunction<keyBody>(info, "JSB_localStorageKey");
    std::string key;
    localStorageGetKey(se::Value(info[0].As<v8::Number>()->Value()).toInt32(), &key);
    returnStored(info, key);
}

bool JSB_localStorageClear(se::State &s) {
    if (!countIs(s, 0)) return false;
    throwUnlessKept(localStorageClear(), "clear");
    return true;
}

bool JSB_localStorage_getLength(se::State &s) {
    int32_t length = 0;
    localStorageGetLength(length);
    s.result().setInt32(length);
    return true;
}

void register_sys_localStorage(se::Object *global) {
    se::HandleObject sys(ox::bindgen::namespaceObject(global, "sys"));
    se::HandleObject storage(se::Object::createPlainObject());
    if (!sys.get() || !storage.get()) return;
    sys->setProperty("localStorage", se::Value(storage.get()));
    jsb_orvix_define_localStorage(storage.get());
    ox::FileUtils *files = ox::FileUtils::getInstance();
    localStorageInit((files ? files->getWritablePath() : std::string()) + "/jsb.sqlite");
    se::ScriptEngine::getInstance()->addBeforeCleanupHook([] { localStorageFree(); });
}

// ---- device motion ----

se::Object *gMotionArray = nullptr;

bool JSB_getDeviceMotionValue(se::State &s) {
    if (!gMotionArray) {
        gMotionArray = se::Object::createArrayObject(9);
        if (!gMotionArray) return false;
        gMotionArray->root();
    }
    const auto &m = ox::Device::getDeviceMotionValue();
    const float values[9] = {m.accelerationX, m.accelerationY, m.accelerationZ,
                             m.accelerationIncludingGravityX, m.accelerationIncludingGravityY,
                             m.accelerationIncludingGravityZ, m.rotationRateAlpha, m.rotationRateBeta,
                             m.rotationRateGamma};
    for (uint32_t i = 0; i < 9; ++i) gMotionArray->setArrayElement(i, se::Value(values[i]));
    s.result().setObject(gMotionArray);
    return true;
}

// The motion array is script's: it goes with the script engine that made it.
void releaseMotionArrayWithTheEngine() {
    se::ScriptEngine::getInstance()->addBeforeCleanupHook([] {
        if (!gMotionArray) return;
        gMotionArray->unroot();
        gMotionArray->decRef();
        gMotionArray = nullptr;
    });
}

// ---- script errors ----

bool js_se_setExceptionCallback(se::State &s) {
    const auto &args = s.argList();
    if (args.size() != 1 || !args[0].isObject() || !args[0].toObject()->isFunction()) {
        SE_REPORT_ERROR("expect 1 arguments of Function type, %d provided", static_cast<int>(args.size()));
        return false;
    }
    se::Object *fn = args[0].toObject();
    fn->incRef();
    se::Object *owner = s.receiver();
    if (owner) {
        owner->attachObject(fn);
    } else {
        fn->root();
    }
    se::ScriptEngine *engine = se::ScriptEngine::getInstance();
    engine->setJSExceptionCallback([fn](const char *location, const char *message, const char *stack) {
        se::AutoHandleScope scope;
        se::ValueList callArgs{se::Value(location), se::Value(message), se::Value(stack)};
        fn->call(callArgs, nullptr);
    });
    engine->addBeforeCleanupHook([engine, fn, rooted = owner == nullptr] {
        engine->setJSExceptionCallback(nullptr);
        if (rooted) fn->unroot();
        fn->decRef();
    });
    return true;
}

// ---- windows ----

bool js_ox_ISystemWindowManager_getInstance_static(se::State &s) {
    ox::BasePlatform *platform = ox::BasePlatform::getPlatform();
    auto *manager = platform ? platform->getInterface<ox::ISystemWindowManager>() : nullptr;
    JSB_CHECK(nativevalue_to_se(manager, &s.result(), nullptr), "js_ox_ISystemWindowManager_getInstance",
              "js_ox_ISystemWindowManager_getInstance Failed");
    return true;
}

// What the core module's manual registrar ends with: the local storage of "sys", the device
// motion array's release, and "onError" on the jsb object.
bool registerExtras(se::Object *global) {
    se::ScriptEngine *engine = se::ScriptEngine::getInstance();
    register_sys_localStorage(global);
    engine->clearException();
    releaseMotionArrayWithTheEngine();
    se::HandleObject ns(ox::bindgen::namespaceObject(global, "jsb"));
    if (!ns.get()) return false;
    return jsb_orvix_define_errors(ns.get());
}

} // namespace ox::orvix_manual
