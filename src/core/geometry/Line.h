#pragma once

#include "core/geometry/ShapeBase.h"
#include "math/Vec3.h"

namespace ox::geometry {

// A segment from s to e.
class Line final : public ShapeBase {
public:
    explicit Line(float sx = 0, float sy = 0, float sz = 0, float ex = 0, float ey = 0, float ez = -1)
    : ShapeBase(ShapeEnum::SHAPE_LINE), s(sx, sy, sz), e(ex, ey, ez) {}

    static Line *create(float sx, float sy, float sz, float ex, float ey, float ez) { return newShape<Line>(sx, sy, sz, ex, ey, ez); }
    static Line *clone(const Line &a) { return newShape<Line>(a); }
    static Line *copy(Line *out, const Line &a);
    static Line *set(Line *out, float sx, float sy, float sz, float ex, float ey, float ez);
    static Line *fromPoints(Line *out, const Vec3 &start, const Vec3 &end);

    float length() const { return s.distance(e); }

    Vec3 s;
    Vec3 e;
};

} // namespace ox::geometry
