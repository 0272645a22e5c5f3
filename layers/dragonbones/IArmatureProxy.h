#pragma once

#include <functional>
#include <string>

namespace dragonBones {

class Animation;
class Armature;
class EventObject;

using EventListener = std::function<void(EventObject *)>;

// Who hears an armature's events; the engine's armature display is one.
class IEventDispatcher {
public:
    virtual ~IEventDispatcher() = default;
    virtual bool hasDBEventListener(const std::string &type) const = 0;
    virtual void dispatchDBEvent(const std::string &type, EventObject *value) = 0;
    virtual void addDBEventListener(const std::string &type, const EventListener &listener) = 0;
    virtual void removeDBEventListener(const std::string &type, const EventListener &listener) = 0;
};

// The engine side of one armature: told when it is bound, cleared, advanced and rendered.
class IArmatureProxy : public IEventDispatcher {
public:
    virtual void dbInit(Armature *armature) = 0;
    virtual void dbClear() = 0;
    virtual void dbUpdate() = 0;
    virtual void dbRender() = 0;
    virtual void dispose() = 0;
    virtual Armature *armature() const = 0;
    virtual Animation *getAnimation() const = 0;
};

} // namespace dragonBones
