#pragma once

#include <memory>

#include <SDL2/SDL.h>

#include "platform/interfaces/modules/ISystemWindow.h"

namespace ox {

class View;

// One native window: an SDL window plus the engine view the renderer draws into.
class SystemWindow : public ISystemWindow {
public:
    SystemWindow(uint32_t windowId, void *externalHandle);
    ~SystemWindow() override;

    bool createWindow(const char *title, int x, int y, int width, int height, int flags) override;
    bool createWindow(const char *title, int width, int height, int flags) override;
    uint32_t getWindowId() const override { return _windowId; }
    void closeWindow() override;
    WindowHandle getWindowHandle() const override { return reinterpret_cast<WindowHandle>(_windowHandle); }
    Size getViewSize() const override;
    void setViewSize(uint32_t width, uint32_t height) override;
    void setCursorEnabled(bool enabled) override;

    SDL_Window *getSDLWindow() const { return _window; }
    View *getView() const { return _view.get(); }

private:
    void initWindowProperty(SDL_Window *window, const char *title, int x, int y, int width, int height);

    uint32_t _width{0};
    uint32_t _height{0};
    uint32_t _windowId{0};
    void *_windowHandle{nullptr};
    // Script knows this window by an issued id (only windows made here get one).
    bool _handleIssued{false};
    SDL_Window *_window{nullptr};
    std::unique_ptr<View> _view;
};

} // namespace ox
