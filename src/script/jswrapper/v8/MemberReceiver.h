#pragma once

// The receiver of a member call, read the way every call wrapper reads it. Inline: generated
// entry points that skip the generic wrapper read it on each call as the wrapper does.
#include <v8-function-callback.h>

#include <cstdint>

#include "script/jswrapper/v8/Class.h"
#include "script/jswrapper/v8/Object.h"
#include "script/jswrapper/v8/Utils.h"

namespace se::internal {

// The receiver's bound object, or null when the receiver is no bound object, or (for a member of a
// class) belongs to a class that is neither the member's class nor derived from it, so that a
// binding never casts another class's native object. Forced inline: the compiler kept it a call
// in the entry points, as costly as the check itself.
[[gnu::always_inline]] inline Object *memberReceiver(const v8::FunctionCallbackInfo<v8::Value> &info) {
    v8::Local<v8::Object> receiver = info.This();
    if (!hasOneInternalField(receiver)) return nullptr;
    void *ptr = firstFieldPointer(receiver);
    if (!ptr || (reinterpret_cast<uintptr_t>(ptr) & 1U)) return nullptr;
    auto *obj = static_cast<Object *>(ptr);
    // A class member's data is the small integer of its MemberData; anything else (undefined)
    // marks a plain function, which any bound object may receive.
    using I = v8::internal::Internals;
    const v8::internal::Address data = *reinterpret_cast<const v8::internal::Address *>(*info.Data());
    if (I::HasHeapObjectTag(data)) return obj;
    const MemberData *member = Class::_memberDataAt(I::SmiValue(data));
    const Class *expected = member ? member->cls : nullptr;
    const Class *actual = obj->_getClass();
    if (actual == expected && actual) return obj;
    return expected && actual && actual->isKindOf(expected) ? obj : nullptr;
}

} // namespace se::internal
