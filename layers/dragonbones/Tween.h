#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace dragonBones {

// The y of a curve through (0, 0) and (1, 1) at x: `points` holds x1, y1, x2, y2 of the first
// cubic Bezier segment, then per further segment its start point and two control points. The
// Bezier parameter is bisected until its interval is below 1e-4 and the y of the last point
// tried is taken: the samples then match the poses real exports are made for.
float sampleCurve(const std::vector<float> &points, float x);

// Entries of a value frame's tween (type, then easing or sample count and samples), read from
// its first `available` entries; 0 when they do not hold it.
std::size_t tweenEntries(const int16_t *tween, std::size_t available);

// Eased progress of a key frame record (tween type, easing or sample count, samples; the
// frame array entries after the position), `entries` of them readable from `tween`.
float tweenProgress(const int16_t *tween, std::size_t entries, float progress);

} // namespace dragonBones
