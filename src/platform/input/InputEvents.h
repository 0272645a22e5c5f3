#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "base/EventBus.h"

// Window and input records, announced by value on the engine bus by the platform's event pump.
namespace ox {

struct WindowEvent {
    enum class Type : uint32_t {
        QUIT = 0,
        SHOW,
        RESTORED,
        SIZE_CHANGED,
        RESIZED,
        HIDDEN,
        MINIMIZED,
        CLOSE,
        ENTER,
        LEAVE,
    };
    Type type{Type::QUIT};
    int32_t width{0};
    int32_t height{0};
    uint32_t windowId{0};
};

struct MouseEvent {
    enum class Type : uint32_t { DOWN = 0, UP, MOVE, WHEEL, UNKNOWN };
    float x{0.F};
    float y{0.F};
    float xDelta{0.F};
    float yDelta{0.F};
    uint16_t button{0};
    Type type{Type::UNKNOWN};
    uint32_t windowId{0};
};

struct KeyboardEvent {
    enum class Action : uint32_t { PRESS = 0, RELEASE = 1, UNKNOWN = 3 };
    uint32_t windowId{0};
    int32_t key{-1};
    Action action{Action::UNKNOWN};
    bool altKeyActive{false};
    bool ctrlKeyActive{false};
    bool metaKeyActive{false};
    bool shiftKeyActive{false};
    std::string code;
};

struct TouchInfo {
    float x{0.F};
    float y{0.F};
    int32_t index{0};
};

struct TouchEvent {
    enum class Type : uint32_t { BEGAN = 0, MOVED = 1, ENDED = 2, UNKNOWN = 4 };
    std::vector<TouchInfo> touches;
    Type type{Type::UNKNOWN};
    uint32_t windowId{0};
};

} // namespace ox

namespace ox::events {
OX_DECLARE_BUS_EVENT(WindowEvent, Engine, const ox::WindowEvent &);
OX_DECLARE_BUS_EVENT(Mouse, Engine, const ox::MouseEvent &);
OX_DECLARE_BUS_EVENT(Keyboard, Engine, const ox::KeyboardEvent &);
OX_DECLARE_BUS_EVENT(Touch, Engine, const ox::TouchEvent &);
OX_DECLARE_BUS_EVENT(PointerLock, Engine, bool);
} // namespace ox::events
