#include "platform/linux/MacPlatform.h"

#include <new>

#include "platform/input/InputEvents.h"
#include "platform/linux/SDLHelper.h"
#include "platform/linux/modules/Accelerometer.h"
#include "platform/linux/modules/Battery.h"
#include "platform/linux/modules/Network.h"
#include "platform/linux/modules/Screen.h"
#include "platform/linux/modules/System.h"
#include "platform/linux/modules/SystemWindow.h"
#include "platform/linux/modules/SystemWindowManager.h"
#include "platform/linux/modules/Vibrator.h"

namespace ox {

BasePlatform *BasePlatform::createDefaultPlatform() {
    static MacPlatform platform;
    return &platform;
}

MacPlatform::~MacPlatform() = default;

int32_t MacPlatform::init() {
    registerInterface(std::make_shared<Accelerometer>());
    registerInterface(std::make_shared<Battery>());
    registerInterface(std::make_shared<Network>());
    registerInterface(std::make_shared<Screen>());
    registerInterface(std::make_shared<System>());
    _windowManager = std::make_shared<SystemWindowManager>();
    registerInterface(_windowManager);
    registerInterface(std::make_shared<Vibrator>());
    return _windowManager->init();
}

int32_t MacPlatform::run(int argc, const char **argv) {
    if (gameMain(argc, argv) != 0) {
        return -1;
    }
    return loop();
}

int32_t MacPlatform::loop() {
    int32_t exitCode = 0;
    while (!_readyToExit) {
        pollEvent();
        // Without its window system the program cannot go on: it ends as on a quit, with a failure.
        if (SDLHelper::windowSystemLost()) {
            exitCode = 1;
            break;
        }
        runTask();
    }
    onDestroy();
    return exitCode;
}

void MacPlatform::pollEvent() {
    if (_windowManager) {
        _windowManager->processEvent();
    }
}

void MacPlatform::exit() { _readyToExit = true; }

void MacPlatform::setFps(int32_t fps) {
    if (fps != getFps()) {
        UniversalPlatform::setFps(fps);
    }
}

ISystemWindow *MacPlatform::createNativeWindow(uint32_t windowId, void *externalHandle) {
    return new (std::nothrow) SystemWindow(windowId, externalHandle);
}

namespace {
void broadcastLifecycle(WindowEvent::Type type) {
    WindowEvent ev;
    ev.type = type;
    event::broadcast<events::WindowEvent>(ev);
}
} // namespace

void MacPlatform::onPause() { broadcastLifecycle(WindowEvent::Type::HIDDEN); }
void MacPlatform::onResume() { broadcastLifecycle(WindowEvent::Type::SHOW); }
void MacPlatform::onClose() { broadcastLifecycle(WindowEvent::Type::CLOSE); }

} // namespace ox
