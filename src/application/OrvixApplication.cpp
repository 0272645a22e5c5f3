#include "application/OrvixApplication.h"

#include "base/Log.h"
#include "bindings/jswrapper/v8/ScriptEngine.h"
#include "platform/BasePlatform.h"
#include "platform/engine/BaseEngine.h"
#include "platform/interfaces/modules/ISystemWindow.h"
#include "platform/interfaces/modules/ISystemWindowManager.h"

namespace ox {

OrvixApplication::OrvixApplication() { _engine = BaseEngine::createEngine(); }

OrvixApplication::~OrvixApplication() {
    unregisterAllEngineEvents();
    _argv.clear();
    _engine.reset();
}

void OrvixApplication::unregisterAllEngineEvents() {
    if (_engine && _engineStatusListenerId != 0) {
        _engine->removeStatusChangeListener(_engineStatusListenerId);
        _engineStatusListenerId = 0;
    }
}

int OrvixApplication::init() {
    if (_engine->init() != 0) {
        return -1;
    }
    // An engine restart runs init again: keep exactly one status listener.
    unregisterAllEngineEvents();

    auto *manager = BasePlatform::getPlatform()->getInterface<ISystemWindowManager>();
    _systemWindow = manager ? manager->getWindow(ISystemWindow::MAIN_WINDOW_ID) : nullptr;

    _engineStatusListenerId = _engine->addStatusChangeListener([this](BaseEngine * /*engine*/, BaseEngine::EngineStatus status) {
        switch (status) {
            case BaseEngine::EngineStatus::ON_START:
                onStart();
                break;
            case BaseEngine::EngineStatus::ON_PAUSE:
                onPause();
                break;
            case BaseEngine::EngineStatus::ON_RESUME:
                onResume();
                break;
            case BaseEngine::EngineStatus::ON_CLOSE:
                onClose();
                break;
            default:
                break;
        }
    });

    se::ScriptEngine *scriptEngine = se::ScriptEngine::getInstance();
    scriptEngine->setExceptionCallback([this](const char *location, const char *message, const char *stack) {
        handleException(location, message, stack);
    });
    scriptEngine->start();
    return 0;
}

int OrvixApplication::run(int /*argc*/, const char ** /*argv*/) { return _engine->run(); }
int OrvixApplication::pause() { return _engine->pause(); }
int OrvixApplication::resume() { return _engine->resume(); }
int OrvixApplication::restart() { return _engine->restart(); }

void OrvixApplication::close() {
    if (_systemWindow) {
        _systemWindow->closeWindow();
    }
}

void OrvixApplication::onClose() { _engine->close(); }

void OrvixApplication::setArgumentsInternal(int argc, const char **argv) {
    _argv.clear();
    _argv.reserve(argc > 0 ? static_cast<size_t>(argc) : 0);
    for (int i = 0; i < argc; ++i) {
        _argv.emplace_back(argv[i]);
    }
}

void OrvixApplication::createWindow(const char *title, int32_t x, int32_t y, int32_t width, int32_t height, int32_t flags) {
    if (_systemWindow) {
        _systemWindow->createWindow(title, x, y, width, height, flags);
    }
}

void OrvixApplication::createWindow(const char *title, int32_t width, int32_t height, int32_t flags) {
    if (_systemWindow) {
        _systemWindow->createWindow(title, width, height, flags);
    }
}

// The debugger port search, the script-file runner and the key store belong to the script
// environment, which this build does not have yet: each says so instead of failing silently.
bool OrvixApplication::setDebugIpAndPort(const std::string &serverAddr, uint32_t port, bool /*isWaitForConnect*/) {
    OX_LOGE("setDebugIpAndPort(%s, %u): the script debugger is not available in this build\n", serverAddr.c_str(), port);
    return false;
}

bool OrvixApplication::runScript(const std::string &filePath) {
    OX_LOGE("runScript(%s): script files cannot be run in this build yet\n", filePath.c_str());
    return false;
}

void OrvixApplication::handleException(const char *location, const char *message, const char *stack) {
    OX_LOGE("\nUncaught Exception:\n - location :  %s\n - msg : %s\n - detail : \n      %s\n", location, message, stack);
}

void OrvixApplication::setXXTeaKey(const std::string &key) {
    if (!key.empty()) {
        OX_LOGE("setXXTeaKey: compiled scripts are not supported in this build yet\n");
    }
}

} // namespace ox
