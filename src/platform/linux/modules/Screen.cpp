#include "platform/linux/modules/Screen.h"

#include <SDL2/SDL.h>

#include "platform/BasePlatform.h"
#include "platform/interfaces/modules/ISystemWindowManager.h"
#include "platform/linux/modules/SystemWindow.h"

namespace ox {

int32_t Screen::getDPI() const {
    float hdpi = 0.F;
    if (SDL_GetDisplayDPI(0, nullptr, &hdpi, nullptr) != 0) {
        return 0;
    }
    return static_cast<int32_t>(static_cast<double>(hdpi));
}

float Screen::getDevicePixelRatio() const {
    auto *manager = BasePlatform::getPlatform()->getInterface<ISystemWindowManager>();
    auto *window = manager ? dynamic_cast<SystemWindow *>(manager->getWindow(ISystemWindow::MAIN_WINDOW_ID)) : nullptr;
    SDL_Window *sdlWindow = window ? window->getSDLWindow() : nullptr;
    int pointWidth = 0;
    int pixelWidth = 0;
    if (sdlWindow) {
        SDL_GetWindowSize(sdlWindow, &pointWidth, nullptr);
        SDL_GetWindowSizeInPixels(sdlWindow, &pixelWidth, nullptr);
    }
    // Without a main window there is nothing to scale; 1 keeps sizes divided by it finite.
    return pointWidth > 0 ? static_cast<float>(pixelWidth) / static_cast<float>(pointWidth) : 1.F;
}

} // namespace ox
