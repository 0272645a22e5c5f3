#pragma once

// System windows as the platform would list them, for render windows made from them and for
// surfaces that come back on them.

#include <memory>

#include "platform/interfaces/modules/ISystemWindow.h"
#include "platform/interfaces/modules/ISystemWindowManager.h"

namespace ox::scene::test {

struct FixedSystemWindow final : ISystemWindow {
    FixedSystemWindow(uint32_t i, WindowHandle h, Size s) : id(i), handle(h), size(s) {}
    bool createWindow(const char *, int, int, int, int, int) override { return true; }
    bool createWindow(const char *, int, int, int) override { return true; }
    uint32_t getWindowId() const override { return id; }
    void closeWindow() override {}
    WindowHandle getWindowHandle() const override { return handle; }
    Size getViewSize() const override { return size; }
    void setViewSize(uint32_t, uint32_t) override {}
    void setCursorEnabled(bool) override {}
    uint32_t id;
    WindowHandle handle;
    Size size;
};

struct ListedWindowManager final : ISystemWindowManager {
    int init() override { return 0; }
    int processEvent() override { return 0; }
    ISystemWindow *createWindow(const ISystemWindowInfo &) override { return nullptr; }
    ISystemWindow *getWindow(uint32_t id) const override {
        auto it = windows.find(id);
        return it == windows.end() ? nullptr : it->second.get();
    }
    const SystemWindowMap &getWindows() const override { return windows; }
    void add(uint32_t id, ISystemWindow::WindowHandle handle, Size size) {
        windows[id] = std::make_shared<FixedSystemWindow>(id, handle, size);
    }
    SystemWindowMap windows;
};

} // namespace ox::scene::test
