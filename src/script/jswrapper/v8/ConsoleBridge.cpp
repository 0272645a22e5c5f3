#include "script/jswrapper/v8/internal/ConsoleBridge.h"

#include <v8.h>

#include "base/Log.h"

#include <string>

#include "script/jswrapper/v8/Object.h"
#include "script/jswrapper/v8/ScriptEngine.h"
#include "script/jswrapper/v8/State.h"
#include "script/jswrapper/v8/Wrappers.h"

namespace se::internal {

namespace {

enum ConsoleMethod { kLog, kDebug, kInfo, kWarn, kError, kAssert, kMethodCount };

// The console's own methods as they were before the bridge replaced them.
Value savedConsole[kMethodCount];

void logLine(ox::LogLevel level, const std::string &message) {
    if (ox::logEnabled(level)) {
        ox::Log::logMessage(0, level, "JS: %s", message.c_str());
    }
}

// "%d", "%f" and "%s" take the next argument in turn; what cannot be placed is appended.
void logArguments(const ValueList &args, size_t first, ox::LogLevel level) {
    const size_t n = args.size();
    if (n == first + 1) {
        logLine(level, args[first].toStringForce());
        return;
    }
    if (n < 2 || n <= first) return;
    std::string message = args[first].toStringForce();
    for (size_t i = first + 1; i < n; ++i) {
        const std::string text = args[i].toStringForce();
        const size_t pos = message.find('%');
        if (pos != std::string::npos && pos + 1 < message.size() &&
            (message[pos + 1] == 'd' || message[pos + 1] == 'f' || message[pos + 1] == 's')) {
            message.replace(pos, 2, text);
        } else {
            message += ' ';
            message += text;
        }
    }
    logLine(level, message);
}

bool forward(State &s, ConsoleMethod method, ox::LogLevel level) {
    logArguments(s.argList(), 0, level);
    if (savedConsole[method].isObject()) {
        savedConsole[method].toObject()->call(s.argList(), s.receiver());
    }
    return true;
}

bool jsbConsoleLog(State &s) { return forward(s, kLog, ox::LogLevel::DEBUG); }
bool jsbConsoleDebug(State &s) { return forward(s, kDebug, ox::LogLevel::DEBUG); }
bool jsbConsoleInfo(State &s) { return forward(s, kInfo, ox::LogLevel::INFO); }
bool jsbConsoleWarn(State &s) { return forward(s, kWarn, ox::LogLevel::WARN); }
bool jsbConsoleError(State &s) { return forward(s, kError, ox::LogLevel::ERROR); }
bool jsbConsoleAssert(State &s) {
    const ValueList &args = s.argList();
    if (args.empty() || !args[0].isBoolean() || args[0].toBoolean()) return true;
    logArguments(args, 1, ox::LogLevel::WARN);
    if (savedConsole[kAssert].isObject()) {
        savedConsole[kAssert].toObject()->call(args, s.receiver());
    }
    return true;
}
SE_BIND_FUNC(jsbConsoleLog)
SE_BIND_FUNC(jsbConsoleDebug)
SE_BIND_FUNC(jsbConsoleInfo)
SE_BIND_FUNC(jsbConsoleWarn)
SE_BIND_FUNC(jsbConsoleError)
SE_BIND_FUNC(jsbConsoleAssert)

bool jsbLog(State &s) {
    const ValueList &args = s.argList();
    if (!args.empty() && args[0].isString()) {
        OX_LOGD("JS: %s", args[0].toString().c_str());
    }
    return true;
}
SE_BIND_FUNC(jsbLog)

bool jsbForceGC(State & /*s*/) {
    if (ScriptEngine *engine = ScriptEngine::getInstance()) engine->garbageCollect();
    return true;
}
SE_BIND_FUNC(jsbForceGC)

struct BridgeEntry {
    const char *name;
    v8::FunctionCallback entry;
};
// In this order the console's methods are saved and replaced.
constexpr BridgeEntry BRIDGE[kMethodCount] = {
    {"log", SE_ENTRY(jsbConsoleLog)},     {"debug", SE_ENTRY(jsbConsoleDebug)},
    {"info", SE_ENTRY(jsbConsoleInfo)},   {"warn", SE_ENTRY(jsbConsoleWarn)},
    {"error", SE_ENTRY(jsbConsoleError)}, {"assert", SE_ENTRY(jsbConsoleAssert)},
};

} // namespace

void installConsoleBridge(Object *console) {
    for (int i = 0; i < kMethodCount; ++i) {
        console->getProperty(BRIDGE[i].name, &savedConsole[i]);
        console->defineFunction(BRIDGE[i].name, BRIDGE[i].entry);
    }
}

void releaseConsoleBridge() {
    for (Value &saved : savedConsole) {
        saved.setUndefined();
    }
}

void installGlobalFunctions(Object *global) {
    global->defineFunction("log", SE_ENTRY(jsbLog));
    global->defineFunction("forceGC", SE_ENTRY(jsbForceGC));
}

} // namespace se::internal
