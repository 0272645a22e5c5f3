#pragma once

#include "math/Size.h"
#include "math/Vec2.h"

namespace ox {

// An axis-aligned rectangle [x, x + width] x [y, y + height]: viewports, texture regions,
// bounds. Apart from unionWithRect the operations expect non-negative width and height.
class Rect {
public:
    float x{0.0F};
    float y{0.0F};
    float width{0.0F};
    float height{0.0F};

    constexpr Rect() = default;
    constexpr Rect(float xx, float yy, float w, float h) : x(xx), y(yy), width(w), height(h) {}
    Rect(const Vec2 &origin, const Size &size) : x(origin.x), y(origin.y), width(size.width), height(size.height) {}
    Rect(const Rect &) = default;
    Rect &operator=(const Rect &) = default;

    void setRect(float xx, float yy, float w, float h) {
        x = xx;
        y = yy;
        width = w;
        height = h;
    }

    float getMinX() const { return x; }
    float getMidX() const { return x + width * 0.5F; }
    float getMaxX() const { return x + width; }
    float getMinY() const { return y; }
    float getMidY() const { return y + height * 0.5F; }
    float getMaxY() const { return y + height; }

    // All four fields closer than math::EPSILON.
    bool equals(const Rect &rect) const;
    // Edges included.
    bool containsPoint(const Vec2 &point) const;
    // Rectangles that only touch intersect.
    bool intersectsRect(const Rect &rect) const;
    bool intersectsCircle(const Vec2 &center, float radius) const;
    // Becomes the bounding rectangle of both (origins taken as the low corners).
    void merge(const Rect &rect);
    // Bounding rectangle of both; negative sizes are handled.
    Rect unionWithRect(const Rect &rect) const;

    static const Rect ZERO;
};

inline constexpr Rect Rect::ZERO{0.0F, 0.0F, 0.0F, 0.0F};

} // namespace ox
