#pragma once

#include "spine/MathUtil.h"
#include "spine/SpineObject.h"

namespace spine {

class Color : public SpineObject {
public:
    Color() = default;
    Color(float r_, float g_, float b_, float a_) : r(r_), g(g_), b(b_), a(a_) { clamp(); }
    Color(const Color &) = default;
    Color &operator=(const Color &) = default;

    Color &set(float r_, float g_, float b_, float a_) {
        r = r_;
        g = g_;
        b = b_;
        a = a_;
        return clamp();
    }
    Color &set(const Color &other) { return set(other.r, other.g, other.b, other.a); }
    Color &setFromColor(const Color &other) { return set(other); }
    Color &add(float r_, float g_, float b_, float a_) { return set(r + r_, g + g_, b + b_, a + a_); }
    Color &add(const Color &other) { return add(other.r, other.g, other.b, other.a); }
    Color &clamp() {
        r = MathUtil::clamp(r, 0, 1);
        g = MathUtil::clamp(g, 0, 1);
        b = MathUtil::clamp(b, 0, 1);
        a = MathUtil::clamp(a, 0, 1);
        return *this;
    }

    float r{0};
    float g{0};
    float b{0};
    float a{0};
};

} // namespace spine
