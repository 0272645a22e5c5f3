#include "platform/linux/modules/SystemWindow.h"

#include "base/IssuedHandles.h"
#include "platform/linux/SDLHelper.h"
#include "platform/linux/modules/View.h"

namespace ox {

// A handle given from outside gets no id: it may come from script, which must not name
// windows it was not handed.
SystemWindow::SystemWindow(uint32_t windowId, void *externalHandle) : _windowId(windowId), _windowHandle(externalHandle) {}

SystemWindow::~SystemWindow() {
    if (_handleIssued) revokeHandle(_windowHandle);
    _view.reset();
    // A display that went away answers nothing: SDL would wait for the window's end for ever.
    if (_window && !SDLHelper::displayLost()) {
        SDL_DestroyWindow(_window);
    }
}

bool SystemWindow::createWindow(const char *title, int x, int y, int width, int height, int flags) {
    SDL_Window *window = SDLHelper::createWindow(title, x, y, width, height, flags);
    if (!window) {
        return false;
    }
    initWindowProperty(window, title, x, y, width, height);
    return true;
}

bool SystemWindow::createWindow(const char *title, int width, int height, int flags) {
    SDL_Window *window = SDLHelper::createWindow(title, width, height, flags);
    if (!window) {
        return false;
    }
    initWindowProperty(window, title, 0, 0, width, height);
    return true;
}

void SystemWindow::initWindowProperty(SDL_Window *window, const char *title, int /*x*/, int /*y*/, int width, int height) {
    _window = window;
    SDL_SetWindowTitle(window, title);
    _view = std::make_unique<View>(window);
    SDL_RaiseWindow(window);
    // The native window here is the X11 window id, which script and other processes can use;
    // the view object stays available through getView().
    if (_handleIssued) revokeHandle(_windowHandle);
    _windowHandle = reinterpret_cast<void *>(_view->getNativeWindow());
    // Script names the window by this id (swapchains on it), never by the native value.
    _handleIssued = issueHandle(_windowHandle) != 0;

    // Pixels per point of this window (above 1 on high-density screens).
    int pointWidth = 0;
    int pointHeight = 0;
    int pixelWidth = 0;
    int pixelHeight = 0;
    SDL_GetWindowSize(window, &pointWidth, &pointHeight);
    SDL_GetWindowSizeInPixels(window, &pixelWidth, &pixelHeight);
    const float scale = pointWidth > 0 ? static_cast<float>(pixelWidth) / static_cast<float>(pointWidth) : 1.F;
    _width = static_cast<uint32_t>(static_cast<float>(width) * scale);
    _height = static_cast<uint32_t>(static_cast<float>(height) * scale);
}

void SystemWindow::closeWindow() {
    SDL_Event quit{};
    quit.type = SDL_QUIT;
    SDL_PushEvent(&quit);
}

Size SystemWindow::getViewSize() const { return {static_cast<float>(_width), static_cast<float>(_height)}; }

void SystemWindow::setViewSize(uint32_t width, uint32_t height) {
    _width = width;
    _height = height;
}

void SystemWindow::setCursorEnabled(bool enabled) { SDLHelper::setCursorEnabled(enabled); }

} // namespace ox
