#include "script/jswrapper/v8/NativePtrToObjectMap.h"

#include <new>

namespace se {

NativePtrToObjectMap::Map *NativePtrToObjectMap::__nativePtrToObjectMap = nullptr;
bool NativePtrToObjectMap::__isValid = false;

bool NativePtrToObjectMap::init() {
    if (!__nativePtrToObjectMap) {
        __nativePtrToObjectMap = new (std::nothrow) Map();
    }
    __isValid = __nativePtrToObjectMap != nullptr;
    return __isValid;
}

void NativePtrToObjectMap::destroy() {
    delete __nativePtrToObjectMap;
    __nativePtrToObjectMap = nullptr;
    __isValid = false;
}

NativePtrToObjectMap::Map::iterator NativePtrToObjectMap::find(void *nativeObj) {
    return __nativePtrToObjectMap->find(nativeObj);
}

NativePtrToObjectMap::Map::iterator NativePtrToObjectMap::begin() { return __nativePtrToObjectMap->begin(); }

NativePtrToObjectMap::Map::iterator NativePtrToObjectMap::end() { return __nativePtrToObjectMap->end(); }

void NativePtrToObjectMap::emplace(void *nativeObj, Object *seObj) {
    // Insert behind the pointer's last entry so that the newest entry is the last one.
    auto range = __nativePtrToObjectMap->equal_range(nativeObj);
    if (range.first == range.second) {
        __nativePtrToObjectMap->emplace(nativeObj, seObj);
        return;
    }
    auto last = range.first;
    for (auto it = range.first; it != range.second; ++it) {
        last = it;
    }
    __nativePtrToObjectMap->emplace_hint(last, nativeObj, seObj);
}

NativePtrToObjectMap::Map::iterator NativePtrToObjectMap::erase(Map::iterator it) {
    return __nativePtrToObjectMap->erase(it);
}

void NativePtrToObjectMap::erase(void *nativeObj) { __nativePtrToObjectMap->erase(nativeObj); }

void NativePtrToObjectMap::erase(void *nativeObj, Object *seObj) {
    auto range = __nativePtrToObjectMap->equal_range(nativeObj);
    for (auto it = range.first; it != range.second; ++it) {
        if (it->second == seObj) {
            __nativePtrToObjectMap->erase(it);
            return;
        }
    }
}

void NativePtrToObjectMap::clear() { __nativePtrToObjectMap->clear(); }

size_t NativePtrToObjectMap::size() { return __nativePtrToObjectMap->size(); }

const NativePtrToObjectMap::Map &NativePtrToObjectMap::instance() { return *__nativePtrToObjectMap; }

} // namespace se
