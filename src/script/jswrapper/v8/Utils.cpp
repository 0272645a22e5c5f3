#include "script/jswrapper/v8/Utils.h"

#include <cstdint>
#include <cstring>

#include "base/Log.h"

#include "script/jswrapper/v8/Object.h"
#include "script/jswrapper/v8/ScriptEngine.h"

namespace se::internal {

LearntMaps gLearntMaps;

namespace {

bool isAscii(const std::string &text) {
    // Eight bytes at a time: names are short, but this runs for every text argument.
    constexpr uint64_t HIGH_BITS = 0x8080808080808080ULL;
    const char *p = text.data();
    size_t n = text.size();
    uint64_t seen = 0;
    for (; n >= sizeof(uint64_t); p += sizeof(uint64_t), n -= sizeof(uint64_t)) {
        uint64_t word;
        std::memcpy(&word, p, sizeof(word));
        seen |= word;
    }
    for (; n > 0; ++p, --n) seen |= static_cast<unsigned char>(*p);
    return (seen & HIGH_BITS) == 0;
}

// The engine's isolate: cheaper than asking V8 for the thread's current one.
v8::Isolate *engineIsolate() {
    ScriptEngine *engine = ScriptEngine::getInstance();
    return engine ? engine->getIsolate() : v8::Isolate::GetCurrent();
}

// The UTF-8 form of a script string into text, reusing its storage.
void utf8Into(v8::Isolate *isolate, v8::Local<v8::String> str, std::string &text) {
    // Most strings script hands over (names, keys) are ASCII kept one byte per character: their
    // bytes are already their UTF-8 form, without the measuring pass.
    if (str->IsOneByte()) {
        text.resize(static_cast<size_t>(str->Length()));
        str->WriteOneByte(isolate, reinterpret_cast<uint8_t *>(text.data()), 0, static_cast<int>(text.size()),
                          v8::String::NO_NULL_TERMINATION);
        if (isAscii(text)) return;
    }
    const int length = str->Utf8Length(isolate);
    text.resize(static_cast<size_t>(length));
    str->WriteUtf8(isolate, text.data(), length, nullptr,
                   v8::String::NO_NULL_TERMINATION | v8::String::REPLACE_INVALID_UTF8);
}

void stringToSe(v8::Isolate *isolate, v8::Local<v8::String> str, Value *v) {
    std::string text;
    utf8Into(isolate, str, text);
    v->setString(std::move(text));
}


} // namespace

v8::MaybeLocal<v8::String> seToJsString(v8::Isolate *isolate, const std::string &text) {
    if (text.size() > static_cast<size_t>(v8::String::kMaxLength)) return {};
    return v8::String::NewFromUtf8(isolate, text.data(), v8::NewStringType::kNormal, static_cast<int>(text.size()));
}

void setStringTooLong(v8::Isolate *isolate, v8::ReturnValue<v8::Value> rv) {
    // Too long for a script string: the call fails in script instead of the process.
    isolate->ThrowException(v8::Exception::RangeError(v8::String::NewFromUtf8Literal(isolate, "Invalid string length")));
    rv.SetUndefined();
}

void warnBigIntOutOfRange() {
    static int warningsLeft = 100;
    if (warningsLeft > 0) {
        --warningsLeft;
        if (ox::logEnabled(ox::LogLevel::WARN)) {
            ox::Log::logMessage(0, ox::LogLevel::WARN, "int64 value is out of range for double");
        }
    }
}

namespace {

void objectToSe(v8::Isolate *isolate, v8::Local<v8::Object> jsObj, Value *v, bool callArgument) {
    Object *obj = boundObjectOf(jsObj);
    Object *created = nullptr;
    if (!obj) {
        v8::HandleScope scope(isolate);
        obj = created = Object::_createJSObject(nullptr, jsObj);
        if (!obj) {
            v->setUndefined();
            return;
        }
    }
    if (callArgument) {
        v->setCallArgument(obj);
    } else {
        v->setObject(obj, true);
    }
    if (created) created->decRef(); // the value holds it now
}

} // namespace

} // namespace se::internal

namespace se {

void Value::adoptBorrowed() const {
    auto *self = const_cast<Value *>(this);
    v8::Isolate *isolate = internal::engineIsolate();
    const v8::Local<v8::Value> jsval = borrowedHandle(*this);
    if (_type == Type::String) {
        internal::stringToSe(isolate, jsval.As<v8::String>(), self);
    } else {
        internal::objectToSe(isolate, jsval.As<v8::Object>(), self, true);
    }
}

void Value::copyStringTo(std::string *out) const {
    if (_borrowed) {
        internal::utf8Into(internal::engineIsolate(), borrowedHandle(*this).As<v8::String>(), *out);
    } else {
        *out = *_u.str;
    }
}

} // namespace se

