// require, requireModule and the exports cache of the live VM.
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

#include "bindings/auto/jsb_global_manual_auto.h"
#include "script/jswrapper/v8/SeApi.h"
#include "bindings/manual/internal/ModuleSource.h"
#include "bindings/manual/internal/ScriptArgs.h"
#include "bindings/manual/internal/ScriptCodecs.h"
#include "bindings/manual/jsb_global.h"
#include "base/FileUtils.h"

namespace {

// Module exports by full path; undefined for a module that did not evaluate.
std::unordered_map<std::string, se::Value> gModuleCache;
// Full paths whose evaluation is running, so a require cycle ends instead of recursing.
std::unordered_set<std::string> gModulesLoading;

bool endsWith(std::string_view s, std::string_view suffix) {
    return s.size() >= suffix.size() && s.substr(s.size() - suffix.size()) == suffix;
}

} // namespace

// The functions the declarations name (global.toml), defined on their object by its definer.
namespace ox::global_manual {

bool require(se::State &s) { // NOLINT(readability-identifier-naming)
    const auto &args = s.argList();
    if (args.empty()) {
        JSB_REPORT_ARGC(0, 1);
        return false;
    }
    JSB_CHECK(args[0].isString(), "require", "Error processing arguments");
    return runScriptFile(args[0].toString(), &s.result());
}

bool moduleRequire(se::State &s) { // NOLINT(readability-identifier-naming)
    const auto &args = s.argList();
    if (args.empty()) {
        JSB_REPORT_ARGC(0, 2);
        return false;
    }
    // A call from a start script passes no directory; undefined counts as that too.
    const bool hasDir = args.size() > 1 && !args[1].isUndefined();
    JSB_CHECK(args[0].isString() && (!hasDir || args[1].isString()), "moduleRequire", "Error processing arguments");
    // A module that is not there fails the call (logged), gives undefined and lets the script go
    // on, so a bundle can ask for an optional module.
    return doModuleRequire(args[0].toString(), &s.result(), hasDir ? args[1].toString() : std::string());
}

} // namespace ox::global_manual

namespace ox::jsb_internal {

void clearModuleCache() {
    gModuleCache.clear();
    gModulesLoading.clear();
}

} // namespace ox::jsb_internal

bool doModuleRequire(const std::string &path, se::Value *ret, const std::string &callerDir) {
    se::AutoHandleScope scope;
    se::ScriptEngine *engine = se::ScriptEngine::getInstance();
    const auto &delegate = engine->getFileOperationDelegate();
    if (!delegate.onGetStringFromFile || !delegate.onResolvePath) {
        se::logWithTag(ox::LogLevel::ERROR, "E/", "doModuleRequire %s: no script file delegate", path.c_str());
        return false;
    }

    const std::string pathWithSuffix = endsWith(path, ".js") ? path : path + ".js";
    std::string text = delegate.onGetStringFromFile(pathWithSuffix);
    std::string fullPath;
    if (text.empty() && !callerDir.empty()) {
        std::string candidate = callerDir;
        if (!endsWith(candidate, "/")) candidate += '/';
        candidate += path;
        auto *fs = ox::FileUtils::getInstance();
        if (fs && fs->isDirectoryExist(candidate)) {
            if (!endsWith(candidate, "/")) candidate += '/';
            candidate += "index.js";
        } else if (!endsWith(path, ".js")) {
            candidate += ".js";
        }
        fullPath = delegate.onResolvePath(candidate);
        text = delegate.onGetStringFromFile(fullPath);
    } else {
        fullPath = delegate.onResolvePath(pathWithSuffix);
    }
    if (text.empty()) {
        se::logWithTag(ox::LogLevel::ERROR, "E/", "doModuleRequire %s, buffer is empty!\n", path.c_str());
        return false;
    }

    if (auto cached = gModuleCache.find(fullPath); cached != gModuleCache.end()) {
        if (ret) *ret = cached->second;
        return true;
    }
    if (!gModulesLoading.insert(fullPath).second) {
        se::logWithTag(ox::LogLevel::ERROR, "E/", "doModuleRequire %s: required again while it loads", path.c_str());
        return false;
    }

    auto *fs = ox::FileUtils::getInstance();
    const std::string moduleDir = fs ? fs->getFileDir(fullPath) : std::string();
    const std::string source = ox::jsb_internal::wrapModuleSource(text, moduleDir);
    const std::string evalName = ox::jsb_internal::moduleEvaluationName(fullPath);
    const bool ok = engine->evalString(source.data(), static_cast<uint32_t>(source.size()), nullptr, evalName.c_str());
    gModulesLoading.erase(fullPath);

    se::Value exports;
    se::Value moduleVal;
    const bool hasModule = engine->getGlobalObject()->getProperty("module", &moduleVal) && moduleVal.isObject();
    if (ok && hasModule && moduleVal.toObject()->getProperty("exports", &exports)) {
        if (ret) *ret = exports;
        gModuleCache[fullPath] = exports;
    } else {
        gModuleCache[fullPath] = se::Value::Undefined;
    }
    if (hasModule) moduleVal.toObject()->setProperty("exports", se::Value::Undefined);
    return ok;
}

bool runScriptFile(const std::string &path, se::Value *ret) {
    se::AutoHandleScope scope;
    return se::ScriptEngine::getInstance()->runScript(path, ret);
}

bool runScriptModule(const std::string &path, se::Value *ret) { return doModuleRequire(path, ret, std::string()); }
