#include "application/BaseGame.h"

#include "platform/BasePlatform.h"
#include "platform/interfaces/modules/ISystemWindowManager.h"
#include "plugins/bus/EventBus.h"

namespace ox {

int BaseGame::init() {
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

    int result = OrvixApplication::init();
    if (result != 0) {
        return result;
    }

    setXXTeaKey(_xxteaKey);
    runScript("jsb-adapter/web-adapter.js");
    runScript("main.js");
    return 0;
}

} // namespace ox
