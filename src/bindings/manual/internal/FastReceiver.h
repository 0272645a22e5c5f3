#pragma once

#include <cstdint>

#include <v8.h>

#include "script/jswrapper/v8/Class.h"
#include "script/jswrapper/v8/Object.h"
#include "script/jswrapper/v8/Utils.h"

namespace ox::jsb_internal {

// The native object of a raw V8 callback's receiver when it is a bound object of cls or a class
// derived from it; anything else (another class's object, a plain object, a collected object) is
// left alone. The fast members read it without the generic call path's argument and result
// records.
template <typename T>
T *fastReceiver(v8::Local<v8::Object> receiver, const se::Class *cls) {
    if (!cls || receiver.IsEmpty() || !se::internal::hasOneInternalField(receiver)) return nullptr;
    void *field = se::internal::firstFieldPointer(receiver);
    if (!field || (reinterpret_cast<uintptr_t>(field) & 1U)) return nullptr;
    auto *obj = static_cast<se::Object *>(field);
    const se::Class *actual = obj->_getClass();
    if (!actual || !actual->isKindOf(cls)) return nullptr;
    return static_cast<T *>(obj->getPrivateData());
}

} // namespace ox::jsb_internal
