#include "spine/AnimationState.h"

#include <cfloat>
#include <cmath>

#include "base/Log.h"
#include "spine/AnimationStateData.h"
#include "spine/Bone.h"
#include "spine/BoneData.h"
#include "spine/BoneTimelines.h"
#include "spine/DrawOrderTimeline.h"
#include "spine/Event.h"
#include "spine/EventTimeline.h"
#include "spine/Extension.h"
#include "spine/MathUtil.h"
#include "spine/Skeleton.h"
#include "spine/SkeletonData.h"
#include "spine/Slot.h"
#include "spine/SlotData.h"
#include "spine/SlotTimelines.h"

namespace spine {

namespace {

// How a timeline of a playing entry mixes, decided when the tracks change:
// Subsequent: another entry below already keys the property, so this one blends as its track says.
// First: the first to key the property, so it mixes from the setup pose.
// HoldSubsequent, HoldFirst: the entry mixing in keys the property too (or holds the previous
// entry), so this one stays at full strength until that mix is done, instead of dipping.
// HoldMix: as HoldFirst, fading out as a later entry (one that does not key it) mixes in.
enum TimelineMode { Subsequent = 0, First, HoldSubsequent, HoldFirst, HoldMix };

// Slot attachment states, relative to the state's counter for the current apply.
constexpr int Setup = 1, Current = 2;

// Longest chain of entries mixing out at once: older ones end early beyond this.
constexpr size_t MaxMixingDepth = 64;

// Deltas from script are not trusted: NaN and negative count as nothing, and huge ones are
// capped so track times stay finite.
constexpr float MaxDelta = 1e7f;
float sanitizeDelta(float delta) {
    if (!(delta > 0)) {
        return 0;
    }
    return delta > MaxDelta ? MaxDelta : delta;
}

} // namespace

AnimationState::AnimationState(AnimationStateData *data) : _data(data), _queue(*this) {
    Vector<Timeline *> none;
    _emptyAnimation = new (__FILE__, __LINE__) Animation(String("<empty>"), none, 0);
}

AnimationState::~AnimationState() {
    if (_drainAlive != nullptr) {
        *_drainAlive = false;
    }
    for (size_t i = 0; i < _entries.size(); ++i) {
        delete _entries[i];
    }
    delete _emptyAnimation;
}

void AnimationState::update(float delta) {
    delta = sanitizeDelta(delta * _timeScale);
    for (size_t i = 0; i < _tracks.size(); ++i) {
        TrackEntry *current = _tracks[i];
        if (current == nullptr) {
            continue;
        }
        current->_animationLast = current->_nextAnimationLast;
        current->_trackLast = current->_nextTrackLast;
        float currentDelta = sanitizeDelta(delta * current->_timeScale);
        if (current->_delay > 0) {
            current->_delay -= currentDelta;
            if (current->_delay > 0) {
                continue;
            }
            currentDelta = -current->_delay;
            current->_delay = 0;
        }
        TrackEntry *next = current->_next;
        if (next != nullptr) {
            // Once the next entry's delay has passed, it takes over, keeping the time left over.
            const float nextTime = current->_trackLast - next->_delay;
            if (nextTime >= 0) {
                next->_delay = 0;
                next->_trackTime += current->_timeScale == 0
                                        ? 0
                                        : sanitizeDelta((nextTime / current->_timeScale + delta) * next->_timeScale);
                current->_trackTime += currentDelta;
                setCurrent(i, next, true);
                while (next->_mixingFrom != nullptr) {
                    next->_mixTime += delta;
                    next = next->_mixingFrom;
                }
                continue;
            }
        } else if (current->_trackLast >= current->_trackEnd && current->_mixingFrom == nullptr) {
            // Past its end with nothing queued and nothing mixing out: the track empties.
            _tracks[i] = nullptr;
            _queue.end(current);
            disposeNext(current);
            continue;
        }
        if (current->_mixingFrom != nullptr && updateMixingFrom(current, delta)) {
            // Every entry mixing out has finished.
            TrackEntry *from = current->_mixingFrom;
            current->_mixingFrom = nullptr;
            if (from != nullptr) {
                from->_mixingTo = nullptr;
            }
            for (; from != nullptr; from = from->_mixingFrom) {
                _queue.end(from);
            }
        }
        current->_trackTime += currentDelta;
    }
    _queue.drain();
}

bool AnimationState::updateMixingFrom(TrackEntry *to, float delta) {
    TrackEntry *from = to->_mixingFrom;
    if (from == nullptr) {
        return true;
    }
    const bool finished = updateMixingFrom(from, delta);
    from->_animationLast = from->_nextAnimationLast;
    from->_trackLast = from->_nextTrackLast;
    // The entry mixing out must have been applied at least once; unless the mix is a single
    // frame, it must also have reached zero weight.
    if (to->_mixTime > 0 && to->_mixTime >= to->_mixDuration) {
        if (from->_totalAlpha == 0 || to->_mixDuration == 0) {
            to->_mixingFrom = from->_mixingFrom;
            if (from->_mixingFrom != nullptr) {
                from->_mixingFrom->_mixingTo = to;
            }
            to->_interruptAlpha = from->_interruptAlpha;
            _queue.end(from);
        }
        return finished;
    }
    from->_trackTime += sanitizeDelta(delta * from->_timeScale);
    to->_mixTime += delta;
    return false;
}

bool AnimationState::apply(Skeleton &skeleton) {
    if (_animationsChanged) {
        animationsChanged();
    }
    bool applied = false;
    for (size_t i = 0; i < _tracks.size(); ++i) {
        TrackEntry *current = _tracks[i];
        if (current == nullptr || current->_delay > 0) {
            continue;
        }
        applied = true;
        // Track 0 has nothing below it to blend with.
        const MixBlend blend = i == 0 ? MixBlend_First : current->_mixBlend;
        float mix = current->_alpha;
        if (current->_mixingFrom != nullptr) {
            mix *= applyMixingFrom(current, skeleton, blend);
        } else if (current->_trackTime >= current->_trackEnd && current->_next == nullptr) {
            mix = 0;
        }
        const float animationLast = current->_animationLast, animationTime = current->getAnimationTime();
        Vector<Timeline *> &timelines = current->_animation->getTimelines();
        const size_t timelineCount = timelines.size();
        if ((i == 0 && mix == 1) || blend == MixBlend_Add) {
            for (size_t ii = 0; ii < timelineCount; ++ii) {
                Timeline *timeline = timelines[ii];
                if (timeline->getRTTI().isExactly(AttachmentTimeline::rtti)) {
                    applyAttachmentTimeline(*static_cast<AttachmentTimeline *>(timeline), skeleton, animationTime,
                                            blend, true);
                } else {
                    timeline->apply(skeleton, animationLast, animationTime, &_events, mix, blend, MixDirection_In);
                }
            }
        } else {
            Vector<int> &timelineMode = current->_timelineMode;
            const bool firstFrame = current->_timelinesRotation.size() != timelineCount * 2;
            if (firstFrame) {
                current->_timelinesRotation.clear();
                current->_timelinesRotation.setSize(timelineCount * 2, 0);
            }
            for (size_t ii = 0; ii < timelineCount; ++ii) {
                Timeline *timeline = timelines[ii];
                const MixBlend timelineBlend =
                    ii < timelineMode.size() && timelineMode[ii] == Subsequent ? blend : MixBlend_Setup;
                if (timeline->getRTTI().isExactly(RotateTimeline::rtti)) {
                    applyRotateTimeline(*static_cast<RotateTimeline *>(timeline), skeleton, animationTime, mix,
                                        timelineBlend, current->_timelinesRotation, ii << 1, firstFrame);
                } else if (timeline->getRTTI().isExactly(AttachmentTimeline::rtti)) {
                    applyAttachmentTimeline(*static_cast<AttachmentTimeline *>(timeline), skeleton, animationTime,
                                            blend, true);
                } else {
                    timeline->apply(skeleton, animationLast, animationTime, &_events, mix, timelineBlend,
                                    MixDirection_In);
                }
            }
        }
        queueEvents(current, animationTime);
        _events.clear();
        current->_nextAnimationLast = animationTime;
        current->_nextTrackLast = current->_trackTime;
    }

    // Slots whose attachment an entry mixing out set, so later timelines saw its deform, but
    // that nothing keyed afterwards, go back to the setup attachment.
    const int setupState = _unkeyedState + Setup;
    Vector<Slot *> &slots = skeleton.getSlots();
    for (size_t i = 0; i < slots.size(); ++i) {
        Slot *slot = slots[i];
        if (slot->getAttachmentState() == setupState) {
            const String &name = slot->getData().getAttachmentName();
            slot->setAttachment(name.isNull() ? nullptr : skeleton.getAttachment(slot->getData().getIndex(), name));
        }
    }
    // Moving on by two each apply spares resetting every slot's state.
    _unkeyedState += 2;
    _queue.drain();
    return applied;
}

bool AnimationState::applyPose(Skeleton &skeleton) {
    // What an apply records on the entries it applies, for the next update and apply.
    struct Applied {
        TrackEntry *entry;
        float animationLast, trackLast, totalAlpha;
        Vector<float> timelinesRotation;
    };
    Vector<Applied> applied;
    for (size_t i = 0; i < _tracks.size(); ++i) {
        for (TrackEntry *entry = _tracks[i]; entry != nullptr; entry = entry->_mixingFrom) {
            applied.add({entry, entry->_nextAnimationLast, entry->_nextTrackLast, entry->_totalAlpha,
                         entry->_timelinesRotation});
        }
    }
    const bool oldDrainDisabled = _queue._drainDisabled;
    _queue._drainDisabled = true;
    const size_t queued = _queue._entries.size();
    const bool posed = apply(skeleton);
    _queue._entries.setSize(queued, EventQueueEntry(EventType_Start, nullptr));
    _queue._drainDisabled = oldDrainDisabled;
    for (size_t i = 0; i < applied.size(); ++i) {
        TrackEntry &entry = *applied[i].entry;
        entry._nextAnimationLast = applied[i].animationLast;
        entry._nextTrackLast = applied[i].trackLast;
        entry._totalAlpha = applied[i].totalAlpha;
        entry._timelinesRotation = applied[i].timelinesRotation;
    }
    return posed;
}

float AnimationState::applyMixingFrom(TrackEntry *to, Skeleton &skeleton, MixBlend blend) {
    TrackEntry *from = to->_mixingFrom;
    if (from->_mixingFrom != nullptr) {
        applyMixingFrom(from, skeleton, blend);
    }
    float mix;
    if (to->_mixDuration == 0) {
        // A single-frame mix that undoes what the entry mixing out set.
        mix = 1;
        if (blend == MixBlend_First) {
            blend = MixBlend_Setup;
        }
    } else {
        mix = to->_mixTime / to->_mixDuration;
        if (mix > 1) {
            mix = 1;
        }
        if (blend != MixBlend_First) {
            blend = from->_mixBlend;
        }
    }
    Vector<Event *> *events = mix < from->_eventThreshold ? &_events : nullptr;
    const bool attachments = mix < from->_attachmentThreshold, drawOrder = mix < from->_drawOrderThreshold;
    const float animationLast = from->_animationLast, animationTime = from->getAnimationTime();
    Vector<Timeline *> &timelines = from->_animation->getTimelines();
    const size_t timelineCount = timelines.size();
    const float alphaHold = from->_alpha * to->_interruptAlpha, alphaMix = alphaHold * (1 - mix);
    if (blend == MixBlend_Add) {
        for (size_t i = 0; i < timelineCount; ++i) {
            timelines[i]->apply(skeleton, animationLast, animationTime, events, alphaMix, blend, MixDirection_Out);
        }
    } else {
        Vector<int> &timelineMode = from->_timelineMode;
        Vector<TrackEntry *> &timelineHoldMix = from->_timelineHoldMix;
        const bool firstFrame = from->_timelinesRotation.size() != timelineCount * 2;
        if (firstFrame) {
            from->_timelinesRotation.clear();
            from->_timelinesRotation.setSize(timelineCount * 2, 0);
        }
        from->_totalAlpha = 0;
        for (size_t i = 0; i < timelineCount; ++i) {
            Timeline *timeline = timelines[i];
            MixDirection direction = MixDirection_Out;
            MixBlend timelineBlend;
            float alpha;
            switch (i < timelineMode.size() ? timelineMode[i] : First) {
            case Subsequent:
                if (!drawOrder && timeline->getRTTI().isExactly(DrawOrderTimeline::rtti)) {
                    continue;
                }
                timelineBlend = blend;
                alpha = alphaMix;
                break;
            case First:
                timelineBlend = MixBlend_Setup;
                alpha = alphaMix;
                break;
            case HoldSubsequent:
                timelineBlend = blend;
                alpha = alphaHold;
                break;
            case HoldFirst:
                timelineBlend = MixBlend_Setup;
                alpha = alphaHold;
                break;
            default: {
                timelineBlend = MixBlend_Setup;
                TrackEntry *holdMix = i < timelineHoldMix.size() ? timelineHoldMix[i] : nullptr;
                alpha = holdMix == nullptr
                            ? alphaHold
                            : alphaHold * MathUtil::max(0.0f, 1 - holdMix->_mixTime / holdMix->_mixDuration);
                break;
            }
            }
            from->_totalAlpha += alpha;
            if (timeline->getRTTI().isExactly(RotateTimeline::rtti)) {
                applyRotateTimeline(*static_cast<RotateTimeline *>(timeline), skeleton, animationTime, alpha,
                                    timelineBlend, from->_timelinesRotation, i << 1, firstFrame);
            } else if (timeline->getRTTI().isExactly(AttachmentTimeline::rtti)) {
                applyAttachmentTimeline(*static_cast<AttachmentTimeline *>(timeline), skeleton, animationTime,
                                        timelineBlend, attachments);
            } else {
                if (drawOrder && timelineBlend == MixBlend_Setup &&
                    timeline->getRTTI().isExactly(DrawOrderTimeline::rtti)) {
                    direction = MixDirection_In;
                }
                timeline->apply(skeleton, animationLast, animationTime, events, alpha, timelineBlend, direction);
            }
        }
    }
    if (to->_mixDuration > 0) {
        queueEvents(from, animationTime);
    }
    _events.clear();
    from->_nextAnimationLast = animationTime;
    from->_nextTrackLast = from->_trackTime;
    return mix;
}

void AnimationState::applyAttachmentTimeline(AttachmentTimeline &timeline, Skeleton &skeleton, float time,
                                             MixBlend blend, bool attachments) {
    if (timeline.getSlotIndex() >= skeleton.getSlots().size()) {
        return;
    }
    Slot *slot = skeleton.getSlots()[timeline.getSlotIndex()];
    if (!slot->getBone().isActive()) {
        return;
    }
    const int frame = timeline.frameAt(time);
    if (frame < 0) {
        if (blend == MixBlend_Setup || blend == MixBlend_First) {
            setAttachment(skeleton, *slot, slot->getData().getAttachmentName(), attachments);
        }
    } else {
        setAttachment(skeleton, *slot, timeline.getAttachmentNames()[static_cast<size_t>(frame)], attachments);
    }
    // Not set here (before the first key, or below the threshold): the setup attachment comes
    // back at the end of the apply unless something else keys the slot.
    if (slot->getAttachmentState() <= _unkeyedState) {
        slot->setAttachmentState(_unkeyedState + Setup);
    }
}

void AnimationState::setAttachment(Skeleton &skeleton, Slot &slot, const String &name, bool attachments) {
    slot.setAttachment(name.isNull() ? nullptr : skeleton.getAttachment(slot.getData().getIndex(), name));
    if (attachments) {
        slot.setAttachmentState(_unkeyedState + Current);
    }
}

void AnimationState::applyRotateTimeline(RotateTimeline &timeline, Skeleton &skeleton, float time, float alpha,
                                         MixBlend blend, Vector<float> &timelinesRotation, size_t i,
                                         bool firstFrame) {
    if (firstFrame) {
        timelinesRotation[i] = 0;
    }
    if (alpha == 1) {
        timeline.apply(skeleton, 0, time, nullptr, 1, blend, MixDirection_In);
        return;
    }
    const int boneIndex = timeline.getBoneIndex();
    if (boneIndex < 0 || static_cast<size_t>(boneIndex) >= skeleton.getBones().size()) {
        return;
    }
    Bone *bone = skeleton.getBones()[static_cast<size_t>(boneIndex)];
    if (!bone->isActive() || timeline.getFrames().size() == 0) {
        return;
    }
    const float setup = bone->getData().getRotation();
    float r1, r2, keyed;
    if (!timeline.rotationAt(time, keyed)) {
        if (blend == MixBlend_Setup) {
            bone->rotation = setup;
        }
        if (blend != MixBlend_First) {
            return;
        }
        r1 = bone->rotation;
        r2 = setup;
    } else {
        r1 = blend == MixBlend_Setup ? setup : bone->rotation;
        const bool last = Animation::onLastKey(timeline.getFrames(), time, RotateTimeline::Entries);
        r2 = last ? setup + keyed : wrapDegrees(keyed + setup);
    }
    // Mixes along the shortest way on the first frame, then keeps that direction (counting
    // whole turns) so a mix never flips when the difference passes 180 degrees.
    float total;
    const float diff = wrapDegrees(r2 - r1);
    if (diff == 0) {
        total = timelinesRotation[i];
    } else {
        float lastTotal, lastDiff;
        if (firstFrame) {
            lastTotal = 0;
            lastDiff = diff;
        } else {
            lastTotal = timelinesRotation[i];
            lastDiff = timelinesRotation[i + 1];
        }
        const bool current = diff > 0;
        bool dir = lastTotal >= 0;
        // Crossing 0 (not 180) changes direction; after a whole turn it is a loop.
        if (MathUtil::sign(lastDiff) != MathUtil::sign(diff) && MathUtil::abs(lastDiff) <= 90) {
            if (MathUtil::abs(lastTotal) > 180) {
                lastTotal += 360 * MathUtil::sign(lastTotal);
            }
            dir = current;
        }
        total = diff + lastTotal - std::fmod(lastTotal, 360.0f);
        if (dir != current) {
            total += 360 * MathUtil::sign(lastTotal);
        }
        timelinesRotation[i] = total;
    }
    timelinesRotation[i + 1] = diff;
    r1 += total * alpha;
    bone->rotation = wrapDegrees(r1);
}

void AnimationState::queueEvents(TrackEntry *entry, float animationTime) {
    const float animationStart = entry->_animationStart, animationEnd = entry->_animationEnd;
    const float duration = animationEnd - animationStart;
    const float trackLastWrapped = std::fmod(entry->_trackLast, duration);
    // Events before the loop's end (or the animation's), then complete, then those after.
    size_t i = 0;
    const size_t n = _events.size();
    for (; i < n; ++i) {
        Event *event = _events[i];
        if (event->getTime() < trackLastWrapped) {
            break;
        }
        if (event->getTime() > animationEnd) {
            continue;
        }
        _queue.event(entry, event);
    }
    bool complete;
    if (entry->_loop) {
        complete = duration == 0 || trackLastWrapped > std::fmod(entry->_trackTime, duration);
    } else {
        complete = animationTime >= animationEnd && entry->_animationLast < animationEnd;
    }
    if (complete) {
        _queue.complete(entry);
    }
    for (; i < n; ++i) {
        Event *event = _events[i];
        if (event->getTime() < animationStart) {
            continue;
        }
        _queue.event(entry, event);
    }
}

void AnimationState::clearTracks() {
    const bool oldDrainDisabled = _queue._drainDisabled;
    _queue._drainDisabled = true;
    for (size_t i = 0; i < _tracks.size(); ++i) {
        clearTrack(i);
    }
    _tracks.clear();
    _queue._drainDisabled = oldDrainDisabled;
    _queue.drain();
}

void AnimationState::clearTrack(size_t trackIndex) {
    if (trackIndex >= _tracks.size()) {
        return;
    }
    TrackEntry *current = _tracks[trackIndex];
    if (current == nullptr) {
        return;
    }
    _queue.end(current);
    disposeNext(current);
    TrackEntry *entry = current;
    while (true) {
        TrackEntry *from = entry->_mixingFrom;
        if (from == nullptr) {
            break;
        }
        _queue.end(from);
        entry->_mixingFrom = nullptr;
        entry->_mixingTo = nullptr;
        entry = from;
    }
    _tracks[trackIndex] = nullptr;
    _queue.drain();
}

void AnimationState::setCurrent(size_t index, TrackEntry *current, bool interrupt) {
    TrackEntry *from = expandToIndex(index);
    _tracks[index] = current;
    if (from != nullptr) {
        if (interrupt) {
            _queue.interrupt(from);
        }
        current->_mixingFrom = from;
        from->_mixingTo = current;
        current->_mixTime = 0;
        // Keeps how far the interrupted mix had come.
        if (from->_mixingFrom != nullptr && from->_mixDuration > 0) {
            current->_interruptAlpha *= MathUtil::min(1.0f, from->_mixTime / from->_mixDuration);
        }
        // Rotation directions restart for mixing out, in case the entry was mixing in.
        from->_timelinesRotation.clear();
        // Entries set faster than they finish mixing would chain without end: the oldest end.
        TrackEntry *kept = current;
        for (size_t depth = 0; kept != nullptr && depth < MaxMixingDepth; ++depth) {
            kept = kept->_mixingFrom;
        }
        if (kept != nullptr) {
            for (TrackEntry *old = kept->_mixingFrom; old != nullptr; old = old->_mixingFrom) {
                _queue.end(old);
            }
            if (kept->_mixingFrom != nullptr) {
                kept->_mixingFrom->_mixingTo = nullptr;
            }
            kept->_mixingFrom = nullptr;
        }
    }
    _queue.start(current);
}

Animation *AnimationState::findAnimation(const String &name) {
    SkeletonData *skeletonData = _data != nullptr ? _data->getSkeletonData() : nullptr;
    Animation *animation = skeletonData != nullptr ? skeletonData->findAnimation(name) : nullptr;
    if (animation == nullptr) {
        OX_LOGE("spine: no animation %s", name.isNull() ? "(null)" : name.buffer());
    }
    return animation;
}

TrackEntry *AnimationState::setAnimation(size_t trackIndex, const String &animationName, bool loop) {
    Animation *animation = findAnimation(animationName);
    return animation != nullptr ? setAnimation(trackIndex, animation, loop) : nullptr;
}

TrackEntry *AnimationState::setAnimation(size_t trackIndex, Animation *animation, bool loop) {
    OX_FAIL_IF(animation == nullptr || trackIndex >= MaxTracks, nullptr,
               "spine: setAnimation refused (%s)", animation == nullptr ? "no animation" : "track index");
    bool interrupt = true;
    TrackEntry *current = expandToIndex(trackIndex);
    if (current != nullptr) {
        if (current->_nextTrackLast == -1) {
            // Never applied: replaced outright instead of mixed from.
            _tracks[trackIndex] = current->_mixingFrom;
            _queue.interrupt(current);
            _queue.end(current);
            disposeNext(current);
            current = current->_mixingFrom;
            interrupt = false;
        } else {
            disposeNext(current);
        }
    }
    TrackEntry *entry = newEntry(trackIndex, animation, loop, current);
    setCurrent(trackIndex, entry, interrupt);
    _queue.drain();
    return entry;
}

TrackEntry *AnimationState::addAnimation(size_t trackIndex, const String &animationName, bool loop, float delay) {
    Animation *animation = findAnimation(animationName);
    return animation != nullptr ? addAnimation(trackIndex, animation, loop, delay) : nullptr;
}

TrackEntry *AnimationState::addAnimation(size_t trackIndex, Animation *animation, bool loop, float delay) {
    OX_FAIL_IF(animation == nullptr || trackIndex >= MaxTracks, nullptr,
               "spine: addAnimation refused (%s)", animation == nullptr ? "no animation" : "track index");
    if (std::isnan(delay)) {
        delay = 0;
    }
    TrackEntry *last = expandToIndex(trackIndex);
    if (last != nullptr) {
        while (last->_next != nullptr) {
            last = last->_next;
        }
    }
    TrackEntry *entry = newEntry(trackIndex, animation, loop, last);
    if (last == nullptr) {
        setCurrent(trackIndex, entry, true);
        // The listeners hear of it with the delay set: one of them may end this state.
        entry->_delay = delay;
        _queue.drain();
        return entry;
    } else {
        last->_next = entry;
        if (delay <= 0) {
            // Relative to the end of the entry before it (its current loop when looping).
            const float duration = last->_animationEnd - last->_animationStart;
            if (duration != 0) {
                if (last->_loop) {
                    delay += duration * (1 + std::trunc(last->_trackTime / duration));
                } else {
                    delay += MathUtil::max(duration, last->_trackTime);
                }
                delay -= _data->getMix(last->_animation, animation);
            } else {
                delay = last->_trackTime;
            }
        }
    }
    entry->_delay = delay;
    return entry;
}

TrackEntry *AnimationState::setEmptyAnimation(size_t trackIndex, float mixDuration) {
    // Listeners hear of the entry once its mix is set (and may end this state).
    const bool oldDrainDisabled = _queue._drainDisabled;
    _queue._drainDisabled = true;
    TrackEntry *entry = setAnimation(trackIndex, _emptyAnimation, false);
    if (entry != nullptr) {
        entry->_mixDuration = mixDuration;
        entry->_trackEnd = mixDuration;
    }
    _queue._drainDisabled = oldDrainDisabled;
    _queue.drain();
    return entry;
}

TrackEntry *AnimationState::addEmptyAnimation(size_t trackIndex, float mixDuration, float delay) {
    if (delay <= 0) {
        delay -= mixDuration;
    }
    const bool oldDrainDisabled = _queue._drainDisabled;
    _queue._drainDisabled = true;
    TrackEntry *entry = addAnimation(trackIndex, _emptyAnimation, false, delay);
    if (entry != nullptr) {
        entry->_mixDuration = mixDuration;
        entry->_trackEnd = mixDuration;
    }
    _queue._drainDisabled = oldDrainDisabled;
    _queue.drain();
    return entry;
}

void AnimationState::setEmptyAnimations(float mixDuration) {
    const bool oldDrainDisabled = _queue._drainDisabled;
    _queue._drainDisabled = true;
    for (size_t i = 0; i < _tracks.size(); ++i) {
        if (_tracks[i] != nullptr) {
            setEmptyAnimation(i, mixDuration);
        }
    }
    _queue._drainDisabled = oldDrainDisabled;
    _queue.drain();
}

TrackEntry *AnimationState::getCurrent(size_t trackIndex) {
    return trackIndex < _tracks.size() ? _tracks[trackIndex] : nullptr;
}

TrackEntry *AnimationState::expandToIndex(size_t index) {
    if (index < _tracks.size()) {
        return _tracks[index];
    }
    _tracks.setSize(index + 1, nullptr);
    return nullptr;
}

TrackEntry *AnimationState::newEntry(size_t trackIndex, Animation *animation, bool loop, TrackEntry *last) {
    TrackEntry *entry;
    if (_pool.size() > 0) {
        entry = _pool[_pool.size() - 1];
        _pool.removeAt(_pool.size() - 1);
    } else {
        entry = new (__FILE__, __LINE__) TrackEntry();
        _entries.add(entry);
    }
    entry->_pooled = false;
    entry->_trackIndex = static_cast<int>(trackIndex);
    entry->_animation = animation;
    entry->_loop = loop;
    entry->_holdPrevious = false;
    entry->_eventThreshold = 0;
    entry->_attachmentThreshold = 0;
    entry->_drawOrderThreshold = 0;
    entry->_animationStart = 0;
    entry->_animationEnd = animation->getDuration();
    entry->_animationLast = -1;
    entry->_nextAnimationLast = -1;
    entry->_delay = 0;
    entry->_trackTime = 0;
    entry->_trackLast = -1;
    entry->_nextTrackLast = -1;
    entry->_trackEnd = FLT_MAX;
    entry->_timeScale = 1;
    entry->_alpha = 1;
    entry->_interruptAlpha = 1;
    entry->_mixTime = 0;
    entry->_mixDuration = last == nullptr ? 0 : _data->getMix(last->_animation, animation);
    entry->_mixBlend = MixBlend_Replace;
    entry->_totalAlpha = 0;
    return entry;
}

void AnimationState::recycle(TrackEntry *entry) {
    if (entry->_pooled) {
        return;
    }
    entry->reset();
    entry->_pooled = true;
    _pool.add(entry);
    SpineExtension::recycled(entry);
}

void AnimationState::disposeNext(TrackEntry *entry) {
    for (TrackEntry *next = entry->_next; next != nullptr; next = next->_next) {
        _queue.dispose(next);
    }
    entry->_next = nullptr;
}

void AnimationState::animationsChanged() {
    _animationsChanged = false;
    _propertyIds.clear();
    for (size_t i = 0; i < _tracks.size(); ++i) {
        TrackEntry *entry = _tracks[i];
        if (entry == nullptr) {
            continue;
        }
        while (entry->_mixingFrom != nullptr) {
            entry = entry->_mixingFrom;
        }
        do {
            if (entry->_mixingFrom == nullptr || entry->_mixBlend != MixBlend_Add) {
                computeHold(entry);
            }
            entry = entry->_mixingTo;
        } while (entry != nullptr);
    }
}

void AnimationState::computeHold(TrackEntry *entry) {
    TrackEntry *to = entry->_mixingTo;
    Vector<Timeline *> &timelines = entry->_animation->getTimelines();
    const size_t timelineCount = timelines.size();
    Vector<int> &timelineMode = entry->_timelineMode;
    timelineMode.setSize(timelineCount, First);
    Vector<TrackEntry *> &timelineHoldMix = entry->_timelineHoldMix;
    timelineHoldMix.clear();
    timelineHoldMix.setSize(timelineCount, nullptr);
    if (to != nullptr && to->_holdPrevious) {
        for (size_t i = 0; i < timelineCount; ++i) {
            timelineMode[i] = _propertyIds.add(timelines[i]->getPropertyId()) ? HoldFirst : HoldSubsequent;
        }
        return;
    }
    for (size_t i = 0; i < timelineCount; ++i) {
        Timeline *timeline = timelines[i];
        const int id = timeline->getPropertyId();
        if (!_propertyIds.add(id)) {
            timelineMode[i] = Subsequent;
            continue;
        }
        const RTTI &type = timeline->getRTTI();
        if (to == nullptr || type.isExactly(AttachmentTimeline::rtti) || type.isExactly(DrawOrderTimeline::rtti) ||
            type.isExactly(EventTimeline::rtti) || !to->_animation->hasTimeline(id)) {
            timelineMode[i] = First;
            continue;
        }
        timelineMode[i] = HoldFirst;
        for (TrackEntry *next = to->_mixingTo; next != nullptr; next = next->_mixingTo) {
            if (next->_animation->hasTimeline(id)) {
                continue;
            }
            if (entry->_mixDuration > 0) {
                timelineMode[i] = HoldMix;
                timelineHoldMix[i] = entry;
            }
            break;
        }
    }
}

} // namespace spine
