#pragma once

#include <cstdint>

namespace ox::middleware {

struct Color4B {
    uint8_t r{0};
    uint8_t g{0};
    uint8_t b{0};
    uint8_t a{0};

    bool operator==(const Color4B &) const = default;
    static const Color4B WHITE;
};
inline constexpr Color4B Color4B::WHITE{255, 255, 255, 255};

struct Color4F {
    float r{0.0F};
    float g{0.0F};
    float b{0.0F};
    float a{0.0F};

    constexpr Color4F() = default;
    constexpr Color4F(float red, float green, float blue, float alpha) : r(red), g(green), b(blue), a(alpha) {}
    Color4F &operator=(const Color4B &c) {
        r = static_cast<float>(c.r) / 255.0F;
        g = static_cast<float>(c.g) / 255.0F;
        b = static_cast<float>(c.b) / 255.0F;
        a = static_cast<float>(c.a) / 255.0F;
        return *this;
    }
    bool operator==(const Color4F &) const = default;
    static const Color4F WHITE;
};
inline constexpr Color4F Color4F::WHITE{1.0F, 1.0F, 1.0F, 1.0F};

} // namespace ox::middleware
