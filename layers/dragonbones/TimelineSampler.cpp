#include "layers/dragonbones/TimelineSampler.h"

#include <climits>
#include <cmath>

#include "layers/dragonbones/DragonBonesData.h"
#include "layers/dragonbones/Tween.h"

namespace dragonBones {

TimelineSampler::TimelineSampler(const DragonBonesData &data, const AnimationData &animation, const TimelineData &timeline)
    : _data(&data), _frameBase(animation.frameOffset), _animationFrames(static_cast<float>(animation.frameCount)) {
    const auto &array = data.timelineArray;
    _offset = timeline.offset;
    if (static_cast<std::size_t>(_offset) + TimelineEntry::FrameOffsets > array.size()) {
        return;
    }
    const unsigned keys = array[_offset + TimelineEntry::KeyFrameCount];
    if (static_cast<std::size_t>(_offset) + TimelineEntry::FrameOffsets + keys > array.size()) {
        return;
    }
    _keyCount = static_cast<uint16_t>(keys);
    _valueCount = array[_offset + TimelineEntry::FrameValueCount];
    const bool floats = isFloatTimeline(timeline.type);
    _valueOffset = array[_offset + TimelineEntry::FrameValueOffset] +
                   static_cast<std::size_t>(floats ? animation.frameFloatOffset : animation.frameIntOffset);
    _speed = static_cast<float>(array[_offset + TimelineEntry::Scale]) / 100.0F;
    _start = static_cast<float>(array[_offset + TimelineEntry::Offset]) / 100.0F;
    const bool floatsValid = floats && _valueCount > 0 &&
                             _valueOffset + static_cast<std::size_t>(_keyCount) * _valueCount <= data.frameFloatArray.size();
    _floats = floatsValid ? data.frameFloatArray.data() + _valueOffset : nullptr;
}

float TimelineSampler::scaledFrame(float frame, float animationFrames) const {
    float local = frame * _speed + _start * animationFrames;
    if (animationFrames > 0.0F && local > animationFrames) {
        local = std::fmod(local, animationFrames);
    }
    return local;
}

long TimelineSampler::frameRecord(unsigned index, std::size_t entries) const {
    if (index >= _keyCount) {
        return -1;
    }
    const std::size_t record = _frameBase + _data->timelineArray[_offset + TimelineEntry::FrameOffsets + index];
    return record + entries <= _data->frameArray.size() ? static_cast<long>(record) : -1;
}

int TimelineSampler::framePosition(unsigned index) const {
    const long record = frameRecord(index, 1);
    return record < 0 ? -1 : _data->frameArray[static_cast<std::size_t>(record) + FrameEntry::Position];
}

bool TimelineSampler::locateSlow(float frame, KeyFramePosition &out, KeyFrameSpan &span, bool loops) const {
    if (_keyCount == 0) {
        return false;
    }
    if (!span.found || !(frame >= span.start && frame < span.end)) {
        // Last key frame whose position is at or before the play head.
        unsigned low = 0, high = _keyCount - 1;
        while (low < high) {
            const unsigned mid = (low + high + 1) / 2;
            if (static_cast<float>(framePosition(mid)) <= frame) {
                low = mid;
            } else {
                high = mid - 1;
            }
        }
        span.key = static_cast<uint16_t>(low);
        span.found = true;
        const int from = framePosition(low);
        const int to = low + 1 < _keyCount ? framePosition(low + 1) : INT_MAX;
        span.start = static_cast<float>(from);
        span.end = static_cast<float>(to);
        span.scale = to > from ? 1.0F / static_cast<float>(to - from) : 0.0F;
        if (frame < span.start) {
            span.found = false; // before the first key frame: it holds, but search again next time
        }
    }
    span.linear = false;
    span.from = nullptr;
    const unsigned key = span.key;
    out = {key, key, 0.0F};
    const long record = frameRecord(key, 2);
    const bool last = key + 1 >= _keyCount;
    // The last key frame tweens toward key frame 0 over the rest of a looping animation.
    const float end = last ? _animationFrames : span.end;
    if (record < 0 || (last && !loops) || end <= span.start) {
        return record >= 0 || span.start >= 0.0F;
    }
    const auto start = static_cast<std::size_t>(record) + FrameEntry::TweenType;
    float linear = last ? (frame - span.start) / (end - span.start) : (frame - span.start) * span.scale;
    linear = linear < 0.0F ? 0.0F : linear > 1.0F ? 1.0F : linear;
    out.next = last ? 0 : key + 1;
    const int16_t *tween = &_data->frameArray[start];
    span.linear = span.found && !last && tween[0] == static_cast<int16_t>(TweenType::Line);
    if (span.linear && _floats != nullptr) {
        span.from = _floats + static_cast<std::size_t>(key) * _valueCount;
    }
    out.progress = tween[0] == static_cast<int16_t>(TweenType::Line) ? linear
                                                                    : tweenProgress(tween, _data->frameArray.size() - start, linear);
    return true;
}

int TimelineSampler::frameEntry(unsigned index, unsigned entry, int fallback) const {
    const long record = frameRecord(index, static_cast<std::size_t>(entry) + 1);
    return record < 0 ? fallback : _data->frameArray[static_cast<std::size_t>(record) + entry];
}

bool TimelineSampler::tweens(unsigned index, bool loops) const {
    return (index + 1 < _keyCount || loops) &&
           frameEntry(index, FrameEntry::TweenType, static_cast<int>(TweenType::None)) != static_cast<int>(TweenType::None);
}

unsigned TimelineSampler::headEntry(unsigned entry) const {
    const std::size_t at = static_cast<std::size_t>(_offset) + entry;
    return entry < TimelineEntry::FrameOffsets && at < _data->timelineArray.size() ? _data->timelineArray[at] : 0;
}

int TimelineSampler::intValue(unsigned index, unsigned entry, int fallback) const {
    const std::size_t at = _valueOffset + static_cast<std::size_t>(index) * _valueCount + entry;
    return entry < _valueCount && at < _data->frameIntArray.size() ? _data->frameIntArray[at] : fallback;
}

} // namespace dragonBones
