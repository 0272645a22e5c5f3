#include "math/Color.h"

namespace ox {

void Color::set(uint32_t value) {
    set(static_cast<uint8_t>(value & 0xFF), static_cast<uint8_t>((value >> 8) & 0xFF),
        static_cast<uint8_t>((value >> 16) & 0xFF), static_cast<uint8_t>(value >> 24));
}

void Color::set(const Color &c1, const Color &c2) {
    set(static_cast<uint8_t>(c2.r - c1.r), static_cast<uint8_t>(c2.g - c1.g), static_cast<uint8_t>(c2.b - c1.b),
        static_cast<uint8_t>(c2.a - c1.a));
}

Vec4 Color::toVec4() const {
    return {static_cast<float>(r) / 255.0F, static_cast<float>(g) / 255.0F, static_cast<float>(b) / 255.0F,
            static_cast<float>(a) / 255.0F};
}

} // namespace ox
