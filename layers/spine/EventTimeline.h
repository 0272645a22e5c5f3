#pragma once

#include "spine/Animation.h"

namespace spine {

// Keys: the events fired as time passes their time. Owns its events.
class EventTimeline : public Timeline {
    SPINE_RTTI_DECL

public:
    explicit EventTimeline(int frameCount);
    ~EventTimeline() override;

    // Appends the events keyed in (lastTime, time]; when time went backwards (a loop), those
    // after lastTime and then those up to time.
    void apply(Skeleton &skeleton, float lastTime, float time, Vector<Event *> *events, float alpha, MixBlend blend,
               MixDirection direction) override;
    int getPropertyId() override;
    // Keys the event at its own time; a null event is ignored. An event replaced at a frame
    // stays owned until the timeline goes.
    void setFrame(size_t frameIndex, Event *event);
    size_t getFrameCount() const { return _frames.size(); }
    Vector<float> &getFrames() { return _frames; }
    Vector<Event *> &getEvents() { return _events; }

private:
    Vector<float> _frames;
    Vector<Event *> _events;
    Vector<Event *> _replaced;
};

} // namespace spine
