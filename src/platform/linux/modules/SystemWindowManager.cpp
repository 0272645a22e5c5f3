#include "platform/linux/modules/SystemWindowManager.h"

#include "platform/BasePlatform.h"
#include "platform/linux/SDLHelper.h"
#include "platform/linux/modules/SystemWindow.h"

namespace ox {

SystemWindowManager::SystemWindowManager() { _windows.max_load_factor(1.0F); }

int SystemWindowManager::init() { return SDLHelper::init(); }

int SystemWindowManager::processEvent() {
    SDL_Event sdlEvent;
    while (SDL_PollEvent(&sdlEvent) != 0) {
        // Every SDL event record carries its window id in the same place as the window event.
        uint32_t windowId = 0;
        if (SDL_Window *sdlWindow = SDL_GetWindowFromID(sdlEvent.window.windowID)) {
            if (ISystemWindow *window = getWindowFromSDLWindow(sdlWindow)) {
                windowId = window->getWindowId();
            }
        }
        SDLHelper::dispatchSDLEvent(windowId, sdlEvent);
    }
    return 0;
}

ISystemWindow *SystemWindowManager::createWindow(const ISystemWindowInfo &info) {
    ISystemWindow *window = BasePlatform::getPlatform()->createNativeWindow(_nextWindowId, info.externalHandle);
    if (!window) {
        return nullptr;
    }
    if (!info.externalHandle) {
        window->createWindow(info.title.c_str(), info.x, info.y, info.width, info.height, info.flags);
    }
    _windows[_nextWindowId] = std::shared_ptr<ISystemWindow>(window);
    ++_nextWindowId;
    return window;
}

ISystemWindow *SystemWindowManager::getWindow(uint32_t windowId) const {
    auto it = _windows.find(windowId);
    return it != _windows.end() ? it->second.get() : nullptr;
}

ISystemWindow *SystemWindowManager::getWindowFromSDLWindow(SDL_Window *window) const {
    for (const auto &[id, systemWindow] : _windows) {
        auto *sdlBacked = dynamic_cast<SystemWindow *>(systemWindow.get());
        if (sdlBacked && sdlBacked->getSDLWindow() == window) {
            return systemWindow.get();
        }
    }
    return nullptr;
}

} // namespace ox
