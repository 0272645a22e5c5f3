#include "layers/dragonbones/WorldClock.h"

#include <algorithm>
#include <cmath>

namespace dragonBones {

WorldClock WorldClock::clock;

WorldClock::~WorldClock() {
    clear();
    if (_clock != nullptr) {
        _clock->remove(this);
    }
}

void WorldClock::advanceTime(float passedTime) {
    if (!(passedTime > 0.0F) || !std::isfinite(passedTime)) {
        passedTime = 0.0F;
    }
    const float scale = std::isfinite(timeScale) && timeScale > 0.0F ? timeScale : 0.0F;
    passedTime *= scale;
    time += passedTime;
    ++_advancing;
    // Index walk: a member may add or remove members (or itself) while it advances.
    const std::size_t count = _animatebles.size();
    for (std::size_t i = 0; i < count && i < _animatebles.size(); ++i) {
        if (IAnimatable *animatable = _animatebles[i]) {
            animatable->advanceTime(passedTime);
        }
    }
    if (--_advancing == 0) {
        compact();
    }
}

void WorldClock::render() {
    ++_advancing;
    for (std::size_t i = 0; i < _animatebles.size(); ++i) {
        if (IAnimatable *animatable = _animatebles[i]) {
            animatable->render();
        }
    }
    if (--_advancing == 0) {
        compact();
    }
}

bool WorldClock::contains(const IAnimatable *value) const {
    return value != nullptr && std::find(_animatebles.begin(), _animatebles.end(), value) != _animatebles.end();
}

void WorldClock::add(IAnimatable *value) {
    if (value == nullptr || value == this || contains(value)) {
        return;
    }
    _animatebles.push_back(value);
    if (value->getClock() != this) {
        value->setClock(this);
    }
}

void WorldClock::remove(IAnimatable *value) {
    const auto it = std::find(_animatebles.begin(), _animatebles.end(), value);
    if (value == nullptr || it == _animatebles.end()) {
        return;
    }
    *it = nullptr;
    if (_advancing == 0) {
        compact();
    }
    if (value->getClock() == this) {
        value->setClock(nullptr);
    }
}

void WorldClock::clear() {
    std::vector<IAnimatable *> members;
    members.swap(_animatebles);
    for (IAnimatable *animatable : members) {
        if (animatable != nullptr && animatable->getClock() == this) {
            animatable->setClock(nullptr);
        }
    }
}

void moveToClock(IAnimatable &self, WorldClock *&current, WorldClock *value) {
    if (current == value || value == &self) {
        return;
    }
    WorldClock *previous = current;
    current = value;
    if (previous != nullptr) {
        previous->remove(&self);
    }
    if (value != nullptr) {
        value->add(&self);
    }
}

void WorldClock::setClock(WorldClock *value) { moveToClock(*this, _clock, value); }

void WorldClock::compact() {
    _animatebles.erase(std::remove(_animatebles.begin(), _animatebles.end(), nullptr), _animatebles.end());
}

} // namespace dragonBones
