#include "bindings/conversions/jsb_conversions_pointer.h"

#include <vector>

namespace se::conversions {

Object *findObjectForPtr(void *ptr, Class *cls) {
    if (!NativePtrToObjectMap::isValid()) return nullptr;
    auto range = NativePtrToObjectMap::__nativePtrToObjectMap->equal_range(ptr);
    Object *found = nullptr;
    for (auto it = range.first; it != range.second; ++it) {
        if (!cls || it->second->_getClass() == cls) found = it->second;
    }
    return found;
}

void runScriptCtor(Class *cls, Object *obj) {
    if (cls->_isCtorCached()) {
        if (Object *ctor = cls->_getCtor()) ctor->call(EmptyValueArray, obj);
        return;
    }
    Value ctorVal;
    if (obj->getProperty("_ctor", &ctorVal, true) && ctorVal.isObject()) {
        cls->_setCtor(ctorVal.toObject());
        ctorVal.toObject()->call(EmptyValueArray, obj);
    } else {
        cls->_setCtor(nullptr);
    }
}

void unmapFreed(void *address) {
    if (!NativePtrToObjectMap::isValid()) return;
    std::vector<Object *> mapped;
    for (auto it = NativePtrToObjectMap::find(address); it != NativePtrToObjectMap::end() && it->first == address; ++it) {
        mapped.push_back(it->second);
    }
    for (Object *object : mapped) {
        const PrivateObjectBase *holder = object->getPrivateObject();
        if (holder && !holder->holdsSharedOwnership() && !holder->holdsIntrusiveReference()) {
            object->clearPrivateData(true);
        } else {
            object->setClearMappingOnFinalize(false);
        }
    }
    NativePtrToObjectMap::erase(address);
}

} // namespace se::conversions
