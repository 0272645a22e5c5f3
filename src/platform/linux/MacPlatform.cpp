#include "platform/linux/MacPlatform.h"

#include <new>

#include "platform/input/InputEvents.h"
#include "platform/linux/SDLHelper.h"
#include "platform/linux/TerminationSignals.h"
#include "platform/linux/modules/Accelerometer.h"
#include "platform/linux/modules/Battery.h"
#include "platform/linux/modules/Network.h"
#include "platform/linux/modules/Screen.h"
#include "platform/linux/modules/System.h"
#include "platform/linux/modules/SystemWindow.h"
#include "platform/linux/modules/SystemWindowManager.h"
#include "platform/linux/modules/Vibrator.h"

namespace ox {

namespace {

// Window ids start at 1: the first window made is the game's main window.
constexpr uint32_t MAIN_WINDOW_ID = 1;

void broadcastLifecycle(WindowEvent::Type type, uint32_t windowId = 0) {
    WindowEvent ev;
    ev.type = type;
    ev.windowId = windowId;
    event::broadcast<events::WindowEvent>(ev);
}

} // namespace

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
    // From here on a termination signal is answered by the loop; one during start-up waits for it.
    TerminationSignals::install();
    // A game that ignored its close button is still stopped by a signal.
    _closeListener.bind([](const WindowEvent &ev) {
        if (ev.type == WindowEvent::Type::CLOSE) TerminationSignals::noteCloseGiven();
    });
    if (gameMain(argc, argv) != 0) {
        return -1;
    }
    return loop();
}

int32_t MacPlatform::loop() {
    while (!_readyToExit) {
        pollEvent();
        // Without its window system the program cannot go on: it ends as on a quit, with a failure.
        if (SDLHelper::windowSystemLost()) {
            exitWith(1);
            break;
        }
        runTask();
    }
    onDestroy();
    return exitCode();
}

void MacPlatform::pollEvent() {
    if (_windowManager) {
        _windowManager->processEvent();
    }
    if (TerminationSignals::takeCloseRequest()) {
        const bool haveMainWindow = _windowManager && _windowManager->getWindow(MAIN_WINDOW_ID);
        broadcastLifecycle(WindowEvent::Type::CLOSE, haveMainWindow ? MAIN_WINDOW_ID : 0);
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

void MacPlatform::onPause() { broadcastLifecycle(WindowEvent::Type::HIDDEN); }
void MacPlatform::onResume() { broadcastLifecycle(WindowEvent::Type::SHOW); }
void MacPlatform::onClose() { broadcastLifecycle(WindowEvent::Type::CLOSE); }

} // namespace ox
