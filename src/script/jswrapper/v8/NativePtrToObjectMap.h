#pragma once

#include <cstddef>
#include <unordered_map>

namespace se {

class Object;

// Native pointer -> the script objects that stand for it (one per bound class it was handed
// out through). Entries of one pointer are adjacent, oldest first. Holds no references.
class NativePtrToObjectMap final {
public:
    using Map = std::unordered_multimap<void *, Object *>;

    static bool init();
    static void destroy();
    static bool isValid() { return __isValid; }

    static Map::iterator find(void *nativeObj);
    static Map::iterator begin();
    static Map::iterator end();
    static void emplace(void *nativeObj, Object *seObj);
    static Map::iterator erase(Map::iterator it);
    static void erase(void *nativeObj);
    static void erase(void *nativeObj, Object *seObj);
    static void clear();
    static size_t size();
    static const Map &instance();

    static Map *__nativePtrToObjectMap;
    static bool __isValid;
};

} // namespace se
