#include "application/BaseGame.h"

#include <chrono>

#include "base/ElapsedTime.h"
#include "base/Log.h"
#include "bindings/manual/jsb_global_init.h"
#include "engine/Engine.h"

#include "platform/BasePlatform.h"
#include "platform/interfaces/modules/ISystemWindowManager.h"
#include "plugins/bus/EventBus.h"

namespace ox {

int BaseGame::init() {
    const auto start = std::chrono::steady_clock::now();
    // The graphics device takes as long as opening the window and starting the script engine
    // together: it is made beside them.
    if (auto *engine = dynamic_cast<Engine *>(_engine.get())) engine->startDevice();
    ox_load_all_plugins();

    if (_windowInfo.width == -1) {
        _windowInfo.width = DEFAULT_WIDTH;
    }
    if (_windowInfo.height == -1) {
        _windowInfo.height = DEFAULT_HEIGHT;
    }
    if (_windowInfo.flags == -1) {
        _windowInfo.flags = DEFAULT_FLAGS;
    }

    std::call_once(_windowCreated, [this] {
        ISystemWindowInfo info;
        info.title = _windowInfo.title;
        info.x = _windowInfo.x == -1 ? 0 : _windowInfo.x;
        info.y = _windowInfo.y == -1 ? 0 : _windowInfo.y;
        info.width = _windowInfo.width;
        info.height = _windowInfo.height;
        info.flags = _windowInfo.flags;
        info.externalHandle = nullptr;
        if (auto *manager = BasePlatform::getPlatform()->getInterface<ISystemWindowManager>()) {
            manager->createWindow(info);
        }
    });

    if (_debuggerInfo.enabled) {
        setDebugIpAndPort(_debuggerInfo.address, _debuggerInfo.port, _debuggerInfo.pauseOnStart);
    }

    OX_LOGD("Start-up: plug-ins and window ready in %.1f ms", msSince(start));
    int result = OrvixApplication::init();
    if (result != 0) {
        return result;
    }
    OX_LOGD("Start-up: engine and script engine ready in %.1f ms", msSince(start));

    setXXTeaKey(_xxteaKey);
    // Without its entry script there is no game to show: one line says which file and why, and
    // the program ends at once instead of showing an empty window.
    std::string entryPath;
    const std::string problem = unreadableScriptReason("main.js", &entryPath);
    if (!problem.empty()) {
        OX_LOG_AT(LogLevel::ERROR, "Cannot start the game: %s: %s", entryPath.c_str(), problem.c_str());
        BasePlatform::getPlatform()->exitWith(1);
        return 0;
    }
    runScript("jsb-adapter/web-adapter.js");
    runScript("main.js");
    OX_LOGD("Start-up: start-up scripts evaluated in %.1f ms", msSince(start));
    return 0;
}

} // namespace ox
