#pragma once

#include <memory>

#include "base/EventBus.h"
#include "platform/UniversalPlatform.h"
#include "platform/input/InputEvents.h"

namespace ox {

class SystemWindowManager;

// The desktop platform: SDL2 drives its windows, input and main loop. Scripts see the same
// platform values as on the desktop the game was made for.
class MacPlatform : public UniversalPlatform {
public:
    MacPlatform() = default;
    ~MacPlatform() override;

    int32_t init() override;
    int32_t run(int argc, const char **argv) override;
    int32_t loop() override;
    void pollEvent() override;
    // Ends the main loop after the pass that is running.
    void exit() override;
    void setFps(int32_t fps) override;
    ISystemWindow *createNativeWindow(uint32_t windowId, void *externalHandle) override;
    void onPause() override;
    void onResume() override;
    void onClose() override;

    bool readyToExit() const { return _readyToExit; }

private:
    bool _readyToExit{false};
    std::shared_ptr<SystemWindowManager> _windowManager;
    // Sees every close the game is given, whatever asked for it.
    event::Listener<events::WindowEvent> _closeListener;
};

} // namespace ox
