#pragma once

// Entry points of generated members that take the common call straight from V8's arguments: a
// receiver of the member's own class holding its native object, the declared number of
// arguments, each a number, a boolean or a bound object (or null), and a result that is a number,
// a boolean, an enumeration or nothing. No script runs in such a call before the native one, so it
// needs no argument list, no hold on the receiver and no converted-object guard. Each value still
// goes through the rule the generic body applies (ox::bindgen::arg, ox::bindgen::ret), so both
// paths give the same result; every other call (another argument kind, a count that is wrong, a
// receiver of a derived class or without its native object) takes the generic body, which also
// reports what is wrong.
//
// Included at the end of jsb_auto_runtime.h: the rules named here are those it declares. The
// helpers are forced inline (OX_DIRECT): left to itself the compiler made calls of them, which
// cost as much as the work they do.

#include <v8.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <tuple>
#include <type_traits>
#include <typeinfo>
#include <utility>

#include "script/jswrapper/v8/MemberReceiver.h"
#include "script/jswrapper/v8/Object.h"
#include "script/jswrapper/v8/PrivateObject.h"
#include "script/jswrapper/v8/Utils.h"
#include "script/jswrapper/v8/Value.h"
#include "script/jswrapper/v8/Wrappers.h"

#define OX_DIRECT [[gnu::always_inline]] inline

