#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include <boost/container_hash/hash.hpp>

// Hashes of keys that live only inside the process (hash tables, caches): no value is stored,
// sent or shown to script, so they may follow the library that makes them. Hashes that script
// reads or that key stored data are the MurmurHash3 steps of base/MurmurMix.h instead.
namespace ox {

// One hash over several values, combined in order with Boost's hash_combine.
template <class... T>
size_t hashAll(const T &...values) {
    size_t seed = 0;
    (boost::hash_combine(seed, values), ...);
    return seed;
}

// 64-bit FNV-1a over the bytes of `text`: cheap for short names probed in open-addressed tables.
constexpr uint64_t fnv1a(std::string_view text) {
    uint64_t h = 0xCBF29CE484222325ULL;
    for (const char c : text) {
        h = (h ^ static_cast<unsigned char>(c)) * 0x100000001B3ULL;
    }
    return h;
}

} // namespace ox
