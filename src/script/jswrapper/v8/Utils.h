#pragma once

#include <v8.h>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "script/jswrapper/v8/Object.h"
#include "script/jswrapper/v8/Value.h"

namespace se {

class Object;
class ObjectWrap;

// Conversions between V8 values and se::Value for the call wrappers and se::Object.
namespace internal {

// `callArgument`: jsval is an argument of the running call, converted into an argument list entry
// that holds nothing yet. Its objects are held by the call's own handles (Value::setCallArgument),
// not rooted, so the entry must be released before the call returns (PooledArgs).
void jsToSeValue(v8::Isolate *isolate, v8::Local<v8::Value> jsval, Value *v, bool callArgument = false);
// Whether a V8 instance type is one of the JSObject kinds that V8's header names: plain, API
// and special API objects (bound objects are API objects). Their embedder fields start right
// after the JSObject header.
inline bool isPlainOrApiObjectType(int type) {
    using I = v8::internal::Internals;
    return type == I::kJSObjectType || type == I::kJSSpecialApiObjectType ||
           (type >= I::kFirstJSApiObjectType && type <= I::kLastJSApiObjectType);
}

// Whether a heap value is a script object: the kinds above are read from the map inline, the
// others are asked of V8.
inline bool isObjectHeapValue(v8::Local<v8::Value> jsval, v8::internal::Address raw) {
    return isPlainOrApiObjectType(v8::internal::Internals::GetInstanceType(raw)) || jsval->IsObject();
}

// The pointer in internal field 0 of an object known to have one. For the kinds above it is
// read as V8's own inline accessor does (without asking V8 whether the kind has fields);
// other kinds go through V8.
[[gnu::always_inline]] inline void *firstFieldPointer(v8::Local<v8::Object> obj) {
#if !defined(V8_ENABLE_CHECKS)
    using A = v8::internal::Address;
    using I = v8::internal::Internals;
    const A raw = *reinterpret_cast<const A *>(*obj);
    if (isPlainOrApiObjectType(I::GetInstanceType(raw))) {
        int offset = I::kJSObjectHeaderSize;
#ifdef V8_SANDBOXED_EXTERNAL_POINTERS
        offset += I::kEmbedderDataSlotRawPayloadOffset;
#endif
        v8::internal::Isolate *isolate = I::GetIsolateForSandbox(raw);
        return reinterpret_cast<void *>(
            I::ReadExternalPointerField(isolate, raw, offset, v8::internal::kEmbedderDataSlotPayloadTag));
    }
#endif
    return obj->GetAlignedPointerFromInternalField(0);
}

// What the call paths learn of V8 maps, to spare asking V8 on every call: the maps whose objects
// have exactly one internal field, as a bound object has (counting the fields through V8 costs
// about as much as the rest of a bound call, and the receiver and object arguments of every call
// need the count), and the map of heap numbers. A map's address names it only between
// collections (a collection may move maps, and free them for others to take the place), so the
// engine empties this when a collection starts and whenever it takes or gives up an isolate.
class LearntMaps final {
public:
    static constexpr size_t SLOTS = 32;

    bool hasOneField(v8::internal::Address map) const { return _oneField[slotOf(map)] == map; }
    void addOneField(v8::internal::Address map) { _oneField[slotOf(map)] = map; }
    bool isHeapNumber(v8::internal::Address map) const { return map == _heapNumber; }
    void setHeapNumber(v8::internal::Address map) { _heapNumber = map; }
    void clear() {
        for (v8::internal::Address &map : _oneField) map = 0;
        _heapNumber = 0;
    }

private:
    // Maps are word-aligned: the bits above the alignment spread them over the slots.
    static size_t slotOf(v8::internal::Address map) { return (map >> 3) % SLOTS; }