namespace ox::bindgen {

template <typename T>
inline constexpr bool DIRECT_NUMBER = std::is_arithmetic_v<T> || std::is_enum_v<T>;
// Arguments read straight from V8; a pointer to a bound class is one.
template <typename T>
inline constexpr bool DIRECT_ARG =
    DIRECT_NUMBER<T> || (std::is_pointer_v<T> && std::is_class_v<std::remove_pointer_t<T>>);
template <typename R>
inline constexpr bool DIRECT_RESULT = DIRECT_NUMBER<std::remove_cvref_t<R>> || IsInt<std::remove_cvref_t<R>>::value;

// The receiver's native object when the generic body would read the same one without asking
// anything more: with class-checked receivers (`checked_receivers`), held as a T.
template <typename T, bool CHECKED>
OX_DIRECT T *directReceiver(const v8::FunctionCallbackInfo<v8::Value> &info) {
    se::Object *obj = se::internal::memberReceiver(info);
    if (!obj) return nullptr;
    if constexpr (CHECKED) {
        const se::PrivateObjectBase *holder = obj->getPrivateObject();
        if (!holder || !holder->holds(typeid(T))) return nullptr;
    }
    return static_cast<T *>(obj->getPrivateData());
}

// A number or boolean argument as the generic path's value would hold it; false for any other.
OX_DIRECT bool directPrimitive(v8::Local<v8::Value> from, se::Value *to) {
    using I = v8::internal::Internals;
    const v8::internal::Address raw = *reinterpret_cast<const v8::internal::Address *>(*from);
    if (!I::HasHeapObjectTag(raw)) {
        to->setDouble(I::SmiValue(raw));
    } else if (from->IsNumber()) {
        to->setDouble(from.As<v8::Number>()->Value());
    } else if (from->IsBoolean()) {
        to->setBoolean(from->IsTrue());
    } else {
        return false;
    }
    return true;
}

// One argument; false sends the call to the generic body. `refusesNull`: the member refuses null
// there, so null goes to the generic body, which reports the refusal.
template <typename T>
OX_DIRECT bool directArg(v8::Local<v8::Value> from, T *out, bool refusesNull = false) {
    if constexpr (std::is_pointer_v<T>) {
        // null and undefined give null; an object holding a T gives its native object, as
        // arg(v, T **) takes them without looking its class up. Both run no script.
        if (from->IsNullOrUndefined()) {
            *out = nullptr;
            return !refusesNull;
        }
        // Bound objects are API objects, told by their map inline; V8 is asked only of other kinds.
        const v8::internal::Address raw = *reinterpret_cast<const v8::internal::Address *>(*from);
        if (!v8::internal::Internals::HasHeapObjectTag(raw) || !se::internal::isObjectHeapValue(from, raw)) return false;
        const se::Object *obj = se::internal::boundObjectOf(from.As<v8::Object>());
        const se::PrivateObjectBase *holder = obj ? obj->getPrivateObject() : nullptr;
        if (!holder || !holder->holds(typeid(std::remove_cv_t<std::remove_pointer_t<T>>))) return false;
        *out = static_cast<T>(obj->getPrivateData());
        return true;
    } else if constexpr (std::is_floating_point_v<T>) {
        // arg(v, float *) and arg(v, double *) read a number as it is: spare the value for them.
        using I = v8::internal::Internals;
        const v8::internal::Address raw = *reinterpret_cast<const v8::internal::Address *>(*from);
        if (!I::HasHeapObjectTag(raw)) {
            *out = static_cast<T>(static_cast<double>(I::SmiValue(raw)));
            return true;
        }
        if (!from->IsNumber()) return false;
        *out = static_cast<T>(from.As<v8::Number>()->Value());
        return true;
    } else {
        se::Value value;
        return directPrimitive(from, &value) && arg(value, out);
    }
}

template <typename R>
OX_DIRECT void directResult(const v8::FunctionCallbackInfo<v8::Value> &info, const R &result) {
    se::Value value;
    ret(value, result);
    se::internal::setReturnValueInline(value, info);
}

template <uint32_t REFUSED_NULLS, typename Tuple, size_t... I>
OX_DIRECT bool directArgs(const v8::FunctionCallbackInfo<v8::Value> &info, Tuple &args, std::index_sequence<I...>) {
    return (directArg(info[static_cast<int>(I)], &std::get<I>(args), ((REFUSED_NULLS >> I) & 1U) != 0) && ...);
}

// A method: `call(self, a0, ...)` runs the native call; `generic` is the body for every other call.
// Bit i of REFUSED_NULLS: the declaration refuses null for argument i.
template <typename Native, bool CHECKED, uint32_t REFUSED_NULLS, typename... Args, typename Call>
inline void directMethod(const v8::FunctionCallbackInfo<v8::Value> &info, Call call, se::NativeFunc generic,
                         const char *name) {
    using R = std::invoke_result_t<Call, Native *, Args...>;
    if constexpr ((DIRECT_ARG<Args> && ...) && (std::is_void_v<R> || DIRECT_RESULT<R>)) {
        if (info.Length() == static_cast<int>(sizeof...(Args))) {
            if (Native *self = directReceiver<Native, CHECKED>(info)) {
                std::tuple<Args...> args{};
                if (directArgs<REFUSED_NULLS>(info, args, std::index_sequence_for<Args...>{})) {
                    if constexpr (std::is_void_v<R>) {
                        std::apply([&](auto &...a) { call(self, a...); }, args);
                    } else {
                        directResult(info, std::apply([&](auto &...a) -> R { return call(self, a...); }, args));
                    }
                    return;
                }
            }
        }
    }
    se::invokeNativeFunction(info, generic, name);
}

// A getter: `read(self)` gives the value.
template <typename Native, bool CHECKED, typename Read>
inline void directGetter(const v8::FunctionCallbackInfo<v8::Value> &info, Read read, se::NativeFunc generic,
                         const char *name) {
    if constexpr (DIRECT_RESULT<std::invoke_result_t<Read, Native *>>) {
        if (Native *self = directReceiver<Native, CHECKED>(info)) {
            directResult(info, read(self));
            return;
        }
    }
    se::invokeNativeGetter(info, generic, name);
}

// A field getter: the field read in place, as the member pointer's type allows.
template <typename Native, bool CHECKED, typename Owner, typename T>
inline void directFieldGetter(const v8::FunctionCallbackInfo<v8::Value> &info, T Owner::*member,
                              se::NativeFunc generic, const char *name) {
    directGetter<Native, CHECKED>(info, [member](Native *self) -> const T & { return self->*member; }, generic, name);
}

// A field setter (setMember's number case): a number field takes the value in place, and views
// keyed in its storage end as setMember ends them.
template <typename Native, bool CHECKED, typename Owner, typename T>
inline void directFieldSetter(const v8::FunctionCallbackInfo<v8::Value> &info, T Owner::*member,
                              se::NativeFunc generic, const char *name) {
    if constexpr (DIRECT_NUMBER<T>) {
        if (info.Length() > 0) {
            if (Native *self = directReceiver<Native, CHECKED>(info)) {
                T value{};
                if (directArg(info[0], &value)) {
                    self->*member = value;
                    endViewsIn(&(self->*member), sizeof(T));
                    return;
                }
            }
        }
    }
    se::invokeNativeSetter(info, generic, name);
}

} // namespace ox::bindgen

#undef OX_DIRECT
