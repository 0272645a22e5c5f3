#pragma once

#include <new>

#include "script/jswrapper/v8/Class.h"
#include "script/jswrapper/v8/JSBClassType.h"
#include "script/jswrapper/v8/LogWithTag.h"
#include "script/jswrapper/v8/NativePtrToObjectMap.h"
#include "script/jswrapper/v8/Object.h"
#include "script/jswrapper/v8/PrivateObject.h"

namespace se::conversions {

// The newest script object of cls registered for ptr (of any class when cls is null).
Object *findObjectForPtr(void *ptr, Class *cls);
// Runs the class's script "_ctor" on a fresh instance, looking it up once per class.
void runScriptCtor(Class *cls, Object *obj);
// Native memory about to be freed or reused: the script objects mapped to it lose it, so none
// reaches it (or a newer object at its address) and their members then do nothing. Only holders
// that do not own the memory are cleared; an owning holder is the one freeing it, and keeps its
// object but no longer clears the mapping (which is erased here) when it is collected.
void unmapFreed(void *address);

} // namespace se::conversions

// NOLINTBEGIN(readability-identifier-naming)

// A native object of a bound class as its script object: the one already made for that pointer
// and class, or a new instance that refers to the object without owning it. isReturnCachedValue
// tells which. A null pointer gives null.
template <typename T>
bool nativevalue_to_se(T *from, se::Value *to, se::Object * /*ctx*/, bool *isReturnCachedValue = nullptr) {
    static_assert(std::is_class_v<T>, "a pointer to a bound class is expected");
    if (!to) return false;
    if (!from) {
        to->setNull();
        return true;
    }
    se::Class *cls = JSBClassType::findClass<T>(from);
    void *ptr = const_cast<void *>(static_cast<const void *>(from));
    if (se::Object *existing = se::conversions::findObjectForPtr(ptr, cls)) {
        if (isReturnCachedValue) *isReturnCachedValue = true;
        to->setObject(existing);
        return true;
    }
    if (!cls) {
        se::logWithTag(ox::LogLevel::ERROR, "E/", "nativevalue_to_se: no class is bound for type %s",
                       typeid(T).name());
        to->setUndefined();
        return false;
    }
    se::Object *obj = se::Object::createObjectWithClass(cls);
    auto *holder = obj ? new (std::nothrow) se::RawRefPrivateObject<std::remove_const_t<T>>(
                             const_cast<std::remove_const_t<T> *>(from))
                       : nullptr;
    if (!holder) {
        se::logWithTag(ox::LogLevel::ERROR, "E/", "nativevalue_to_se: no script object for type %s",
                       typeid(T).name());
        to->setUndefined();
        return false;
    }
    to->setObject(obj, true);
    obj->setPrivateObject(holder);
    se::conversions::runScriptCtor(cls, obj);
    if (isReturnCachedValue) *isReturnCachedValue = false;
    return true;
}

// NOLINTEND(readability-identifier-naming)
