#pragma once

#include <cstdint>
#include <vector>

#include "core/geometry/ShapeBase.h"
#include "math/Vec3.h"

namespace ox::geometry {

enum class SplineMode : uint32_t {
    LINEAR = 0,      // straight segments between consecutive knots
    BEZIER = 1,      // cubic segments of four knots each
    CATMULL_ROM = 2, // a curve through every knot
};

class Spline final : public ShapeBase {
public:
    static constexpr uint32_t WHOLE_CURVE = 0xFFFFFFFF;

    explicit Spline(SplineMode mode = SplineMode::CATMULL_ROM, std::vector<Vec3> knots = {});

    static Spline *create(SplineMode mode, const std::vector<Vec3> &knots) { return newShape<Spline>(mode, knots); }
    static Spline *clone(const Spline &s) { return newShape<Spline>(s._mode, s._knots); }
    static Spline *copy(Spline *out, const Spline &s);

    void setModeAndKnots(SplineMode mode, const std::vector<Vec3> &knots);
    void setMode(SplineMode mode) { _mode = mode; }
    SplineMode getMode() const { return _mode; }
    void setKnots(const std::vector<Vec3> &knots);
    const std::vector<Vec3> &getKnots() const { return _knots; }
    void addKnot(const Vec3 &knot) { _knots.push_back(knot); }
    void clearKnots() { _knots.clear(); }
    uint32_t getKnotCount() const { return static_cast<uint32_t>(_knots.size()); }
    // An index at or past the end appends.
    void insertKnot(uint32_t index, const Vec3 &knot);
    // The index must be below the knot count.
    void removeKnot(uint32_t index);
    void setKnot(uint32_t index, const Vec3 &knot) { _knots[index] = knot; }
    const Vec3 &getKnot(uint32_t index) const { return _knots[index]; }
    Vec3 &getKnot(uint32_t index) { return _knots[index]; }

    // 0, with a warning, when the knot count does not suit the mode.
    uint32_t getSegments() const;
    Vec3 getPoint(float t, uint32_t index = WHOLE_CURVE) const;
    std::vector<Vec3> getPoints(uint32_t num, uint32_t index = WHOLE_CURVE) const;

    static Vec3 calcLinear(const Vec3 &v0, const Vec3 &v1, float t);
    static Vec3 calcBezier(const Vec3 &v0, const Vec3 &v1, const Vec3 &v2, const Vec3 &v3, float t);
    static Vec3 calcCatmullRom(const Vec3 &v0, const Vec3 &v1, const Vec3 &v2, const Vec3 &v3, float t);

private:
    SplineMode _mode;
    std::vector<Vec3> _knots;
};

} // namespace ox::geometry