namespace se::internal {

void jsToSeValue(v8::Isolate *isolate, v8::Local<v8::Value> jsval, Value *v, bool callArgument) {
    // Small integers and objects are the commonest arguments: test them first (the kinds below
    // are disjoint, so the order changes no result).
    using I = v8::internal::Internals;
    const v8::internal::Address raw = *reinterpret_cast<const v8::internal::Address *>(*jsval);
    if (!I::HasHeapObjectTag(raw)) {
        v->setDouble(I::SmiValue(raw));
    } else if (jsval->IsObject()) {
        if (callArgument && !boundObjectOf(jsval.As<v8::Object>())) {
            v->setBorrowedArgument(Value::Type::Object, *jsval);
        } else {
            objectToSe(isolate, jsval.As<v8::Object>(), v, callArgument);
        }
    } else if (jsval->IsNumber()) {
        // Not a small integer: a heap number, whose map the call paths then tell inline.
        gLearntMaps.setHeapNumber(mapOf(raw));
        v->setDouble(jsval.As<v8::Number>()->Value());
    } else if (jsval->IsNull()) {
        v->setNull();
    } else if (jsval->IsUndefined()) {
        v->setUndefined();
    } else if (jsval->IsString()) {
        if (callArgument) {
            v->setBorrowedArgument(Value::Type::String, *jsval);
        } else {
            stringToSe(isolate, jsval.As<v8::String>(), v);
        }
    } else if (jsval->IsBigInt()) {
        v->setInt64(jsval.As<v8::BigInt>()->Int64Value());
    } else if (jsval->IsBoolean()) {
        v->setBoolean(jsval->IsTrue());
    } else if (callArgument) {
        // A symbol reaches a binding as undefined: an argument list entry may still hold the
        // number of an earlier call.
        v->setUndefined();
    }
    // Anything else (a symbol) leaves the value as it was.
}

void seToJsArgs(v8::Isolate *isolate, const ValueList &args, std::vector<v8::Local<v8::Value>> *outArr) {
    outArr->reserve(outArr->size() + args.size());
    for (const auto &arg : args) {
        v8::Local<v8::Value> jsval;
        seToJsValue(isolate, arg, &jsval);
        outArr->push_back(jsval);
    }
}

void seToJsValue(v8::Isolate *isolate, const Value &v, v8::Local<v8::Value> *outJsVal) {
    if (v.isBorrowed()) {
        *outJsVal = borrowedHandle(v);
        return;
    }
    switch (v.getType()) {
        case Value::Type::Undefined: *outJsVal = v8::Undefined(isolate); break;
        case Value::Type::Null: *outJsVal = v8::Null(isolate); break;
        case Value::Type::Number: *outJsVal = v8::Number::New(isolate, v.toDouble()); break;
        case Value::Type::Boolean: *outJsVal = v8::Boolean::New(isolate, v.toBoolean()); break;
        case Value::Type::String: {
            v8::Local<v8::String> str;
            *outJsVal = seToJsString(isolate, v.toString()).ToLocal(&str) ? v8::Local<v8::Value>(str)
                                                                           : v8::Local<v8::Value>();
            break;
        }
        case Value::Type::Object:
            *outJsVal = v.toObject() ? v8::Local<v8::Value>(v.toObject()->_getJSObject()) : v8::Local<v8::Value>();
            break;
        case Value::Type::BigInt:
            *outJsVal = v.isUnsignedBigInt() ? v8::BigInt::NewFromUnsigned(isolate, v.toUint64())
                                             : v8::BigInt::New(isolate, v.toInt64());
            break;
    }
}

Object *getPrivate(v8::Isolate * /*isolate*/, v8::Local<v8::Value> value) {
    return value->IsObject() ? boundObjectOf(value.As<v8::Object>()) : nullptr;
}

bool hasPrivate(v8::Isolate * /*isolate*/, v8::Local<v8::Value> value) {
    return value->IsObject() && value.As<v8::Object>()->InternalFieldCount() >= 1;
}

void setPrivate(v8::Isolate *isolate, ObjectWrap &wrap, Object *obj) {
    v8::Local<v8::Object> handle = wrap.handle(isolate);
    if (!handle.IsEmpty() && handle->InternalFieldCount() == 1) {
        wrap.wrap(obj, 0);
    }
}

void clearPrivate(v8::Isolate *isolate, ObjectWrap &wrap) { setPrivate(isolate, wrap, nullptr); }

void setReturnValue(const Value &data, const v8::FunctionCallbackInfo<v8::Value> &info) {
    setReturnValueInline(data, info);
}

void setReturnValue(const Value &data, const v8::PropertyCallbackInfo<v8::Value> &info) {
    setReturnValueInline(data, info);
}

} // namespace se::internal
