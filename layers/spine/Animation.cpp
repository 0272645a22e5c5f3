#include "spine/Animation.h"

#include <cmath>

namespace spine {

SPINE_RTTI_IMPL_NOPARENT(Timeline)

Timeline::~Timeline() = default;

Animation::Animation(const String &name, Vector<Timeline *> &timelines, float duration)
    : _name(name), _timelines(timelines), _duration(duration) {}

Animation::~Animation() {
    for (size_t i = 0; i < _timelines.size(); ++i) {
        delete _timelines[i];
    }
}

bool Animation::hasTimeline(int id) {
    for (size_t i = 0; i < _timelines.size(); ++i) {
        if (_timelines[i]->getPropertyId() == id) {
            return true;
        }
    }
    return false;
}

void Animation::apply(Skeleton &skeleton, float lastTime, float time, bool loop, Vector<Event *> *events,
                      float alpha, MixBlend blend, MixDirection direction) {
    if (loop && _duration != 0) {
        time = std::fmod(time, _duration);
        if (lastTime > 0) {
            lastTime = std::fmod(lastTime, _duration);
        }
    }
    for (size_t i = 0; i < _timelines.size(); ++i) {
        _timelines[i]->apply(skeleton, lastTime, time, events, alpha, blend, direction);
    }
}

int Animation::binarySearch(const Vector<float> &values, float target, int step) {
    int low = 0;
    int high = static_cast<int>(values.size()) / step - 2;
    if (high <= 0) {
        return step;
    }
    int current = high >> 1;
    while (true) {
        if (values[static_cast<size_t>((current + 1) * step)] <= target) {
            low = current + 1;
        } else {
            high = current;
        }
        if (low == high) {
            return (low + 1) * step;
        }
        current = (low + high) >> 1;
    }
}

int Animation::binarySearch(const Vector<float> &values, float target) { return binarySearch(values, target, 1); }

} // namespace spine
