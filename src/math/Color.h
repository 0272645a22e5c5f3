#pragma once

#include <cstdint>

#include "math/Vec4.h"

namespace ox {

// A colour of four 8-bit channels.
class Color {
public:
    uint8_t r{0};
    uint8_t g{0};
    uint8_t b{0};
    uint8_t a{0};

    constexpr Color() = default;
    constexpr Color(uint8_t rr, uint8_t gg, uint8_t bb, uint8_t aa) : r(rr), g(gg), b(bb), a(aa) {}
    explicit Color(const uint8_t *array) { set(array); }
    // Red in bits 0-7 up to alpha in bits 24-31 (not the 0xRRGGBBAA of Vec4::fromColor).
    explicit Color(uint32_t value) { set(value); }
    // c2 - c1 channel by channel, wrapping modulo 256.
    Color(const Color &c1, const Color &c2) { set(c1, c2); }
    Color(const Color &) = default;
    Color &operator=(const Color &) = default;

    void set(uint8_t rr, uint8_t gg, uint8_t bb, uint8_t aa) {
        r = rr;
        g = gg;
        b = bb;
        a = aa;
    }
    void set(const uint8_t *array) { set(array[0], array[1], array[2], array[3]); }
    void set(uint32_t value);
    void set(const Color &c1, const Color &c2);
    void set(const Color &c) { *this = c; }

    // Channels scaled to [0, 1].
    Vec4 toVec4() const;

    bool operator==(const Color &c) const { return r == c.r && g == c.g && b == c.b && a == c.a; }
    bool operator!=(const Color &c) const { return !(*this == c); }
};

} // namespace ox
