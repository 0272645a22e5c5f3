#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace dragonBones {

// The y of a curve through (0, 0) and (1, 1) at x: `points` holds x1, y1, x2, y2 of the first
// cubic Bezier segment, then per further segment its start point and two control points.
float sampleCurve(const std::vector<float> &points, float x);

// Eased progress of a key frame record (tween type, easing or sample count, samples; the
// frame array entries after the position), `entries` of them readable from `tween`.
float tweenProgress(const int16_t *tween, std::size_t entries, float progress);

} // namespace dragonBones
