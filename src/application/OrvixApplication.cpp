#include "application/OrvixApplication.h"

#include <cstring>

#include "base/Log.h"
#include "script/jswrapper/v8/ScriptEngine.h"
#include "bindings/manual/jsb_global.h"
#include "bindings/manual/jsb_global_init.h"
#include "bindings/manual/jsb_module_register.h"
#include "platform/BasePlatform.h"
#include "platform/BaseEngine.h"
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
    jsb_init_file_operation_delegate();
    scriptEngine->setExceptionCallback([this](const char *location, const char *message, const char *stack) {
        handleException(location, message, stack);
    });
    jsb_register_all_modules();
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

bool OrvixApplication::setDebugIpAndPort(const std::string &serverAddr, uint32_t port, bool isWaitForConnect) {
    return configureScriptDebugger(serverAddr, port, isWaitForConnect);
}

bool OrvixApplication::runScript(const std::string &filePath) { return runScriptFile(filePath); }

namespace {

// The first line of text, without the separators that end it.
std::string firstLine(const char *text) {
    std::string line(text, std::strcspn(text, "\n"));
    while (!line.empty() && (line.back() == ' ' || line.back() == ':' || line.back() == '\r')) line.pop_back();
    return line;
}

// "message (file:line:column)": a location carries the source line and a caret below it.
std::string summaryOf(const char *location, const char *message) {
    std::string summary = firstLine(message);
    const std::string where = firstLine(location);
    if (!where.empty()) summary += " (" + where + ")";
    return summary;
}

} // namespace

// A script that throws on every frame would write its report every frame: a report the same as
// the last one is counted instead, and the count is logged once a second while it goes on, and
// before the next different report.
void OrvixApplication::handleException(const char *location, const char *message, const char *stack) {
    constexpr auto REPEAT_SUMMARY_INTERVAL = std::chrono::seconds(1);
    const auto now = std::chrono::steady_clock::now();
    _lastExceptionSummary = summaryOf(location, message);
    std::string text = std::string(location) + '\0' + message + '\0' + stack;
    if (text == _lastException.text) {
        ++_lastException.repeats;
        if (now - _lastException.loggedAt < REPEAT_SUMMARY_INTERVAL) return;
    }
    if (_lastException.repeats > 0) {
        OX_LOG_AT(LogLevel::ERROR, "The uncaught exception above came again %llu more times",
                  static_cast<unsigned long long>(_lastException.repeats));
        _lastException.repeats = 0;
        _lastException.loggedAt = now;
        if (text == _lastException.text) return;
    }
    _lastException = {std::move(text), 0, now};
    OX_LOGE("\nUncaught Exception:\n - location :  %s\n - msg : %s\n - detail : \n      %s\n", location, message, stack);
}

void OrvixApplication::setXXTeaKey(const std::string &key) { storeScriptDecryptionKey(key); }

} // namespace ox
