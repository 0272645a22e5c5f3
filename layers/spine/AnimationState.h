#pragma once

#include "spine/Animation.h"
#include "spine/HasRendererObject.h"
#include "spine/IntSet.h"
#include "spine/Property.h"
#include "spine/SpineObject.h"
#include "spine/Vector.h"

namespace spine {

class AnimationState;
class AnimationStateData;
class Event;
class Skeleton;
class TrackEntry;

// What happened to a track entry (numbers reach script).
enum EventType {
    EventType_Start = 0,
    EventType_Interrupt,
    EventType_End,
    EventType_Complete,
    EventType_Dispose,
    EventType_Event
};

// A listener function: `event` is set for EventType_Event only.
using AnimationStateListener = void (*)(AnimationState *state, EventType type, TrackEntry *entry, Event *event);

// A listener object, called instead of a function when set.
class AnimationStateListenerObject {
public:
    virtual ~AnimationStateListenerObject() = default;
    virtual void callback(AnimationState *state, EventType type, TrackEntry *entry, Event *event) = 0;
};

// Who hears an entry's or a state's events: a function or an object (the object wins).
struct Listener {
    AnimationStateListener function{nullptr};
    AnimationStateListenerObject *object{nullptr};
    void set(AnimationStateListener f) { *this = Listener{f, nullptr}; }
    void set(AnimationStateListenerObject *o) { *this = Listener{nullptr, o}; }
    void call(AnimationState *state, EventType type, TrackEntry *entry, Event *event) const;
};

// One animation playing on a track: its times, how it mixes, and what follows it. Entries
// belong to their animation state, which recycles them after their dispose event.
class TrackEntry : public SpineObject, public HasRendererObject {
    friend class AnimationState;
    friend class EventQueue;

public:
    TrackEntry();
    ~TrackEntry() override;

    int getTrackIndex() const { return _trackIndex; }
    Animation *getAnimation() { return _animation; }
    TrackEntry *getNext() { return _next; }
    TrackEntry *getMixingFrom() { return _mixingFrom; }
    TrackEntry *getMixingTo() { return _mixingTo; }
    SPINE_PROPERTY(bool, getLoop, setLoop, _loop)
    // While mixing in, keeps the previous entry's values at full strength instead of fading them.
    SPINE_PROPERTY(bool, getHoldPrevious, setHoldPrevious, _holdPrevious)
    // Below these mix weights, a mixing-out entry still fires events, sets attachments, orders.
    SPINE_PROPERTY(float, getEventThreshold, setEventThreshold, _eventThreshold)
    SPINE_PROPERTY(float, getAttachmentThreshold, setAttachmentThreshold, _attachmentThreshold)
    SPINE_PROPERTY(float, getDrawOrderThreshold, setDrawOrderThreshold, _drawOrderThreshold)
    SPINE_PROPERTY(float, getAnimationStart, setAnimationStart, _animationStart)
    SPINE_PROPERTY(float, getAnimationEnd, setAnimationEnd, _animationEnd)
    float getAnimationLast() const { return _animationLast; }
    void setAnimationLast(float animationLast) {
        _animationLast = animationLast;
        _nextAnimationLast = animationLast;
    }
    SPINE_PROPERTY(float, getDelay, setDelay, _delay)
    SPINE_PROPERTY(float, getTrackTime, setTrackTime, _trackTime)
    SPINE_PROPERTY(float, getTrackEnd, setTrackEnd, _trackEnd)
    SPINE_PROPERTY(float, getTimeScale, setTimeScale, _timeScale)
    SPINE_PROPERTY(float, getAlpha, setAlpha, _alpha)
    SPINE_PROPERTY(float, getMixTime, setMixTime, _mixTime)
    SPINE_PROPERTY(float, getMixDuration, setMixDuration, _mixDuration)
    SPINE_PROPERTY(MixBlend, getMixBlend, setMixBlend, _mixBlend)
    float getInterruptAlpha() const { return _interruptAlpha; }

    // The time in the animation: track time wrapped when looping, else held at the end.
    float getAnimationTime();
    // True once the track time has reached the animation's length.
    bool isComplete();
    // Forgets the rotation directions kept for mixing, so the next mix takes the short way.
    void resetRotationDirections();

    void setListener(AnimationStateListener listener) { _listener.set(listener); }
    void setListener(AnimationStateListenerObject *listener) { _listener.set(listener); }

private:
    void reset();

    Animation *_animation{nullptr};
    TrackEntry *_next{nullptr};
    TrackEntry *_mixingFrom{nullptr};
    TrackEntry *_mixingTo{nullptr};
    int _trackIndex{0};
    bool _loop{false}, _holdPrevious{false};
    float _eventThreshold{0}, _attachmentThreshold{0}, _drawOrderThreshold{0};
    float _animationStart{0}, _animationEnd{0}, _animationLast{0}, _nextAnimationLast{0};
    float _delay{0}, _trackTime{0}, _trackLast{0}, _nextTrackLast{0}, _trackEnd{0}, _timeScale{1};
    float _alpha{1}, _mixTime{0}, _mixDuration{0}, _interruptAlpha{1}, _totalAlpha{0};
    MixBlend _mixBlend{MixBlend_Replace};
    // Per timeline: how it mixes (see AnimationState), the entry whose mix it follows, and the
    // rotation mixing state (two floats per timeline).
    Vector<int> _timelineMode;
    Vector<TrackEntry *> _timelineHoldMix;
    Vector<float> _timelinesRotation;
    Listener _listener;
    // Set while the entry sits in the pool, to refuse double recycling.
    bool _pooled{false};
};

// One queued notification.
struct EventQueueEntry : public SpineObject {
    EventQueueEntry(EventType type, TrackEntry *entry, Event *event = nullptr)
        : _type(type), _entry(entry), _event(event) {}
    EventType _type;
    TrackEntry *_entry;
    Event *_event;
};

// Notifications raised while the state changes, delivered after the change: to the entry's
// listener, then to the state's. Draining is not re-entered; what listeners raise is appended
// and delivered in the same drain, up to MaxDrained notifications: the rest wait for the next.
class EventQueue : public SpineObject {
    friend class AnimationState;

public:
    // A listener that answers each notification with more (setAnimation on the same track from
    // its interrupt) would keep one drain going, and its queue growing, without end.
    static constexpr size_t MaxDrained = 10000;

