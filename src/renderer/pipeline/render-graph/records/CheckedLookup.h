#pragma once

// The lookups of frame analysis that must find their key. A miss means the frame's graphs
// disagree with each other; it throws out_of_range with a fixed text (the same on every standard
// library), and the frame's runner catches it, logs it and reports the frame failed.

#include <stdexcept>

namespace ox::render {

inline constexpr const char *HASHED_KEY_NOT_FOUND = "unordered_map::at: key not found";
inline constexpr const char *ORDERED_KEY_NOT_FOUND = "map::at:  key not found";
inline constexpr const char *FLAT_KEY_NOT_FOUND = "flat_map::at key not found";

[[noreturn]] inline void throwKeyNotFound(const char *what) { throw std::out_of_range(what); }

// The mapped value of key in a hashed (or ordered) map, or the exception with that kind's text.
template <class Map, class Key>
auto &checkedAt(Map &map, const Key &key, const char *what = HASHED_KEY_NOT_FOUND) {
    const auto it = map.find(key);
    if (it == map.end()) throwKeyNotFound(what);
    return it->second;
}

} // namespace ox::render
