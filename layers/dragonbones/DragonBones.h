#pragma once

#include <cstddef>
#include <vector>

namespace dragonBones {

class BaseObject;
class EventObject;
class IEventDispatcher;
class WorldClock;

// The world: one clock, the events armatures queued during an advance, and the objects (disposed
// armatures) waiting to return to their pools.
class DragonBones {
public:
    explicit DragonBones(IEventDispatcher *eventManager);
    ~DragonBones();
    DragonBones(const DragonBones &) = delete;
    DragonBones &operator=(const DragonBones &) = delete;

    // Returns the objects disposed before this advance, advances the clock, then hands the events
    // queued meanwhile to their armatures' proxies in the order they were queued ("soundEvent"
    // also to the event manager). Objects disposed by a listener wait for the next advance; an
    // advance asked for by a listener is ignored.
    void advanceTime(float passedTime);
    void render();
    // Queues an event for the next dispatch, up to MaxQueued waiting: one past them is dropped
    // (a line says so, once per world). Listeners that answer each event by advancing their
    // armature raise more events than they are handed, so the queue would grow without end.
    void bufferEvent(EventObject *value);
    static constexpr size_t MaxQueued = 10000;
    void bufferObject(BaseObject *object);
    WorldClock *getClock() const { return _clock; }
    IEventDispatcher *getEventManager() const { return _eventManager; }

private:
    void returnObjects(std::vector<BaseObject *> &objects);
    void dispatchEvents();
    WorldClock *_clock;
    IEventDispatcher *_eventManager;
    std::vector<EventObject *> _events;
    std::vector<BaseObject *> _objects;
    bool _advancing{false};
    bool _boundLogged{false};
};

} // namespace dragonBones
