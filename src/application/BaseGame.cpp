#include "application/BaseGame.h"

#include <chrono>

#include "base/ElapsedTime.h"
#include "base/Log.h"
#include "bindings/manual/jsb_global_init.h"
#include "engine/Engine.h"

#include "platform/BasePlatform.h"
#include "platform/interfaces/modules/ISystemWindowManager.h"
#include "plugins/bus/EventBus.h"
#include "script/jswrapper/v8/ScriptEngine.h"
#include "script/jswrapper/v8/AutoHandleScope.h"
#include "script/jswrapper/v8/Object.h"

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
    _lastExceptionSummary.clear();
    runScript("jsb-adapter/web-adapter.js");
    runScript("main.js");
    OX_LOGD("Start-up: start-up scripts evaluated in %.1f ms", msSince(start));
    reportFailedStart();
    return 0;
}

// A bundle that stopped before it set its tick (a syntax error, a throw at the top level, a
// module that is not there, or nothing at all) would show a black window that looks alive. It
// is said once, with what stopped it, and the run ends with a failure whenever it is closed.
// A bundle that asked to end already (its usage, its help) is not a failed start.
void BaseGame::reportFailedStart() {
    BasePlatform *platform = BasePlatform::getPlatform();
    if (platform->endAsked()) return;
    se::ScriptEngine *scriptEngine = se::ScriptEngine::getInstance();
    se::Object *global = scriptEngine ? scriptEngine->getGlobalObject() : nullptr;
    if (!global) return;
    se::AutoHandleScope scope;
    se::Value tick;
    if (global->getProperty("gameTick", &tick) && tick.isObject() && tick.toObject()->isFunction()) return;
    if (_lastExceptionSummary.empty()) {
        OX_LOG_AT(LogLevel::ERROR, "main.js defined no gameTick: nothing will be drawn");
    } else {
        OX_LOG_AT(LogLevel::ERROR, "main.js defined no gameTick: nothing will be drawn; stopped by %s",
                  _lastExceptionSummary.c_str());
    }
    platform->failAtEnd(1);
}

} // namespace ox
