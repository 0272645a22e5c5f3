#include "layers/dragonbones/AnimationState.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "layers/dragonbones/Armature.h"
#include "layers/dragonbones/BlendState.h"
#include "layers/dragonbones/Bone.h"
#include "layers/dragonbones/DragonBones.h"
#include "layers/dragonbones/DragonBonesData.h"
#include "layers/dragonbones/EventObject.h"
#include "layers/dragonbones/IArmatureProxy.h"
#include "layers/dragonbones/Slot.h"
#include "layers/dragonbones/TimelineSampler.h"

namespace dragonBones {
namespace {

constexpr int kStarted = 1;
constexpr int kPlaying = 2;

// An animation of no frames is a pose: played once, whatever the caller asked, its one pass lasts
// this long and any advance of the play head completes it.
constexpr float kPoseSeconds = 1.0e-6F;

float finiteOr(float value, float fallback) { return std::isfinite(value) ? value : fallback; }

// Samples a bone timeline's values at the frame from the span its play head was in; leaves the
// defaults when it has none.
template <unsigned count>
inline __attribute__((always_inline)) void sampleValues(const TimelineSampler &sampler, KeyFrameSpan &span, float frame,
                                                       float frames, bool loops, float (&out)[count]) {
    const float local = span.plain ? frame : sampler.localFrame(frame, frames);
    if (span.linearValues(local, out)) {
        return;
    }
    KeyFramePosition at;
    if (sampler.valid() && sampler.locate(local, at, span, loops)) {
        sampler.floatValues(at, out);
    }
}

inline __attribute__((always_inline)) void samplePair(const TimelineSampler &sampler, KeyFrameSpan &span, float frame,
                                                     float frames, bool loops, float &x, float &y) {
    float pair[2] = {x, y};
    sampleValues(sampler, span, frame, frames, loops, pair);
    x = pair[0];
    y = pair[1];
}

} // namespace

void AnimationState::init(Armature *armature, AnimationData *animationData, float fadeInTime, int times,
                          unsigned p_layer, const std::string &p_group) {
    _armature = armature;
    _animationData = animationData;
    // Script may re-point an animation's parent, or its armature data's, at any moment: the state
    // keeps the armature data and export it starts with, and the armature holds that export and
    // the one owning the armature data so removing either waits. Data no live export owns plays
    // nothing.
    _armatureData = animationData->parent;
    DragonBonesData *data = _armatureData != nullptr ? _armatureData->parent : nullptr;
    if (_armatureData != nullptr && armature->_retainExportsOf(*_armatureData) != nullptr && BaseObject::isLive(data) &&
        !data->isInPool()) {
        _data = data;
    } else {
        _armatureData = nullptr;
        _data = nullptr;
    }
    name = animationData->name;
    group = p_group;
    layer = p_layer;
    _pose = animationData->frameCount == 0 || !(animationData->duration > 0.0F);
    playTimes = _pose ? 1U : times < 0 ? animationData->playTimes : static_cast<unsigned>(times);
    fadeTotalTime = std::max(finiteOr(fadeInTime, 0.0F), 0.0F);
    _duration = _pose ? kPoseSeconds : std::min(animationData->duration, std::numeric_limits<float>::max());
    _playheadState = kPlaying;
    _fadeState = -1;
    _subFadeState = -1;
    _fadeProgress = 0.0F;
    if (_data == nullptr) {
        return;
    }
    for (Bone *bone : armature->getBones()) {
        const auto *timelines = animationData->getBoneTimelines(bone->getName());
        if (timelines == nullptr) {
            continue;
        }
        // One timeline per kind: the last listed wins, as when each kind had its own member.
        const TimelineData *byKind[4] = {nullptr, nullptr, nullptr, nullptr};
        for (TimelineData *timeline : *timelines) {
            byKind[timeline->type == TimelineType::BoneAll         ? 0
                   : timeline->type == TimelineType::BoneTranslate ? 1
                   : timeline->type == TimelineType::BoneRotate    ? 2
                                                                   : 3] = timeline;
        }
        BoneGroup group{bone, static_cast<uint32_t>(_boneSamplers.size()), 0};
        for (unsigned kind = 0; kind < 4; ++kind) {
            if (byKind[kind] != nullptr) {
                group.kinds = static_cast<uint8_t>(group.kinds | 1U << kind);
                _boneSamplers.emplace_back(*_data, *animationData, *byKind[kind]);
                _boneSpans.push_back(_boneSamplers.back().span());
            }
        }
        _bones.push_back(group);
    }
    for (Slot *slot : armature->getSlots()) {
        const auto *timelines = animationData->getSlotTimelines(slot->getName());
        if (timelines == nullptr) {
            continue;
        }
        SlotGroup group{slot, nullptr, nullptr, {}};
        for (TimelineData *timeline : *timelines) {
            if (timeline->type == TimelineType::SlotDisplay) {
                group.display = timeline;
            } else if (timeline->type == TimelineType::SlotColor) {
                group.color = timeline;
            } else {
                group.deforms.push_back(timeline);
            }
        }
        _slots.push_back(group);
    }
    const auto &constraints = armature->getConstraints();
    for (std::size_t i = 0; i < constraints.size(); ++i) {
        if (const auto *timelines = animationData->getConstraintTimelines(constraints[i].data->name)) {
            _constraints.push_back({i, timelines->front()});
        }
    }
    _zOrderTimeline = animationData->zOrderTimeline;
    updatePlayhead();
}

float AnimationState::frameOf(float seconds) const {
    return seconds * static_cast<float>(_armatureData != nullptr ? _armatureData->frameRate : 0);
}

void AnimationState::updatePlayhead() {
    // Script may set the pass length to anything.
    if (!(_duration > 0.0F)) {
        _currentTime = 0.0F;
        _currentPlayTimes = playTimes > 0 && (_playheadState & kStarted) != 0 ? playTimes : 0;
        return;
    }
    const double total = playTimes > 0 ? static_cast<double>(_duration) * playTimes : std::numeric_limits<double>::infinity();
    if (_time >= total) {
        _time = total;
        _currentPlayTimes = playTimes;
        _currentTime = _duration;
        return;
    }
    const double passes = std::floor(_time / _duration);
    _currentPlayTimes = passes < 4.0e9 ? static_cast<unsigned>(passes) : 4000000000U;
    _currentTime = static_cast<float>(_time - passes * _duration);
}

// Events of one state in the order they happen: its fade's start and end, then its play head's
// start, the frames it crosses and its loop and play ends. A state fading in holds its play head
// until its fade completes; one a new state fades out was stopped where it stood.
void AnimationState::advanceTime(float passedTime, float /*cacheFrameRate*/) {
    if (_animationData == nullptr) {
        return;
    }
    passedTime *= std::max(finiteOr(timeScale, 0.0F), 0.0F);
    if (!(passedTime > 0.0F) || !std::isfinite(passedTime)) {
        passedTime = 0.0F;
    }
    advanceFade(passedTime);
    if ((_playheadState & kPlaying) != 0 && _fadeState >= 0 && !isCompleted()) {
        if ((_playheadState & kStarted) == 0) {
            _playheadState |= kStarted;
            emit(EventObject::START);
        }
        const unsigned previousPasses = _currentPlayTimes;
        _time += _pose && passedTime > 0.0F ? std::max(passedTime, _duration) : passedTime;
        updatePlayhead();
        const float frame = frameOf(_currentTime);
        if (_currentPlayTimes == previousPasses) {
            fireActions(_actionFrame, frame, false);
        } else {
            // The rest of the pass that ended, its end, then the new pass up to the play head.
            fireActions(_actionFrame, frameOf(_duration), false);
            emit(EventObject::LOOP_COMPLETE);
            if (!isCompleted()) {
                fireActions(0.0F, frame, true);
            }
        }
        _actionFrame = frame;
    }
    if (isCompleted() && !_completeFired && (_playheadState & kStarted) != 0) {
        _completeFired = true;
        emit(EventObject::COMPLETE);
        if (autoFadeOutTime >= 0.0F && _fadeState <= 0) {
            fadeOut(autoFadeOutTime, false);
        }
    }
    _looping = playTimes == 0 || _currentPlayTimes + 1 < playTimes;
    blendBones();
}

void AnimationState::advanceFade(float passedTime) {
    if (_subFadeState < 0) {
        _subFadeState = 0;
        emit(_fadeState > 0 ? EventObject::FADE_OUT : EventObject::FADE_IN);
    }
    if (_fadeState == 0) {
        _fadeProgress = 1.0F;
    } else {
        _fadeTime += passedTime;
        const float progress = fadeTotalTime > 0.0F ? std::min(_fadeTime / fadeTotalTime, 1.0F) : 1.0F;
        if (_fadeState < 0) {
            _fadeProgress = progress;
            if (progress >= 1.0F) {
                _fadeState = 0;
                emit(EventObject::FADE_IN_COMPLETE);
            }
        } else {
            _fadeProgress = _fadeOutFrom * (1.0F - progress);
            if (progress >= 1.0F && _subFadeState == 0) {
                _subFadeState = 1;
                emit(EventObject::FADE_OUT_COMPLETE);
            }
        }
    }
    _weightResult = std::max(finiteOr(weight, 0.0F), 0.0F) * _fadeProgress;
}

void AnimationState::fireActions(float fromFrame, float toFrame, bool includeFrom) {
    const TimelineData *timeline = _animationData->actionTimeline;
    if (timeline == nullptr || _data == nullptr || !(toFrame > fromFrame || (includeFrom && toFrame >= fromFrame))) {
        return;
    }
    const TimelineSampler sampler(*_data, *_animationData, *timeline);
    const auto &frames = _data->frameArray;
    for (unsigned i = 0; i < sampler.keyFrameCount(); ++i) {
        const float position = static_cast<float>(sampler.framePosition(i));
        const bool crossed = (position > fromFrame || (includeFrom && position >= fromFrame)) && position <= toFrame;
        const long record = sampler.frameRecord(i, 2);
        if (!crossed || record < 0) {
            continue;
        }
        const auto start = static_cast<std::size_t>(record);
        const auto count = static_cast<std::size_t>(std::max<int>(frames[start + FrameEntry::ActionCount], 0));
        const std::vector<ActionData *> &actions = _armatureData->actions;
        for (std::size_t j = 0; j < count && start + FrameEntry::ActionIndices + j < frames.size(); ++j) {
            const auto index = static_cast<std::size_t>(frames[start + FrameEntry::ActionIndices + j]);
            if (index >= actions.size()) {
                continue;
            }
            const ActionData *action = actions[index];
            if (action->type == ActionType::Play) {
                auto *event = BaseObject::borrowObject<EventObject>();
                event->actionData = action;
                event->armature = _armature;
                event->animationState = this;
                _armature->_bufferAction(event, true);
            } else {
                emit(action->type == ActionType::Sound ? EventObject::SOUND_EVENT : EventObject::FRAME_EVENT, action->name, action);
            }
        }
    }
}

void AnimationState::emit(const char *type, const std::string &eventName, const void *action) {
    IArmatureProxy *proxy = _armature->getProxy();
    bool wanted = proxy != nullptr && proxy->hasDBEventListener(type);
    if (!wanted && type == EventObject::SOUND_EVENT && _armature->_dragonBones != nullptr) {
        IEventDispatcher *manager = _armature->_dragonBones->getEventManager();
        wanted = manager != nullptr && manager->hasDBEventListener(type);
    }
    if (!wanted) {
        return;
    }
    auto *event = BaseObject::borrowObject<EventObject>();
    event->type = type;
    event->name = eventName;
    event->time = _currentTime;
    event->armature = _armature;
    event->animationState = this;
    if (const auto *data = static_cast<const ActionData *>(action)) {
        event->actionData = data;
        event->bone = data->bone != nullptr ? _armature->getBone(data->bone->name) : nullptr;
        event->slot = data->slot != nullptr ? _armature->getSlot(data->slot->name) : nullptr;
    }
    _armature->_bufferEvent(event);
}

void AnimationState::blendBones() {
    const float w = _weightResult;
    if (!(w > 0.0F) || _data == nullptr) {
        return;
    }
    const float frame = frameOf(_currentTime);
    const auto frames = static_cast<float>(_animationData->frameCount);
    // Read once: the bones' flag writes below could otherwise alias them.
    const bool additive = additiveBlending;
    const bool loops = _looping;
    const bool masked = !_boneMask.empty();
    const int stateLayer = static_cast<int>(layer);
    const TimelineSampler *const samplers = _boneSamplers.data();
    KeyFrameSpan *const spans = _boneSpans.data();
    for (const BoneGroup &group : _bones) {
        if (masked && !containsBoneMask(group.bone->getName())) {
            continue;
        }
        Transform value;
        const TimelineSampler *sampler = samplers + group.first;
        KeyFrameSpan *span = spans + group.first;
        if ((group.kinds & kAll) != 0) {
            float all[6] = {0.0F, 0.0F, 0.0F, 0.0F, 1.0F, 1.0F};
            sampleValues(*sampler++, *span++, frame, frames, loops, all);
            value = {all[0], all[1], all[3], all[2], all[4], all[5]};
        }
        if ((group.kinds & kTranslate) != 0) {
            samplePair(*sampler++, *span++, frame, frames, loops, value.x, value.y);
        }
        if ((group.kinds & kRotate) != 0) {
            samplePair(*sampler++, *span++, frame, frames, loops, value.rotation, value.skew);
        }
        if ((group.kinds & kScale) != 0) {
            samplePair(*sampler, *span, frame, frames, loops, value.scaleX, value.scaleY);
        }
        value.rotation = Transform::normalizeRadian(value.rotation);
        value.skew = Transform::normalizeRadian(value.skew);
        BlendState &blend = group.bone->_blendState;
        // An additive state (blended after the others) adds its weighted values on top and takes
        // no share of the weight.
        int result = BlendState::Add;
        if (additive) {
            if (!blend.dirty) {
                blend.dirty = true;
                blend.leftWeight = 0.0F;
                result = BlendState::First;
            }
        } else {
            result = blend.update(w, stateLayer);
        }
        if (result == BlendState::Skip) {
            continue;
        }
        const float bw = additive ? w : blend.blendWeight;
        Transform &pose = group.bone->animationPose;
        if (result == BlendState::First) {
            pose.x = pose.y = pose.rotation = pose.skew = 0.0F;
            pose.scaleX = pose.scaleY = 1.0F;
        }
        pose.x += value.x * bw;
        pose.y += value.y * bw;
        pose.rotation += value.rotation * bw;
        pose.skew += value.skew * bw;
        pose.scaleX += (value.scaleX - 1.0F) * bw;
        pose.scaleY += (value.scaleY - 1.0F) * bw;
        group.bone->_transformDirty = true;
    }
}

void AnimationState::applySlots() {
    if (!displayControl || _fadeState > 0 || _data == nullptr || _animationData == nullptr) {
        return;
    }
    const float frame = frameOf(_currentTime);
    const auto frames = static_cast<float>(_animationData->frameCount);
    const bool loops = _looping;
    const auto &colors = _data->colors();
    for (SlotGroup &group : _slots) {
        Slot &slot = *group.slot;
        KeyFramePosition at;
        // A slot with a display controller takes its display only from the state (or group) it names.
        const bool controls = slot.displayController.empty() || slot.displayController == name || slot.displayController == this->group;
        if (group.display != nullptr && controls) {
            const TimelineSampler sampler(*_data, *_animationData, *group.display);
            if (sampler.locate(sampler.localFrame(frame, frames), at, loops)) {
                slot._setDisplayIndex(sampler.frameEntry(at.index, FrameEntry::DisplayIndex, slot._displayIndex));
            }
        }
        if (group.color != nullptr) {
            const TimelineSampler sampler(*_data, *_animationData, *group.color);
            if (sampler.locate(sampler.localFrame(frame, frames), at, loops)) {
                // Colour offsets are unsigned 16-bit entries.
                const int from = static_cast<uint16_t>(sampler.intValue(at.index, 0, -1));
                const int to = static_cast<uint16_t>(sampler.intValue(at.next, 0, -1));
                if (static_cast<std::size_t>(std::max(from, to)) + 8 <= colors.size()) {
                    float mixed[8];
                    for (int k = 0; k < 8; ++k) {
                        const float a = colors[static_cast<std::size_t>(from + k)], b = colors[static_cast<std::size_t>(to + k)];
                        mixed[k] = a + (b - a) * at.progress;
                    }
                    slot._setColor({mixed[0] / 100.0F, mixed[1] / 100.0F, mixed[2] / 100.0F, mixed[3] / 100.0F,
                                    static_cast<int>(std::lround(mixed[4])), static_cast<int>(std::lround(mixed[5])),
                                    static_cast<int>(std::lround(mixed[6])), static_cast<int>(std::lround(mixed[7]))});
                }
            }
        }
        for (TimelineData *timeline : group.deforms) {
            applyDeform(slot, *timeline, frame, frames, loops);
        }
    }
    auto &constraints = _armature->getConstraints();
    for (const ConstraintGroup &group : _constraints) {
        const TimelineSampler sampler(*_data, *_animationData, *group.timeline);
        KeyFramePosition at;
        // The current key frame's bend and weight as they are, the weight not tweened; a key frame
        // that does not tween leaves what the constraint has.
        if (group.constraint < constraints.size() && sampler.locate(sampler.localFrame(frame, frames), at, loops) &&
            sampler.tweens(at.index, loops)) {
            IKConstraint &constraint = constraints[group.constraint];
            constraint.bendPositive = sampler.intValue(at.index, 0, 1) != 0;
            constraint.weight = std::clamp(static_cast<float>(sampler.intValue(at.index, 1, 100)) / 100.0F, 0.0F, 1.0F);
        }
    }
    applyZOrder(frame, loops);
}

// The keyed floats tween from key frame to key frame; the mesh's other floats take the record's
// unkeyed deltas.
void AnimationState::applyDeform(Slot &slot, const TimelineData &timeline, float frame, float frames, bool loops) {
    DeformVertices *deform = slot._deformVertices;
    const TimelineSampler sampler(*_data, *_animationData, timeline);
    const auto &ints = _data->frameIntArray;
    const auto &floats = _data->frameFloatArray;
    const std::size_t record = _animationData->frameIntOffset + sampler.headEntry(TimelineEntry::FrameValueCount);
    KeyFramePosition at;
    if (deform == nullptr || deform->verticesData == nullptr || deform->verticesData->data != _data ||
        record + DeformEntry::Entries > ints.size() ||
        deform->verticesData->offset != static_cast<uint16_t>(ints[record + DeformEntry::MeshOffset]) ||
        !sampler.locate(sampler.localFrame(frame, frames), at, loops)) {
        return;
    }
    const auto entry = [&](int k) { return ints[record + static_cast<std::size_t>(k)]; };
    const auto count = static_cast<std::size_t>(std::max<int>(entry(DeformEntry::Count), 0));
    const auto valueCount = static_cast<std::size_t>(std::max<int>(entry(DeformEntry::ValueCount), 0));
    const auto valueOffset = static_cast<std::size_t>(std::max<int>(entry(DeformEntry::ValueOffset), 0));
    const std::size_t keyed = _animationData->frameFloatOffset + sampler.headEntry(TimelineEntry::FrameValueOffset);
    const std::size_t unkeyed = _animationData->frameFloatOffset + static_cast<uint16_t>(entry(DeformEntry::FloatOffset));
    const std::size_t from = keyed + at.index * valueCount, to = keyed + at.next * valueCount;
    if (count != deform->vertices.size() || valueOffset + valueCount > count || from + valueCount > floats.size() ||
        to + valueCount > floats.size() || unkeyed + (count - valueCount) > floats.size()) {
        return;
    }
    for (std::size_t k = 0; k < count; ++k) {
        if (k < valueOffset) {
            deform->vertices[k] = floats[unkeyed + k];
        } else if (k < valueOffset + valueCount) {
            const std::size_t i = k - valueOffset;
            deform->vertices[k] = floats[from + i] + (floats[to + i] - floats[from + i]) * at.progress;
        } else {
            deform->vertices[k] = floats[unkeyed + k - valueCount];
        }
    }
    deform->verticesDirty = true;
}

// A z-order frame lists per place in draw order the setup index of the slot drawn there; an
// empty one is the setup order.
void AnimationState::applyZOrder(float frame, bool loops) {
    if (_zOrderTimeline == nullptr) {
        return;
    }
    const TimelineSampler sampler(*_data, *_animationData, *_zOrderTimeline);
    KeyFramePosition at;
    if (!sampler.locate(frame, at, loops)) {
        return;
    }
    const auto &setup = _armatureData->sortedSlots;
    const int count = sampler.frameEntry(at.index, FrameEntry::ZOrderCount, -1);
    if (count == 0) {
        for (std::size_t i = 0; i < setup.size(); ++i) {
            if (Slot *slot = _armature->getSlot(setup[i]->name)) {
                slot->_setZorder(static_cast<int>(i));
            }
        }
        return;
    }
    if (count != static_cast<int>(setup.size()) ||
        sampler.frameRecord(at.index, FrameEntry::ZOrderPlaces + static_cast<std::size_t>(count)) < 0) {
        return;
    }
    for (int place = 0; place < count; ++place) {
        const int index = sampler.frameEntry(at.index, FrameEntry::ZOrderPlaces + static_cast<unsigned>(place), -1);
        if (Slot *slot = index >= 0 && index < count ? _armature->getSlot(setup[static_cast<std::size_t>(index)]->name) : nullptr) {
            slot->_setZorder(place);
        }
    }
}

void AnimationState::play() { _playheadState |= kPlaying; }

void AnimationState::stop() { _playheadState &= ~kPlaying; }

void AnimationState::fadeOut(float fadeOutTime, bool pausePlayhead) {
    fadeOutTime = std::max(finiteOr(fadeOutTime, 0.0F), 0.0F);
    if (pausePlayhead) {
        stop();
    }
    if (_fadeState > 0 && fadeOutTime >= fadeTotalTime - _fadeTime) {
        return; // already fading out at least as fast
    }
    _fadeOutFrom = _fadeState > 0 || _fadeProgress > 0.0F ? _fadeProgress : 0.0F;
    _fadeState = 1;
    _subFadeState = -1;
    fadeTotalTime = fadeOutTime;
    _fadeTime = 0.0F;
}

bool AnimationState::containsBoneMask(const std::string &boneName) const {
    return _boneMask.empty() || std::find(_boneMask.begin(), _boneMask.end(), boneName) != _boneMask.end();
}

void AnimationState::addBoneMask(const std::string &boneName, bool recursive) {
    const Bone *root = _armature != nullptr ? _armature->getBone(boneName) : nullptr;
    if (root == nullptr) {
        return;
    }
    for (const Bone *bone : _armature->getBones()) {
        if ((bone == root || (recursive && root->contains(bone))) &&
            std::find(_boneMask.begin(), _boneMask.end(), bone->getName()) == _boneMask.end()) {
            _boneMask.push_back(bone->getName());
        }
    }
}

void AnimationState::removeBoneMask(const std::string &boneName, bool recursive) {
    const Bone *root = _armature != nullptr ? _armature->getBone(boneName) : nullptr;
    _boneMask.erase(std::remove_if(_boneMask.begin(), _boneMask.end(),
                                   [&](const std::string &masked) {
                                       if (masked == boneName) {
                                           return true;
                                       }
                                       const Bone *bone = recursive && root != nullptr ? _armature->getBone(masked) : nullptr;
                                       return bone != nullptr && root->contains(bone);
                                   }),
                    _boneMask.end());
}

void AnimationState::removeAllBoneMask() { _boneMask.clear(); }

bool AnimationState::isPlaying() const { return (_playheadState & kPlaying) != 0 && !isCompleted(); }

bool AnimationState::isCompleted() const {
    if (playTimes == 0) {
        return false;
    }
    if (!(_duration > 0.0F)) {
        return (_playheadState & kStarted) != 0;
    }
    return _time >= static_cast<double>(_duration) * playTimes;
}

void AnimationState::setCurrentTime(float value) {
    value = std::clamp(finiteOr(value, 0.0F), 0.0F, _duration);
    const unsigned passes = playTimes > 0 ? std::min(_currentPlayTimes, playTimes - 1) : _currentPlayTimes;
    seek(static_cast<double>(passes) * _duration + value);
}

void AnimationState::seek(double totalTime) {
    _time = std::isfinite(totalTime) && !_pose ? std::max(totalTime, 0.0) : 0.0;
    updatePlayhead();
    _actionFrame = frameOf(_currentTime);
    _completeFired = false;
}

void AnimationState::drivenSlots(std::unordered_set<const Slot *> &display, std::unordered_set<const Slot *> &color) const {
    for (const SlotGroup &group : _slots) {
        if (group.display != nullptr) {
            display.insert(group.slot);
        }
        if (group.color != nullptr) {
            color.insert(group.slot);
        }
    }
}

void AnimationState::_onClear() {
    _bones.clear();
    _boneSamplers.clear();
    _boneSpans.clear();
    _slots.clear();
    _constraints.clear();
    _boneMask.clear();
    actionEnabled = true;
    additiveBlending = false;
    displayControl = true;
    resetToPose = true;
    playTimes = 1;
    layer = 0;
    timeScale = 1.0F;
    weight = 1.0F;
    autoFadeOutTime = -1.0F;
    fadeTotalTime = 0.0F;
    name.clear();
    group.clear();
    _playheadState = 0;
    _fadeState = -1;
    _subFadeState = -1;
    _position = 0.0F;
    _duration = 0.0F;
    _fadeProgress = 0.0F;
    _weightResult = 0.0F;
    _slotsReset = false;
    _animationData = nullptr;
    _armature = nullptr;
    _data = nullptr;
    _armatureData = nullptr;
    _time = 0.0;
    _currentTime = 0.0F;
    _currentPlayTimes = 0;
    _fadeTime = 0.0F;
    _fadeOutFrom = 1.0F;
    _actionFrame = -1.0F;
    _completeFired = false;
    _looping = false;
    _pose = false;
    _zOrderTimeline = nullptr;
}

} // namespace dragonBones
