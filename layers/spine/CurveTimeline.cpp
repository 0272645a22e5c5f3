#include "spine/CurveTimeline.h"

#include "base/Log.h"
#include "spine/MathUtil.h"

namespace spine {

SPINE_RTTI_IMPL(CurveTimeline, Timeline)
SPINE_RTTI_IMPL(KeyedCurveTimeline, CurveTimeline)

size_t CurveTimeline::frameCountOf(int frameCount) {
    OX_FAIL_IF(frameCount < 0 || frameCount > MaxFrames, 0, "spine: a timeline of %d frames is refused", frameCount);
    return static_cast<size_t>(frameCount);
}

CurveTimeline::CurveTimeline(int frameCount) : _frameCount(frameCountOf(frameCount)) {
    _curves.setSize(_frameCount > 0 ? (_frameCount - 1) * BezierSize : 0, 0);
}

int CurveTimeline::frameAt(int frameIndex, int entries) const {
    if (frameIndex < 0 || static_cast<size_t>(frameIndex) >= _frameCount) {
        return -1;
    }
    return frameIndex * entries;
}

void CurveTimeline::setLinear(size_t frameIndex) {
    if (hasCurve(frameIndex)) {
        _curves[frameIndex * BezierSize] = Linear;
    }
}

void CurveTimeline::setStepped(size_t frameIndex) {
    if (hasCurve(frameIndex)) {
        _curves[frameIndex * BezierSize] = Stepped;
    }
}

void CurveTimeline::setCurve(size_t frameIndex, float cx1, float cy1, float cx2, float cy2) {
    if (!hasCurve(frameIndex)) {
        return;
    }
    // Nine points of the curve at equal steps of its parameter, by forward differences.
    const float tmpx = (-cx1 * 2 + cx2) * 0.03f, tmpy = (-cy1 * 2 + cy2) * 0.03f;
    const float dddfx = ((cx1 - cx2) * 3 + 1) * 0.006f, dddfy = ((cy1 - cy2) * 3 + 1) * 0.006f;
    float ddfx = tmpx * 2 + dddfx, ddfy = tmpy * 2 + dddfy;
    float dfx = cx1 * 0.3f + tmpx + dddfx * 0.16666667f, dfy = cy1 * 0.3f + tmpy + dddfy * 0.16666667f;
    size_t i = frameIndex * BezierSize;
    _curves[i++] = Bezier;
    float x = dfx, y = dfy;
    for (const size_t n = i + BezierSize - 1; i < n; i += 2) {
        _curves[i] = x;
        _curves[i + 1] = y;
        dfx += ddfx;
        dfy += ddfy;
        ddfx += dddfx;
        ddfy += dddfy;
        x += dfx;
        y += dfy;
    }
}

float CurveTimeline::getCurvePercent(size_t frameIndex, float percent) {
    // A NaN time (script can set one) samples the key before, rather than spreading NaN.
    percent = percent >= 0 ? MathUtil::clamp(percent, 0, 1) : 0;
    if (!hasCurve(frameIndex)) {
        return percent;
    }
    size_t i = frameIndex * BezierSize;
    const float type = _curves[i];
    if (type == Linear) {
        return percent;
    }
    if (type == Stepped) {
        return 0;
    }
    ++i;
    float x = 0;
    for (const size_t start = i, n = i + BezierSize - 1; i < n; i += 2) {
        x = _curves[i];
        if (x >= percent) {
            if (i == start) {
                return _curves[i + 1] * percent / x;
            }
            const float prevX = _curves[i - 2], prevY = _curves[i - 1];
            return prevY + (_curves[i + 1] - prevY) * (percent - prevX) / (x - prevX);
        }
    }
    const float y = _curves[i - 1];
    return y + (1 - y) * (percent - x) / (1 - x);
}

float CurveTimeline::getCurveType(size_t frameIndex) {
    return hasCurve(frameIndex) ? _curves[frameIndex * BezierSize] : Linear;
}

KeyedCurveTimeline::KeyedCurveTimeline(int frameCount, int entries) : CurveTimeline(frameCount), _entries(entries) {
    _frames.setSize(getFrameCount() * static_cast<size_t>(entries), 0);
}

void KeyedCurveTimeline::setKey(int frameIndex, float time, const float *values) {
    const int at = frameAt(frameIndex, _entries);
    if (at < 0) {
        return;
    }
    _frames[static_cast<size_t>(at)] = time;
    for (int i = 1; i < _entries; ++i) {
        _frames[static_cast<size_t>(at + i)] = values[i - 1];
    }
}

void KeyedCurveTimeline::sample(float time, float *out) {
    const size_t n = _frames.size();
    const auto entries = static_cast<size_t>(_entries);
    if (Animation::onLastKey(_frames, time, entries)) {
        for (size_t i = 1; i < entries; ++i) {
            out[i - 1] = _frames[n - entries + i];
        }
        return;
    }
    const auto frame = static_cast<size_t>(Animation::binarySearch(_frames, time, _entries));
    const float frameTime = _frames[frame];
    const float percent =
        getCurvePercent(frame / entries - 1, 1 - (time - frameTime) / (_frames[frame - entries] - frameTime));
    for (size_t i = 1; i < entries; ++i) {
        const float prev = _frames[frame - entries + i];
        out[i - 1] = prev + (_frames[frame + i] - prev) * percent;
    }
}

} // namespace spine
