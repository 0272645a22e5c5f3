#pragma once

#include <SDL2/SDL.h>

#include "platform/interfaces/modules/ISystemWindowManager.h"

namespace ox {

// Keeps the windows by engine id (handed out from 1, as SDL numbers its own windows) and pumps
// SDL's event queue once per main-loop pass.
class SystemWindowManager : public ISystemWindowManager {
public:
    SystemWindowManager();

    int init() override;
    int processEvent() override;
    ISystemWindow *createWindow(const ISystemWindowInfo &info) override;
    ISystemWindow *getWindow(uint32_t windowId) const override;
    const SystemWindowMap &getWindows() const override { return _windows; }

    ISystemWindow *getWindowFromSDLWindow(SDL_Window *window) const;

private:
    uint32_t _nextWindowId{1};
    SystemWindowMap _windows;
};

} // namespace ox
