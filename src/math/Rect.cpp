#include "math/Rect.h"

#include <algorithm>
#include <cmath>

#include "math/Math.h"

namespace ox {

bool Rect::equals(const Rect &rect) const {
    return std::fabs(x - rect.x) < math::EPSILON && std::fabs(y - rect.y) < math::EPSILON &&
           std::fabs(width - rect.width) < math::EPSILON && std::fabs(height - rect.height) < math::EPSILON;
}

bool Rect::containsPoint(const Vec2 &point) const {
    return point.x >= x && point.x <= x + width && point.y >= y && point.y <= y + height;
}

bool Rect::intersectsRect(const Rect &rect) const {
    if (rect.x > x + width || x > rect.x + rect.width || rect.y > y + height) {
        return false;
    }
    return y <= rect.y + rect.height;
}

bool Rect::intersectsCircle(const Vec2 &center, float radius) const {
    const float halfW = width * 0.5F;
    const float halfH = height * 0.5F;
    const float dx = std::fabs(center.x - (x + halfW));
    const float dy = std::fabs(center.y - (y + halfH));
    if (dx > radius + halfW || dy > radius + halfH) {
        return false;
    }
    if (dx <= halfW || dy <= halfH) {
        return true;
    }
    // The centre lies beyond a corner.
    const float cx = dx - halfW;
    const float cy = dy - halfH;
    return cx * cx + cy * cy <= radius * radius;
}

void Rect::merge(const Rect &rect) {
    const float minX = std::min(rect.x, x);
    const float minY = std::min(rect.y, y);
    const float maxX = std::max(rect.x + rect.width, x + width);
    const float maxY = std::max(rect.y + rect.height, y + height);
    setRect(minX, minY, maxX - minX, maxY - minY);
}

Rect Rect::unionWithRect(const Rect &rect) const {
    const float lowX = std::min({x, x + width, rect.x, rect.x + rect.width});
    const float lowY = std::min({y, y + height, rect.y, rect.y + rect.height});
    const float highX = std::max({x, x + width, rect.x, rect.x + rect.width});
    const float highY = std::max({y, y + height, rect.y, rect.y + rect.height});
    return {lowX, lowY, highX - lowX, highY - lowY};
}

} // namespace ox
