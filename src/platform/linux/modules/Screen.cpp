#include "platform/linux/modules/Screen.h"

#include <SDL2/SDL.h>

#include <cstdio>

#include "script/jswrapper/v8/AutoHandleScope.h"
#include "script/jswrapper/v8/ScriptEngine.h"
#include "script/jswrapper/v8/Value.h"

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

namespace {
bool scriptRunning() {
    se::ScriptEngine *engine = se::ScriptEngine::getInstance();
    return engine && engine->isValid();
}
} // namespace

bool Screen::isDisplayStats() {
    if (!scriptRunning()) {
        return false;
    }
    se::AutoHandleScope scope;
    se::Value result;
    if (!se::ScriptEngine::getInstance()->evalString("ox.debug.isDisplayStats();", 0, &result)) {
        return false;
    }
    // Script truthiness of the answer.
    if (result.isBoolean()) {
        return result.toBoolean();
    }
    if (result.isNumber()) {
        const double number = result.toDouble();
        return number != 0.0 && number == number;
    }
    if (result.isString()) {
        return !result.toString().empty();
    }
    return result.isObject();
}

void Screen::setDisplayStats(bool enabled) {
    if (!scriptRunning()) {
        return;
    }
    se::AutoHandleScope scope;
    char command[100];
    std::snprintf(command, sizeof(command), "ox.debug.setDisplayStats(%s);", enabled ? "true" : "false");
    se::ScriptEngine::getInstance()->evalString(command);
}

} // namespace ox
