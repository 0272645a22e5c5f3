#include "spine/EventTimeline.h"

#include <algorithm>
#include <cfloat>

#include "spine/CurveTimeline.h"
#include "spine/Event.h"

namespace spine {

SPINE_RTTI_IMPL(EventTimeline, Timeline)

EventTimeline::EventTimeline(int frameCount) {
    const size_t n = frameCount > 0 && frameCount <= CurveTimeline::MaxFrames ? static_cast<size_t>(frameCount) : 0;
    _frames.setSize(n, 0);
    _events.setSize(n, nullptr);
}

EventTimeline::~EventTimeline() {
    // One event may sit at several frames: each is deleted once.
    Vector<Event *> all(_events);
    all.addAll(_replaced);
    std::sort(all.buffer(), all.buffer() + all.size());
    for (size_t i = 0; i < all.size(); ++i) {
        if (all[i] != nullptr && (i == 0 || all[i] != all[i - 1])) {
            delete all[i];
        }
    }
}

int EventTimeline::getPropertyId() { return TimelineType_Event << 24; }

void EventTimeline::setFrame(size_t frameIndex, Event *event) {
    if (frameIndex >= _frames.size() || event == nullptr) {
        return;
    }
    if (_events[frameIndex] != nullptr && _events[frameIndex] != event) {
        _replaced.add(_events[frameIndex]);
    }
    _frames[frameIndex] = event->getTime();
    _events[frameIndex] = event;
}

void EventTimeline::apply(Skeleton &skeleton, float lastTime, float time, Vector<Event *> *events, float alpha,
                          MixBlend blend, MixDirection direction) {
    const size_t frameCount = _frames.size();
    if (events == nullptr || frameCount == 0) {
        return;
    }
    if (lastTime > time) {
        apply(skeleton, lastTime, FLT_MAX, events, alpha, blend, direction);
        lastTime = -1;
    } else if (lastTime >= _frames[frameCount - 1]) {
        return;
    }
    if (time < _frames[0]) {
        return;
    }
    size_t frame = 0;
    if (lastTime >= _frames[0]) {
        // Several events may share a time: start at the first of them.
        frame = static_cast<size_t>(Animation::binarySearch(_frames, lastTime));
        const float frameTime = _frames[frame];
        while (frame > 0 && _frames[frame - 1] == frameTime) {
            --frame;
        }
    }
    for (; frame < frameCount && time >= _frames[frame]; ++frame) {
        if (_events[frame] != nullptr) {
            events->add(_events[frame]);
        }
    }
}

} // namespace spine
