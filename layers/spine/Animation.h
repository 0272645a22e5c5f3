#pragma once

#include "spine/RTTI.h"
#include "spine/SpineObject.h"
#include "spine/SpineString.h"
#include "spine/Vector.h"

namespace spine {

// How an animation's values mix with the pose (numbers reach script).
enum MixBlend { MixBlend_Setup = 0, MixBlend_First, MixBlend_Replace, MixBlend_Add };
enum MixDirection { MixDirection_In = 0, MixDirection_Out };

class Event;
class Skeleton;

// One animated property over time. The concrete timelines come with the animation half of
// the runtime; a timeline's property id tells which property it drives.
class Timeline : public SpineObject {
    SPINE_RTTI_DECL_BASE

public:
    Timeline() = default;
    ~Timeline() override;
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

    const String &getName() const { return _name; }
    Vector<Timeline *> &getTimelines() { return _timelines; }
    bool hasTimeline(int id);
    float getDuration() const { return _duration; }
    void setDuration(float duration) { _duration = duration; }

private:
    String _name;
    Vector<Timeline *> _timelines;
    float _duration;
};

} // namespace spine
