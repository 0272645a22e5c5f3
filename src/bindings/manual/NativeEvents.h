#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "base/EventBus.h"

// Engine bus events that reach script but that no event source of the desktop platform raises
// yet (game controllers, device orientation, memory pressure, window re-targeting). Declared
// here so the dispatcher can listen for them and a platform source can announce them.
namespace ox {

struct ControllerInfo {
    struct AxisInfo {
        uint32_t axis{0};
        float value{0.F};
    };
    struct ButtonInfo {
        uint32_t key{0};
        bool isPressed{false};
    };
    struct ButtonTouchInfo {
        uint32_t key{0};
        float value{0.F};
    };
    int32_t id{0};
    std::vector<AxisInfo> axisInfos;
    std::vector<ButtonInfo> buttonInfos;
    std::vector<ButtonTouchInfo> buttonTouchInfos;
};

struct ControllerEvent {
    enum class Type : uint32_t { GAMEPAD = 0, HANDLE = 1 };
    Type type{Type::GAMEPAD};
    std::vector<std::unique_ptr<ControllerInfo>> controllerInfos;
};

struct ControllerChangeEvent {
    std::vector<uint32_t> controllerIds;
};

} // namespace ox

namespace ox::events {
OX_DECLARE_BUS_EVENT(Controller, Engine, const ox::ControllerEvent &);
OX_DECLARE_BUS_EVENT(ControllerChange, Engine, const ox::ControllerChangeEvent &);
OX_DECLARE_BUS_EVENT(Orientation, Engine, int);
OX_DECLARE_BUS_EVENT(LowMemory, Engine);
OX_DECLARE_BUS_EVENT(WindowChanged, Engine);
} // namespace ox::events
