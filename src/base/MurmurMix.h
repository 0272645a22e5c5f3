#pragma once

#include <bit>
#include <cstdint>
#include <string_view>

// The block step of MurmurHash3 (x86, 32 bits), which the engine's 32-bit hashes are built on.
// Script reads some of those hashes and caches are keyed by them, so the mixing never changes.
namespace ox {

// Mixes the 32-bit block `k` into the running hash `h`.
constexpr uint32_t murmur3Block(uint32_t h, uint32_t k) {
    k *= 0xCC9E2D51U;
    k = std::rotl(k, 15);
    k *= 0x1B873593U;
    h ^= k;
    h = std::rotl(h, 13);
    return h * 5U + 0xE6546B64U;
}

// A 64-bit word enters the mixing folded to 32 bits.
constexpr uint32_t foldWord(uint64_t w) {
    const auto hi = static_cast<uint32_t>(w >> 32);
    const auto lo = static_cast<uint32_t>(w);
    return hi ^ (lo + (hi << 6) + (hi >> 2));
}

// Mixes text one block per byte, each byte sign-extended (bytes above 0x7F give 0xFFFFFFxx).
constexpr uint32_t murmur3Chars(uint32_t h, std::string_view text) {
    for (const char c : text) {
        h = murmur3Block(h, static_cast<uint32_t>(static_cast<int32_t>(static_cast<signed char>(c))));
    }
    return h;
}

} // namespace ox
