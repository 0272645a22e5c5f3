#pragma once

#include <cstddef>
#include <cstdint>

namespace dragonBones {

class AnimationData;
class DragonBonesData;
class TimelineData;

// Where a play head stands in a timeline: key frame `index`, tweening toward key frame `next` by
// the eased `progress` (0 on step frames, and on the last key frame unless its animation loops:
// then it tweens toward key frame 0).
struct KeyFramePosition {
    unsigned index{0};
    unsigned next{0};
    float progress{0.0F};
};

// The key frame span a play head was found in last (play heads mostly stay in it), with what a
// linear sample of it reads: one per play head and timeline. Animation states keep theirs side by
// side, apart from the samplers, so a pose reads these alone while its play heads stay put.
struct KeyFrameSpan {
    const float *from{nullptr}; // the span's first values when it tweens linearly and they are readable
    float start{0.0F};          // positions are 16-bit, so exact as floats
    float end{0.0F};
    float scale{0.0F};          // 1 / span
    uint16_t key{0};            // timeline entries are 16-bit
    uint16_t valueCount{0};
    bool found{false};          // key is the span of a search (not before the first key frame)
    bool linear{false};         // the span tweens linearly to the next key frame (never to key frame 0)
    bool plain{true};           // the timeline runs at its animation's speed, from its start

    // The first `count` values at the (local) frame when it lies in this span and the span tweens
    // linearly: the common case, the arithmetic of the sampler's search and values without the
    // search (the span's key frames were checked when it was found). False, leaving out as it
    // is, otherwise.
    template <unsigned count>
    bool linearValues(float frame, float (&out)[count]) const {
        if (from == nullptr || !(frame >= start && frame < end) || count > valueCount) {
            return false;
        }
        const float progress = (frame - start) * scale;
        const float *to = from + valueCount;
        for (unsigned k = 0; k < count; ++k) {
            out[k] = from[k] + (to[k] - from[k]) * progress;
        }
        return true;
    }
};

static_assert(sizeof(KeyFrameSpan) <= 32, "two spans share a cache line");

// Reads a timeline of the packed arrays with every entry checked against the arrays, so data
// from any parser is safe to sample. A default one has no key frames. It holds no play head:
// searches start from, and leave their result in, a KeyFrameSpan of the caller's.
class TimelineSampler {
public:
    TimelineSampler() = default;
    TimelineSampler(const DragonBonesData &data, const AnimationData &animation, const TimelineData &timeline);
    bool valid() const { return _keyCount > 0; }
    unsigned keyFrameCount() const { return _keyCount; }
    // A span for a new play head of this timeline.
    KeyFrameSpan span() const {
        KeyFrameSpan span;
        span.valueCount = _valueCount;
        span.plain = _speed == 1.0F && _start == 0.0F;
        return span;
    }
    // The timeline's own position (in frames) for the animation's, after its scale and offset.
    float localFrame(float frame, float animationFrames) const {
        return _speed == 1.0F && _start == 0.0F ? frame : scaledFrame(frame, animationFrames);
    }
    // Position in frames of key frame i, or -1 when its record lies outside the frame array.
    int framePosition(unsigned index) const;
    // Offset of key frame i's record in the frame array (checked to hold `entries` entries), or -1.
    long frameRecord(unsigned index, std::size_t entries) const;
    // `loops`: the play head's animation loops on after this pass, so the last key frame tweens
    // toward key frame 0.
    bool locate(float frame, KeyFramePosition &out, KeyFrameSpan &span, bool loops) const {
        // Most calls stay within the linear span found last.
        if (span.linear && frame >= span.start && frame < span.end) {
            out = {span.key, span.key + 1U, (frame - span.start) * span.scale};
            return true;
        }
        return locateSlow(frame, out, span, loops);
    }
    // One search from no span (a play head read once).
    bool locate(float frame, KeyFramePosition &out, bool loops) const {
        KeyFrameSpan first = span();
        return locateSlow(frame, out, first, loops);
    }
    unsigned valueCount() const { return _valueCount; }
    // Where key frame 0's values start in their array (the animation's base included).
    std::size_t valueOffset() const { return _valueOffset; }
    // The first `count` tweened floats of frameFloatArray (values of the key frames, mixed by
    // progress); false, leaving out as it is, when the timeline holds fewer per key frame.
    template <unsigned count>
    bool floatValues(const KeyFramePosition &at, float (&out)[count]) const {
        if (_floats == nullptr || count > _valueCount || at.index >= _keyCount || at.next >= _keyCount) {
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
    // Entry k of key frame i's record (0 its position), or fallback outside the frame array.
    int frameEntry(unsigned index, unsigned entry, int fallback) const;
    // Whether key frame i tweens where the play head stands: a tween type other than step, and
    // for the last key frame only while its animation loops.
    bool tweens(unsigned index, bool loops) const;
    // Entry k of the timeline's head (TimelineEntry), or 0 outside the timeline array.
    unsigned headEntry(unsigned entry) const;

private:
    float scaledFrame(float frame, float animationFrames) const;
    bool locateSlow(float frame, KeyFramePosition &out, KeyFrameSpan &span, bool loops) const;
    const float *_floats{nullptr}; // null unless every key frame's values lie in frameFloatArray
    float _speed{1.0F};
    float _start{0.0F};
    uint16_t _keyCount{0}; // timeline entries are 16-bit
    uint16_t _valueCount{0};
    const DragonBonesData *_data{nullptr};
    std::size_t _valueOffset{0};
    unsigned _offset{0};
    unsigned _frameBase{0};
    float _animationFrames{0.0F};
};

} // namespace dragonBones
