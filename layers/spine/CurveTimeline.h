#pragma once

#include <cstddef>

#include "spine/Animation.h"

namespace spine {

// A timeline whose keys are joined by curves: linear, stepped or a cubic Bézier from (0, 0) to
// (1, 1), stored as sampled points. A new timeline has every curve linear. Frame indices out
// of range are ignored (script reaches these setters).
class CurveTimeline : public Timeline {
    SPINE_RTTI_DECL

public:
    // Keys are capped: a count out of 0..MaxFrames gives an empty timeline.
    static constexpr int MaxFrames = 1 << 18;
    // The curve type is also what getCurveType returns (a float, as script sees it).
    static constexpr float Linear = 0, Stepped = 1, Bezier = 2;

    explicit CurveTimeline(int frameCount);

    size_t getFrameCount() const { return _frameCount; }
    void setLinear(size_t frameIndex);
    void setStepped(size_t frameIndex);
    // The curve from key frameIndex to the next, control points (cx1, cy1) and (cx2, cy2).
    void setCurve(size_t frameIndex, float cx1, float cy1, float cx2, float cy2);
    // The curve's value at `percent` (clamped to 0..1) of the way to the next key.
    float getCurvePercent(size_t frameIndex, float percent);
    float getCurveType(size_t frameIndex);

protected:
    // Frame count from a constructor argument (with the cap applied).
    static size_t frameCountOf(int frameCount);
    // There is a curve after every key but the last (written so that huge indices cannot wrap).
    bool hasCurve(size_t frameIndex) const { return _frameCount > 0 && frameIndex < _frameCount - 1; }
    // Index of frame `frameIndex` in a store of `entries` floats per frame, or -1 when out of range.
    int frameAt(int frameIndex, int entries) const;

private:
    // One curve per key but the last: its type, then sampled (x, y) points.
    static constexpr size_t BezierSize = 10 * 2 - 1;
    size_t _frameCount;
    Vector<float> _curves;
};

// Keys of one or more floats after the time, interpolated along the curves: the timelines of
// bones, colours and constraints share this.
class KeyedCurveTimeline : public CurveTimeline {
    SPINE_RTTI_DECL

public:
    Vector<float> &getFrames() { return _frames; }

protected:
    KeyedCurveTimeline(int frameCount, int entries);
    // Writes a key: time then `values`. Out-of-range indices do nothing.
    void setKey(int frameIndex, float time, const float *values);
    // The interpolated values at `time` (after the first key), `entries - 1` floats into `out`.
    void sample(float time, float *out);
    bool before(float time) const { return _frames.size() == 0 || time < _frames[0]; }
    // False before the first key; else samples like `sample`.
    bool keyedAt(float time, float *out) {
        if (before(time)) {
            return false;
        }
        sample(time, out);
        return true;
    }

    const int _entries;
    Vector<float> _frames;
};

} // namespace spine