    EventQueue(AnimationState &state) : _state(state) {}
    void start(TrackEntry *entry);
    void interrupt(TrackEntry *entry);
    void end(TrackEntry *entry);
    void dispose(TrackEntry *entry);
    void complete(TrackEntry *entry);
    void event(TrackEntry *entry, Event *event);
    void drain();

private:
    AnimationState &_state;
    Vector<EventQueueEntry> _entries;
    bool _drainDisabled{false};
    bool _draining{false};
    bool _boundLogged{false};
};

// Plays animations on numbered tracks, mixing each new one in over the previous one, and
// applies them to skeletons. Higher tracks apply over lower ones.
class AnimationState : public SpineObject, public HasRendererObject {
    friend class EventQueue;

public:
    explicit AnimationState(AnimationStateData *data);
    ~AnimationState() override;
    AnimationState(const AnimationState &) = delete;
    AnimationState &operator=(const AnimationState &) = delete;

    // Advances every track by delta seconds (times the time scales). NaN and negative deltas
    // count as 0.
    void update(float delta);
    // Poses the skeleton from every track; false when no track had anything to apply.
    bool apply(Skeleton &skeleton);
    // Poses the skeleton as apply does, as though it had not been applied: no notification is
    // raised and every entry keeps its last times and mixing memory, so the next update and
    // apply run as they would have without it (a pose shown at once when an animation is set).
    bool applyPose(Skeleton &skeleton);

    void clearTracks();
    void clearTrack(size_t trackIndex);
    // Replaces the track's entries with a new one (mixing from the current one). An unknown
    // name or a null animation logs and returns null.
    TrackEntry *setAnimation(size_t trackIndex, const String &animationName, bool loop);
    TrackEntry *setAnimation(size_t trackIndex, Animation *animation, bool loop);
    // Queues an entry after the track's last one: `delay` seconds after that one starts, or with
    // delay <= 0, that long before it ends (less the mix duration).
    TrackEntry *addAnimation(size_t trackIndex, const String &animationName, bool loop, float delay);
    TrackEntry *addAnimation(size_t trackIndex, Animation *animation, bool loop, float delay);
    // Mixes the track out to the setup pose over mixDuration.
    TrackEntry *setEmptyAnimation(size_t trackIndex, float mixDuration);
    TrackEntry *addEmptyAnimation(size_t trackIndex, float mixDuration, float delay);
    void setEmptyAnimations(float mixDuration);
    // Null for an empty or absent track.
    TrackEntry *getCurrent(size_t trackIndex);

    AnimationStateData *getData() { return _data; }
    Vector<TrackEntry *> &getTracks() { return _tracks; }
    SPINE_PROPERTY(float, getTimeScale, setTimeScale, _timeScale)
    void setListener(AnimationStateListener listener) { _listener.set(listener); }
    void setListener(AnimationStateListenerObject *listener) { _listener.set(listener); }
    // While disabled, notifications wait in the queue.
    void disableQueue() { _queue._drainDisabled = true; }
    void enableQueue() { _queue._drainDisabled = false; }

    // Tracks and queued entries are capped: a track index beyond this is refused.
    static constexpr size_t MaxTracks = 1024;

private:
    TrackEntry *newEntry(size_t trackIndex, Animation *animation, bool loop, TrackEntry *last);
    void recycle(TrackEntry *entry);
    void disposeNext(TrackEntry *entry);
    void setCurrent(size_t index, TrackEntry *current, bool interrupt);
    TrackEntry *expandToIndex(size_t index);
    bool updateMixingFrom(TrackEntry *to, float delta);
    float applyMixingFrom(TrackEntry *to, Skeleton &skeleton, MixBlend blend);
    void applyAttachmentTimeline(class AttachmentTimeline &timeline, Skeleton &skeleton, float time, MixBlend blend,
                                 bool attachments);
    void setAttachment(Skeleton &skeleton, class Slot &slot, const String &name, bool attachments);
    void applyRotateTimeline(class RotateTimeline &timeline, Skeleton &skeleton, float time, float alpha,
                             MixBlend blend, Vector<float> &timelinesRotation, size_t i, bool firstFrame);
    void queueEvents(TrackEntry *entry, float animationTime);
    void animationsChanged();
    void computeHold(TrackEntry *entry);
    Animation *findAnimation(const String &name);

    AnimationStateData *_data;
    Vector<TrackEntry *> _tracks;
    Vector<Event *> _events;
    EventQueue _queue;
    IntSet _propertyIds;
    bool _animationsChanged{false};
    float _timeScale{1};
    int _unkeyedState{0};
    Listener _listener;
    // Every entry made, and those free for reuse; all are freed with the state.
    Vector<TrackEntry *> _entries;
    Vector<TrackEntry *> _pool;
    Animation *_emptyAnimation;
    // Set while the queue drains: cleared by the destructor so the drain stops.
    bool *_drainAlive{nullptr};
};

} // namespace spine
