#pragma once

#include <cstdint>

#include "spine/RTTI.h"
#include "spine/SpineObject.h"
#include "spine/SpineString.h"
#include "spine/Vector.h"

namespace spine {

// How an animation's values mix with the pose (numbers reach script): setup blends from the
// setup value, first and replace from the current value, add adds to it.
enum MixBlend { MixBlend_Setup = 0, MixBlend_First, MixBlend_Replace, MixBlend_Add };
// Whether an animation is mixing in or out; out lets attachment and draw-order keys go.
enum MixDirection { MixDirection_In = 0, MixDirection_Out };

// The kind of property a timeline drives: the high bits of its property id.
enum TimelineType {
    TimelineType_Rotate = 0,
    TimelineType_Translate,
    TimelineType_Scale,
    TimelineType_Shear,
    TimelineType_Attachment,
    TimelineType_Color,
    TimelineType_Deform,
    TimelineType_Event,
    TimelineType_DrawOrder,
    TimelineType_IkConstraint,
    TimelineType_TransformConstraint,
    TimelineType_PathConstraintPosition,
    TimelineType_PathConstraintSpacing,
    TimelineType_PathConstraintMix,
    TimelineType_TwoColor
};

// A property id: the timeline's type in the high bits plus the index it drives. Added with
// unsigned wrap-around, since an index may hold any value script set.
inline int timelinePropertyId(TimelineType type, unsigned shift, uint64_t index) {
    return static_cast<int>((static_cast<uint32_t>(type) << shift) + static_cast<uint32_t>(index));
}

class Event;
class Skeleton;

// One animated property over time. Two timelines with the same property id drive the same
// property; the animation state uses that to decide which of them mixes from the setup pose.
class Timeline : public SpineObject {
    SPINE_RTTI_DECL_BASE

public:
    Timeline() = default;
    ~Timeline() override;
    // Poses the skeleton for `time`; events keyed in (lastTime, time] are appended to `events`
    // when it is given. `alpha` weighs the timeline's value against the pose.
    virtual void apply(Skeleton &skeleton, float lastTime, float time, Vector<Event *> *events, float alpha,
                       MixBlend blend, MixDirection direction) = 0;
    virtual int getPropertyId() = 0;
};

// A named set of timelines; owns them.
class Animation : public SpineObject {
public:
    Animation(const String &name, Vector<Timeline *> &timelines, float duration);
    ~Animation() override;
    Animation(const Animation &) = delete;
    Animation &operator=(const Animation &) = delete;

    // Applies every timeline at `time`; a looping animation wraps both times into its duration.
    void apply(Skeleton &skeleton, float lastTime, float time, bool loop, Vector<Event *> *events, float alpha,
               MixBlend blend, MixDirection direction);

    const String &getName() const { return _name; }
    Vector<Timeline *> &getTimelines() { return _timelines; }
    bool hasTimeline(int id);
    float getDuration() const { return _duration; }
    void setDuration(float duration) { _duration = duration; }

    // Frame lookups over keys stored `step` floats apart, times first: the index of the first
    // key after `target`. At least two keys are expected (the last is handled by the caller,
    // through onLastKey).
    static int binarySearch(const Vector<float> &values, float target, int step);
    static int binarySearch(const Vector<float> &values, float target);
    // Whether `target` takes the last key's values: at or after its time, or when there is no
    // key after the first to search for (a single key whose time is NaN compares false with
    // every time, yet there is nothing else to interpolate towards). At least one key expected.
    static bool onLastKey(const Vector<float> &values, float target, size_t step = 1) {
        return values.size() <= step || target >= values[values.size() - step];
    }

private:
    String _name;
    Vector<Timeline *> _timelines;
    float _duration;
};

} // namespace spine
