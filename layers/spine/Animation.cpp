#include "spine/Animation.h"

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

} // namespace spine
