#include "core/geometry/Spline.h"

#include <cmath>
#include <utility>

#include "base/Log.h"

namespace ox::geometry {

namespace {

// Segments for a valid knot count; invalid counts warn and give 0.
uint32_t countSegments(SplineMode mode, size_t knots) {
    switch (mode) {
        case SplineMode::LINEAR:
        case SplineMode::CATMULL_ROM:
            OX_WARN_FAIL_IF(knots < 2, 0, "Spline error: less than 2 knots.");
            return static_cast<uint32_t>(knots - 1);
        case SplineMode::BEZIER:
            OX_WARN_FAIL_IF(knots < 4 || knots % 4 != 0, 0, "Spline error: less than 4 knots or not a multiple of 4.");
            return static_cast<uint32_t>(knots / 4);
        default:
            return 0;
    }
}

} // namespace

Spline::Spline(SplineMode mode, std::vector<Vec3> knots) : ShapeBase(ShapeEnum::SHAPE_SPLINE), _mode(mode), _knots(std::move(knots)) {}

Spline *Spline::copy(Spline *out, const Spline &s) {
    out->_mode = s._mode;
    if (out != &s) out->_knots = s._knots;
    return out;
}

void Spline::setModeAndKnots(SplineMode mode, const std::vector<Vec3> &knots) {
    _mode = mode;
    setKnots(knots);
}

void Spline::setKnots(const std::vector<Vec3> &knots) {
    if (&knots != &_knots) _knots = knots;
}

void Spline::insertKnot(uint32_t index, const Vec3 &knot) {
    if (index >= _knots.size()) {
        _knots.push_back(knot);
        return;
    }
    _knots.insert(_knots.begin() + index, knot);
}

void Spline::removeKnot(uint32_t index) { _knots.erase(_knots.begin() + index); }

uint32_t Spline::getSegments() const { return countSegments(_mode, _knots.size()); }

Vec3 Spline::getPoint(float t, uint32_t index) const {
    const uint32_t segments = countSegments(_mode, _knots.size());
    if (segments == 0) return {};
    // Also maps NaN to 0, which the comparisons below would let through.
    t = t > 0.0F ? (t < 1.0F ? t : 1.0F) : 0.0F;
    if (index == WHOLE_CURVE) {
        const float delta = 1.0F / static_cast<float>(segments);
        index = static_cast<uint32_t>(t / delta);
        t = std::fmod(t, delta) / delta;
    }
    if (index >= segments) return _knots.back();
    switch (_mode) {
        case SplineMode::LINEAR:
            return calcLinear(_knots[index], _knots[index + 1], t);
        case SplineMode::BEZIER: {
            const size_t b = 4 * static_cast<size_t>(index);
            return calcBezier(_knots[b], _knots[b + 1], _knots[b + 2], _knots[b + 3], t);
        }
        case SplineMode::CATMULL_ROM: {
            const Vec3 &p0 = index == 0 ? _knots[0] : _knots[index - 1];
            const Vec3 &p3 = index + 2 < _knots.size() ? _knots[index + 2] : _knots[index + 1];
            return calcCatmullRom(p0, _knots[index], _knots[index + 1], p3, t);
        }
    }
    return {};
}

std::vector<Vec3> Spline::getPoints(uint32_t num, uint32_t index) const {
    std::vector<Vec3> points;
    if (num == 0) return points;
    if (num == 1) {
        points.push_back(getPoint(0, index));
        return points;
    }
    points.reserve(num);
    const float delta = 1.0F / static_cast<float>(num - 1);
    for (uint32_t k = 0; k < num; ++k) points.push_back(getPoint(static_cast<float>(k) * delta, index));
    return points;
}

Vec3 Spline::calcLinear(const Vec3 &v0, const Vec3 &v1, float t) { return v0 * (1.0F - t) + v1 * t; }

Vec3 Spline::calcBezier(const Vec3 &v0, const Vec3 &v1, const Vec3 &v2, const Vec3 &v3, float t) {
    const float s = 1.0F - t;
    return v0 * s * s * s + v1 * 3.0F * t * s * s + v2 * 3.0F * t * t * s + v3 * t * t * t;
}

Vec3 Spline::calcCatmullRom(const Vec3 &v0, const Vec3 &v1, const Vec3 &v2, const Vec3 &v3, float t) {
    const float t2 = t * t;
    const float t3 = t * t2;
    return v0 * (-0.5F * t - 0.5F * t3 + t2) + v1 * (1.5F * t3 - 2.5F * t2 + 1.0F) + v2 * (0.5F * t - 1.5F * t3 + 2.0F * t2) +
           v3 * (0.5F * t3 - 0.5F * t2);
}

} // namespace ox::geometry
