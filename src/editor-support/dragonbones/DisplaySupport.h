#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>

#include "editor-support/spine/SkeletonDrawSupport.h"

namespace ox::middleware {
class IOTypedArray;
}

namespace dragonBones {

class EventObject;

using DBEventCallback = std::function<void(EventObject *)>;

// The event types script listens to and the one callback that hears them.
class ScriptEventSink {
public:
    bool has(const std::string &type) const { return _listened.count(type) != 0; }
    void add(const std::string &type) { _listened[type] = true; }
    void remove(const std::string &type) { _listened.erase(type); }
    void setCallback(DBEventCallback callback) { _callback = std::move(callback); }
    void dispatch(const std::string &type, EventObject *event) const {
        if (has(type) && _callback) {
            _callback(event);
        }
    }

private:
    std::map<std::string, bool> _listened;
    DBEventCallback _callback;
};

// gfx blend factors of an armature blend mode (add 1, multiply 10, screen 12; every other mode
// blends as normal).
ox::BlendFactors armatureBlendFactors(int blendMode, bool premultipliedAlpha);

// Integer part of a colour product, clamped to a byte.
uint8_t colorChannel(float value);

} // namespace dragonBones
