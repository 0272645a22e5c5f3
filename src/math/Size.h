#pragma once

#include "math/Vec2.h"

namespace ox {

// A width and height: windows, canvases, 2D content.
class Size {
public:
    float width{0.0F};
    float height{0.0F};

    constexpr Size() = default;
    constexpr Size(float w, float h) : width(w), height(h) {}
    explicit Size(const Vec2 &v) : width(v.x), height(v.y) {}
    Size(const Size &) = default;
    Size &operator=(const Size &) = default;
    Size &operator=(const Vec2 &v) {
        setSize(v.x, v.y);
        return *this;
    }

    void setSize(float w, float h) {
        width = w;
        height = h;
    }

    Size operator+(const Size &s) const { return {width + s.width, height + s.height}; }
    Size operator-(const Size &s) const { return {width - s.width, height - s.height}; }
    Size operator*(float f) const { return {width * f, height * f}; }
    // Multiplies by 1/f, so f = 0 gives infinities.
    Size operator/(float f) const;

    // Both sides closer than math::EPSILON.
    bool equals(const Size &s) const;

    static const Size ZERO;
};

inline constexpr Size Size::ZERO{0.0F, 0.0F};

} // namespace ox
