#pragma once

#include <cstdint>
#include <string>

#include "math/Size.h"
#include "platform/interfaces/OSInterface.h"

namespace ox {

// Window flag bits; each has the value of SDL's flag of the same meaning.
struct WindowFlags {
    static constexpr int32_t FULLSCREEN = 0x1;
    static constexpr int32_t OPENGL = 0x2;
    static constexpr int32_t SHOWN = 0x4;
    static constexpr int32_t HIDDEN = 0x8;
    static constexpr int32_t BORDERLESS = 0x10;
    static constexpr int32_t RESIZABLE = 0x20;
    static constexpr int32_t MINIMIZED = 0x40;
    static constexpr int32_t MAXIMIZED = 0x80;
    static constexpr int32_t MOUSE_GRABBED = 0x100;
    static constexpr int32_t INPUT_FOCUS = 0x200;
    static constexpr int32_t MOUSE_FOCUS = 0x400;
    static constexpr int32_t FULLSCREEN_DESKTOP = 0x1001;
    static constexpr int32_t FOREIGN = 0x800;
    static constexpr int32_t ALLOW_HIGHDPI = 0x2000;
    static constexpr int32_t MOUSE_CAPTURE = 0x4000;
    static constexpr int32_t ALWAYS_ON_TOP = 0x8000;
    static constexpr int32_t SKIP_TASKBAR = 0x10000;
    static constexpr int32_t UTILITY = 0x20000;
    static constexpr int32_t TOOLTIP = 0x40000;
    static constexpr int32_t POPUP_MENU = 0x80000;
    static constexpr int32_t VULKAN = 0x10000000;
};

struct ISystemWindowInfo {
    std::string title;
    int32_t x{-1};
    int32_t y{-1};
    int32_t width{-1};
    int32_t height{-1};
    int32_t flags{-1};
    void *externalHandle{nullptr};
};

class ISystemWindow : public OSInterface {
public:
    using WindowHandle = uintptr_t;
    static constexpr uint32_t MAIN_WINDOW_ID = 1;

    virtual bool createWindow(const char *title, int x, int y, int width, int height, int flags) = 0;
    virtual bool createWindow(const char *title, int width, int height, int flags) = 0;
    virtual uint32_t getWindowId() const = 0;
    virtual void closeWindow() = 0;
    virtual WindowHandle getWindowHandle() const = 0;
    virtual Size getViewSize() const = 0;
    virtual void setViewSize(uint32_t width, uint32_t height) = 0;
    virtual void setCursorEnabled(bool enabled) = 0;
};

} // namespace ox
