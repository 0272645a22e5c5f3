#pragma once

#include <cstddef>
#include <cstdint>

namespace dragonBones {

class AnimationData;
class DragonBonesData;
class TimelineData;

// Where a play head stands in a timeline: key frame `index`, tweening toward key frame `next` by
// the eased `progress` (0 on the last key frame and on step frames).
struct KeyFramePosition {
    unsigned index{0};
    unsigned next{0};
    float progress{0.0F};
};

// Reads a timeline of the packed arrays with every entry checked against the arrays, so data
// from any parser is safe to sample. A default one has no key frames.
class TimelineSampler {
public:
    TimelineSampler() = default;
    TimelineSampler(const DragonBonesData &data, const AnimationData &animation, const TimelineData &timeline);
    bool valid() const { return _keyCount > 0; }
    unsigned keyFrameCount() const { return _keyCount; }
    // The timeline's own position (in frames) for the animation's, after its scale and offset.
    float localFrame(float frame, float animationFrames) const {
        return _speed == 1.0F && _start == 0.0F ? frame : scaledFrame(frame, animationFrames);
    }
    // Position in frames of key frame i, or -1 when its record lies outside the frame array.
    int framePosition(unsigned index) const;
    // Offset of key frame i's record in the frame array (checked to hold `entries` entries), or -1.
    long frameRecord(unsigned index, std::size_t entries) const;
    bool locate(float frame, KeyFramePosition &out) const {
        // Most calls stay within the linear span found last.
        if (_hintLinear && frame >= _hintStart && frame < _hintEnd) {
            out = {_hint, _hint + 1, (frame - _hintStart) * _hintScale};
            return true;
        }
        return locateSlow(frame, out);
    }
    unsigned valueCount() const { return _valueCount; }
    // Where key frame 0's values start in their array (the animation's base included).
    std::size_t valueOffset() const { return _valueOffset; }
    // The first `count` tweened floats of frameFloatArray (values of the key frames, mixed by
    // progress); false, leaving out as it is, when the timeline holds fewer per key frame.
    template <unsigned count>
    bool floatValues(const KeyFramePosition &at, float (&out)[count]) const {
        if (!_floatsValid || count > _valueCount || at.index >= _keyCount || at.next >= _keyCount) {
            return false;
        }
        const float *from = _floats + static_cast<std::size_t>(at.index) * _valueCount;
        const float *to = _floats + static_cast<std::size_t>(at.next) * _valueCount;
        for (unsigned k = 0; k < count; ++k) {
            out[k] = from[k] + (to[k] - from[k]) * at.progress;
        }
        return true;
    }
    // A frameIntArray value of key frame i (entry k of its values), or fallback outside the array.
    int intValue(unsigned index, unsigned entry, int fallback) const;

private:
    float scaledFrame(float frame, float animationFrames) const;
    bool locateSlow(float frame, KeyFramePosition &out) const;
    const DragonBonesData *_data{nullptr};
    // The key frame found last and the span to the next one: play heads mostly stay in it.
    mutable unsigned _hint{0};
    mutable bool _hintValid{false};
    mutable int _hintFrom{0};
    mutable int _hintTo{0};
    mutable float _hintStart{0.0F};
    mutable float _hintEnd{0.0F};
    mutable float _hintScale{0.0F}; // 1 / span
    mutable long _hintRecord{-1};
    mutable bool _hintLinear{false}; // the span tweens linearly to a next key frame
    bool _floatsValid{false}; // every key frame's float pair lies in frameFloatArray
    const float *_floats{nullptr};
    unsigned _offset{0};
    unsigned _keyCount{0};
    unsigned _valueCount{0};
    std::size_t _valueOffset{0};
    std::size_t _frameBase{0};
    float _speed{1.0F};
    float _start{0.0F};
};

} // namespace dragonBones
