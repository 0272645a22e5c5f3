#include "layers/dragonbones/DragonBones.h"

#include <algorithm>

#include "base/Log.h"
#include "layers/dragonbones/Armature.h"
#include "layers/dragonbones/EventObject.h"
#include "layers/dragonbones/IArmatureProxy.h"
#include "layers/dragonbones/WorldClock.h"

namespace dragonBones {

DragonBones::DragonBones(IEventDispatcher *eventManager) : _clock(new WorldClock()), _eventManager(eventManager) {}

DragonBones::~DragonBones() {
    for (EventObject *event : _events) {
        event->returnToPool();
    }
    _events.clear();
    std::vector<BaseObject *> objects;
    objects.swap(_objects);
    returnObjects(objects);
    // Armatures that outlive the world (held by displays and caches) must not reach it when they
    // are disposed later: they go straight back to their pools then.
    for (BaseObject *object : BaseObject::getAllObjects()) {
        if (auto *armature = dynamic_cast<Armature *>(object); armature != nullptr && armature->_dragonBones == this) {
            armature->_dragonBones = nullptr;
        }
    }
    delete _clock;
}

void DragonBones::returnObjects(std::vector<BaseObject *> &objects) {
    for (BaseObject *object : objects) {
        object->returnToPool();
    }
    objects.clear();
}

void DragonBones::advanceTime(float passedTime) {
    OX_WARN_FAIL_IF(_advancing, , "dragonBones: the world was asked to advance while advancing; ignored");
    _advancing = true;
    // Events queued since the last advance (by armatures advanced on their own) go first, while
    // their armatures are still out of the pools; then the objects disposed since return.
    dispatchEvents();
    std::vector<BaseObject *> disposed;
    disposed.swap(_objects);
    returnObjects(disposed);
    // What the clock's members queue now reaches the listeners at the end of this advance.
    // Objects disposed by a listener wait for the next advance, so no armature is cleared while
    // its own callback runs.
    _clock->advanceTime(passedTime);
    dispatchEvents();
    _advancing = false;
}

void DragonBones::dispatchEvents() {
    std::vector<EventObject *> events;
    events.swap(_events);
    for (EventObject *event : events) {
        Armature *armature = event->armature;
        if (armature != nullptr && !armature->isDisposed() && armature->getArmatureData() != nullptr) {
            if (IArmatureProxy *proxy = armature->getProxy()) {
                proxy->dispatchDBEvent(event->type, event);
            }
            if (_eventManager != nullptr && event->type == EventObject::SOUND_EVENT) {
                _eventManager->dispatchDBEvent(event->type, event);
            }
        }
        event->returnToPool();
    }
}

void DragonBones::render() { _clock->render(); }

void DragonBones::bufferEvent(EventObject *value) {
    if (value == nullptr) {
        return;
    }
    if (_events.size() >= MaxQueued) {
        if (!_boundLogged) {
            _boundLogged = true;
            OX_LOGE("dragonBones: more than %zu events wait for dispatch; later ones are dropped", MaxQueued);
        }
        value->returnToPool();
        return;
    }
    _events.push_back(value);
}

void DragonBones::bufferObject(BaseObject *object) {
    if (object != nullptr && std::find(_objects.begin(), _objects.end(), object) == _objects.end()) {
        _objects.push_back(object);
    }
}

} // namespace dragonBones