    v8::internal::Address _oneField[SLOTS]{};
    v8::internal::Address _heapNumber{0};
};

extern LearntMaps gLearntMaps;

// The map of a heap value, read as V8's inline type checks read it.
inline v8::internal::Address mapOf(v8::internal::Address heapValue) {
    using I = v8::internal::Internals;
    v8::internal::Address map = I::ReadTaggedPointerField(heapValue, I::kHeapObjectMapOffset);
#ifdef V8_MAP_PACKING
    map = I::UnpackMapWord(map);
#endif
    return map;
}

// Whether obj has exactly one internal field; V8 counts them only for a map not seen before.
[[gnu::always_inline]] inline bool hasOneInternalField(v8::Local<v8::Object> obj) {
    const v8::internal::Address map = mapOf(*reinterpret_cast<const v8::internal::Address *>(*obj));
    if (gLearntMaps.hasOneField(map)) return true;
    if (obj->InternalFieldCount() != 1) return false;
    gLearntMaps.addOneField(map);
    return true;
}

// The bound object held by a script object, null for none. Inline: every object argument of a
// bound call asks it, and the call cost as much as the look-up.
[[gnu::always_inline]] inline Object *boundObjectOf(v8::Local<v8::Object> obj) {
    if (!hasOneInternalField(obj)) return nullptr;
    void *ptr = firstFieldPointer(obj);
    // A field never written still holds V8's filler, a tagged (odd) value rather than a pointer.
    if (reinterpret_cast<uintptr_t>(ptr) & 1U) return nullptr;
    return static_cast<Object *>(ptr);
}

// One argument of the running call as jsToSeValue(..., true) converts it, into an argument list
// entry that holds nothing yet (see Value::setCallNumber). Inline for the commonest kinds (small
// integers, heap numbers, strings, objects, booleans, null, undefined), each told by its map or
// its root the way V8's own inline checks tell them; the others go through jsToSeValue. True when
// the entry now holds something that its release after the call must let go.
[[gnu::always_inline]] inline bool jsToSeArgInline(v8::Isolate *isolate, v8::Local<v8::Value> jsval, Value &v) {
    using A = v8::internal::Address;
    using I = v8::internal::Internals;
    const A raw = *reinterpret_cast<const A *>(*jsval);
    if (!I::HasHeapObjectTag(raw)) {
        v.setCallNumber(I::SmiValue(raw));
        return false;
    }
    const A map = mapOf(raw);
    const int type = I::ReadRawField<uint16_t>(map, I::kMapInstanceTypeOffset);
    if (isPlainOrApiObjectType(type)) {
        if (Object *obj = boundObjectOf(jsval.As<v8::Object>())) {
            v.setCallArgument(obj);
        } else {
            v.setBorrowedArgument(Value::Type::Object, *jsval);
        }
        return true;
    }
    if (type < I::kFirstNonstringType) {
        v.setBorrowedArgument(Value::Type::String, *jsval);
        return true;
    }
    if (gLearntMaps.isHeapNumber(map)) {
        v.setCallNumber(jsval.As<v8::Number>()->Value());
        return false;
    }
    if (type == I::kOddballType) {
        if (raw == *I::GetRoot(isolate, I::kUndefinedValueRootIndex)) {
            v.setCallNullOrUndefined(Value::Type::Undefined);
            return false;
        }
        if (raw == *I::GetRoot(isolate, I::kNullValueRootIndex)) {
            v.setCallNullOrUndefined(Value::Type::Null);
            return false;
        }
        if (raw == *I::GetRoot(isolate, I::kTrueValueRootIndex)) {
            v.setCallBoolean(true);
            return false;
        }
        if (raw == *I::GetRoot(isolate, I::kFalseValueRootIndex)) {
            v.setCallBoolean(false);
            return false;
        }
    }
    jsToSeValue(isolate, jsval, &v, true);
    return v.isString() || v.isObject();
}

// The running call's arguments converted into `out`, at least info.Length() entries that hold
// nothing yet. Returns how many leading entries the release after the call must look at: one past
// the last that holds something, 0 when none does (numbers and the like hold nothing).
[[gnu::always_inline]] inline uint32_t jsToSeArgsInline(const v8::FunctionCallbackInfo<v8::Value> &info, Value *out) {
    // A copy whose address the entries written cannot alias: the count and the argument array are
    // read once, not again after each entry.
    const v8::FunctionCallbackInfo<v8::Value> args = info;
    v8::Isolate *isolate = args.GetIsolate();
    uint32_t held = 0;
    for (int i = 0, n = args.Length(); i < n; ++i) {
        if (jsToSeArgInline(isolate, args[i], out[i])) held = static_cast<uint32_t>(i) + 1;
    }
    return held;
}

void seToJsArgs(v8::Isolate *isolate, const ValueList &args, std::vector<v8::Local<v8::Value>> *outArr);
// Leaves outJsVal empty when the value cannot become a V8 value.
void seToJsValue(v8::Isolate *isolate, const Value &v, v8::Local<v8::Value> *outJsVal);

Object *getPrivate(v8::Isolate *isolate, v8::Local<v8::Value> value);
bool hasPrivate(v8::Isolate *isolate, v8::Local<v8::Value> value);
void setPrivate(v8::Isolate *isolate, ObjectWrap &wrap, Object *obj);
void clearPrivate(v8::Isolate *isolate, ObjectWrap &wrap);

// Hands a value back as the result of a function or property callback.
void setReturnValue(const Value &data, const v8::FunctionCallbackInfo<v8::Value> &info);
void setReturnValue(const Value &data, const v8::PropertyCallbackInfo<v8::Value> &info);

v8::MaybeLocal<v8::String> seToJsString(v8::Isolate *isolate, const std::string &text);
void setStringTooLong(v8::Isolate *isolate, v8::ReturnValue<v8::Value> rv);
void warnBigIntOutOfRange();

// A number handed back to script. Integers (counts, indices, enumerations) are most results:
// one that fits a small integer is written as one in place, the value V8 would make of the
// double, without the handle that making a number from a double takes. -0 stays a double.
inline void setNumberResult(v8::ReturnValue<v8::Value> rv, double d) {
    if (d >= -2147483648.0 && d <= 2147483647.0) {
        const auto i = static_cast<int32_t>(d);
        if (static_cast<double>(i) == d && (i != 0 || !std::signbit(d))) {
            rv.Set(i);
            return;
        }
    }
    rv.Set(d);
}

// The body of setReturnValue, inline for the call wrappers.
template <typename Info>
inline void setReturnValueInline(const Value &data, const Info &info) {
    constexpr int64_t MAX_SAFE_INTEGER = 9007199254740991LL; // 2^53 - 1
    v8::ReturnValue<v8::Value> rv = info.GetReturnValue();
    switch (data.getType()) {
        case Value::Type::Undefined: rv.SetUndefined(); break;
        case Value::Type::Null: rv.SetNull(); break;
        case Value::Type::Number: setNumberResult(rv, data.toDouble()); break;
        case Value::Type::Boolean: rv.Set(data.toBoolean()); break;
        case Value::Type::String: {
            v8::Local<v8::String> str;
            if (seToJsString(info.GetIsolate(), data.toString()).ToLocal(&str)) {
                rv.Set(str);
            } else {
                setStringTooLong(info.GetIsolate(), rv);
            }
            break;
        }
        case Value::Type::Object: {
            v8::Local<v8::Object> obj = data.toObject() ? data.toObject()->_getJSObject() : v8::Local<v8::Object>();
            if (obj.IsEmpty()) {
                rv.SetUndefined();
            } else {
                rv.Set(obj);
            }
            break;
        }
        case Value::Type::BigInt: {
            if (data.isUnsignedBigInt()) {
                rv.Set(v8::BigInt::NewFromUnsigned(info.GetIsolate(), data.toUint64()));
                break;
            }
            const int64_t v = data.toInt64();
            if (v > MAX_SAFE_INTEGER || v < -MAX_SAFE_INTEGER) warnBigIntOutOfRange();
            rv.Set(static_cast<double>(v));
            break;
        }
    }
}

} // namespace internal
} // namespace se
