#include "bindings/manual/jsb_global.h"

#include <algorithm>
#include <chrono>
#include <unordered_map>
#include <cstdlib>
#include <vector>

#include "base/DeferredReleasePool.h"
#include "base/EngineServices.h"
#include "base/Scheduler.h"
#include "base/threading/ThreadPool.h"
#include "bindings/auto/jsb_global_manual_auto.h"
#include "bindings/auto/jsb_text_codecs_auto.h"
#include "script/jswrapper/v8/SeApi.h"
#include "bindings/manual/internal/ScriptArgs.h"
#include "bindings/manual/internal/ScriptCodecs.h"
#include "platform/BasePlatform.h"
#include "platform/editbox/EditBox.h"
#include "platform/BaseEngine.h"
#include "platform/interfaces/modules/ISystem.h"
#include "platform/interfaces/modules/ISystemWindow.h"
#include "platform/interfaces/modules/ISystemWindowManager.h"

ox::LegacyThreadPool *gIOThreadPool = nullptr; // NOLINT(readability-identifier-naming)

namespace {

se::Object *__jsbObj = nullptr; // NOLINT(bugprone-reserved-identifier)

constexpr int IO_THREAD_COUNT = 5;

ox::ISystem *systemInterface() {
    auto *platform = ox::BasePlatform::getPlatform();
    return platform ? platform->getInterface<ox::ISystem>() : nullptr;
}

std::shared_ptr<ox::BaseEngine> currentEngine() { return ox::BaseEngine::getCurrent(); }

} // namespace

// The functions the declarations (global.toml) name, each defined on its object by a definer.
namespace ox::global_manual {

// --- functions on jsb ---

bool jsc_garbageCollect(se::State & /*s*/) { // NOLINT(readability-identifier-naming)
    se::ScriptEngine::getInstance()->garbageCollect();
    return true;
}

bool jsc_dumpNativePtrToSeObjectMap(se::State & /*s*/) { // NOLINT(readability-identifier-naming)
    std::vector<std::pair<std::string, void *>> entries;
    for (auto it = se::NativePtrToObjectMap::begin(); it != se::NativePtrToObjectMap::end(); ++it) {
        se::Class *cls = it->second->_getClass();
        entries.emplace_back(cls ? cls->getName() : std::string(), it->first);
    }
    std::stable_sort(entries.begin(), entries.end(), [](const auto &a, const auto &b) { return a.first < b.first; });
    const int total = static_cast<int>(entries.size());
    OX_LOGD(">>> total: %d, Dump (native -> jsobj) map begin", total);
    for (const auto &[name, ptr] : entries) OX_LOGD("%s: %p", name.c_str(), ptr);
    OX_LOGD(">>> total: %d, Dump (native -> jsobj) map end", total);
    return true;
}

bool JSB_openURL(se::State &s) { // NOLINT(readability-identifier-naming)
    const auto &args = s.argList();
    if (args.empty()) {
        JSB_REPORT_ARGC(args.size(), 1);
        return false;
    }
    std::string url;
    JSB_CHECK(ox::jsb_internal::textArg(args[0], &url), "JSB_openURL", "url is invalid!");
    if (auto *sys = systemInterface()) sys->openURL(url);
    return true;
}

bool JSB_copyTextToClipboard(se::State &s) { // NOLINT(readability-identifier-naming)
    const auto &args = s.argList();
    if (args.empty()) {
        JSB_REPORT_ARGC(args.size(), 1);
        return false;
    }
    std::string text;
    JSB_CHECK(ox::jsb_internal::textArg(args[0], &text), "JSB_copyTextToClipboard", "text is invalid!");
    if (auto *sys = systemInterface()) sys->copyTextToClipboard(text);
    return true;
}

bool JSB_setPreferredFramesPerSecond(se::State &s) { // NOLINT(readability-identifier-naming)
    const auto &args = s.argList();
    if (args.empty()) {
        JSB_REPORT_ARGC(args.size(), 1);
        return false;
    }
    if (auto engine = currentEngine()) engine->setPreferredFramesPerSecond(args[0].toInt32());
    return true;
}

bool JSB_setCursorEnabled(se::State &s) { // NOLINT(readability-identifier-naming)
    const auto &args = s.argList();
    JSB_CHECK(args.size() == 1, "JSB_setCursorEnabled", "Invalid number of arguments");
    const se::Value &v = args[0];
    bool enabled = false;
    if (v.isNumber()) {
        enabled = v.toDouble() != 0.0;
    } else if (!v.isNullOrUndefined()) {
        enabled = v.isBoolean() ? v.toBoolean() : true;
    }
    auto *platform = ox::BasePlatform::getPlatform();
    auto *manager = platform ? platform->getInterface<ox::ISystemWindowManager>() : nullptr;
    if (ox::ISystemWindow *window = manager ? manager->getWindow(ox::ISystemWindow::MAIN_WINDOW_ID) : nullptr) {
        window->setCursorEnabled(enabled);
    }
    return true;
}

// The options of showInputBox in the order they are read; a missing required one counts as a
// wrong type.
enum class OptionType { STRING, NUMBER, BOOLEAN };
struct InputBoxOption {
    const char *name;
    bool required;
    OptionType type;
    const char *message;
    void (*apply)(ox::EditBox::ShowInfo &, const se::Value &);
};
#define OX_OPTION(name, required, type, message, expr) \
    {name, required, OptionType::type, message, [](ox::EditBox::ShowInfo &i, const se::Value &v) { expr; }}
const InputBoxOption INPUT_BOX_OPTIONS[] = {
    OX_OPTION("defaultValue", true, STRING, "defaultValue is invalid!", i.defaultValue = v.toString()),
    OX_OPTION("maxLength", true, NUMBER, "maxLength is invalid!", i.maxLength = v.toInt32()),
    OX_OPTION("multiple", true, BOOLEAN, "multiple is invalid!", i.isMultiline = v.toBoolean()),
    OX_OPTION("confirmHold", false, BOOLEAN, "confirmHold is invalid!", i.confirmHold = v.toBoolean()),
    OX_OPTION("confirmType", false, STRING, "confirmType is invalid!", i.confirmType = v.toString()),
    OX_OPTION("inputType", false, STRING, "inputType is invalid!", i.inputType = v.toString()),
    OX_OPTION("originX", false, NUMBER, "originX is invalid!", i.x = v.toInt32()),
    OX_OPTION("originY", false, NUMBER, "originY is invalid!", i.y = v.toInt32()),
    OX_OPTION("width", false, NUMBER, "width is invalid!", i.width = v.toInt32()),
    OX_OPTION("height", false, NUMBER, "height is invalid!", i.height = v.toInt32()),
    OX_OPTION("fontSize", false, NUMBER, "fontSize is invalid!", i.fontSize = static_cast<int32_t>(v.toUint32())),
    OX_OPTION("fontColor", false, NUMBER, "fontColor is invalid!", i.fontColor = v.toUint32()),
    OX_OPTION("isBold", false, BOOLEAN, "isBold is invalid!", i.isBold = v.toBoolean()),
    OX_OPTION("isItalic", false, BOOLEAN, "isItalic is invalid!", i.isItalic = v.toBoolean()),
    OX_OPTION("isUnderline", false, BOOLEAN, "isUnderline is invalid!", i.isUnderline = v.toBoolean()),
    OX_OPTION("underlineColor", false, NUMBER, "underlinrColor is invalid!", i.underlineColor = v.toUint32()),
    OX_OPTION("backColor", false, NUMBER, "backColor is invalid!", i.backColor = v.toUint32()),
    OX_OPTION("backgroundColor", false, NUMBER, "backgroundColor is invalid!", i.backgroundColor = v.toUint32()),
    OX_OPTION("textAlignment", false, NUMBER, "textAlignment is invalid!", i.textAlignment = v.toUint32()),
};
#undef OX_OPTION

bool hasOptionType(const se::Value &v, OptionType type) {
    switch (type) {
        case OptionType::STRING: return v.isString();
        case OptionType::NUMBER: return v.isNumber();
        case OptionType::BOOLEAN: return v.isBoolean();
    }
    return false;
}

bool JSB_showInputBox(se::State &s) { // NOLINT(readability-identifier-naming)
    const auto &args = s.argList();
    if (args.size() != 1) {
        JSB_REPORT_ARGC(args.size(), 1);
        return false;
    }
    JSB_CHECK(args[0].isObject(), "JSB_showInputBox", "options is invalid!");
    se::Object *options = args[0].toObject();
    ox::EditBox::ShowInfo info;
    for (const InputBoxOption &option : INPUT_BOX_OPTIONS) {
        se::Value v;
        const bool present = options->getProperty(option.name, &v) && !v.isUndefined();
        if (!present && !option.required) continue;
        JSB_CHECK(present && hasOptionType(v, option.type), "JSB_showInputBox", "%s", option.message);
        option.apply(info, v);
    }
    ox::EditBox::show(info);
    return true;
}

bool JSB_hideInputBox(se::State & /*s*/) { // NOLINT(readability-identifier-naming)
    ox::EditBox::hide();
    return true;
}

bool JSB_saveByteCode(se::State &s) { // NOLINT(readability-identifier-naming)
    const auto &args = s.argList();
    JSB_CHECK(args.size() == 2, "JSB_saveByteCode", "Invalid number of arguments");
    std::string source;
    std::string target;
    JSB_CHECK(ox::jsb_internal::textArg(args[0], &source) && ox::jsb_internal::textArg(args[1], &target),
              "JSB_saveByteCode", "Error processing arguments");
    s.result().setBoolean(se::ScriptEngine::getInstance()->saveByteCodeToFile(source, target));
    return true;
}

bool jsb_createExternalArrayBuffer(se::State &s) { // NOLINT(readability-identifier-naming)
    const auto &args = s.argList();
    if (args.size() != 1) {
        JSB_REPORT_ARGC(args.size(), 1);
        return false;
    }
    const uint32_t byteLength = args[0].toUint32();
    if (byteLength == 0) {
        s.result().setNull();
        return true;
    }
    void *block = std::calloc(byteLength, 1);
    if (!block) {
        SE_REPORT_ERROR("out of memory for an ArrayBuffer of %u bytes", byteLength);
        return false;
    }
    se::HandleObject buffer(se::Object::createExternalArrayBufferObject(
        block, byteLength, [](void *contents, size_t /*len*/, void * /*userData*/) { std::free(contents); }));
    s.result().setObject(buffer);
    return true;
}

bool JSB_process_get_argv(se::State &s) { // NOLINT(readability-identifier-naming)
    const auto arguments = ox::engineServices().arguments;
    const std::vector<std::string> argv = arguments ? arguments() : std::vector<std::string>{};
    se::HandleObject array(se::Object::createArrayObject(argv.size()));
    for (uint32_t i = 0; i < argv.size(); ++i) array->setArrayElement(i, se::Value(argv[i]));
    s.result().setObject(array);
    return true;
}

// --- functions on the global object ---

bool JSBCore_platform(se::State &s) { // NOLINT(readability-identifier-naming)
    auto *platform = ox::BasePlatform::getPlatform();
    s.result().setInt32(platform ? platform->getOSType() : 0);
    return true;
}

bool JSBCore_os(se::State &s) { // NOLINT(readability-identifier-naming)
    s.result().setString("OS X");
    return true;
}

bool JSB_getOSVersion(se::State &s) { // NOLINT(readability-identifier-naming)
    auto *sys = systemInterface();
    s.result().setString(sys ? sys->getSystemVersion() : std::string());
    return true;
}

bool JSB_supportHPE(se::State &s) { // NOLINT(readability-identifier-naming)
    s.result().setBoolean(false);
    return true;
}

bool JSBCore_getCurrentLanguage(se::State &s) { // NOLINT(readability-identifier-naming)
    auto *sys = systemInterface();
    s.result().setString(sys ? sys->getCurrentLanguageToString() : std::string());
    return true;
}

bool JSBCore_getCurrentLanguageCode(se::State &s) { // NOLINT(readability-identifier-naming)
    auto *sys = systemInterface();
    s.result().setString(sys ? sys->getCurrentLanguageCode() : std::string());
    return true;
}

bool JSB_core_restartVM(se::State & /*s*/) { // NOLINT(readability-identifier-naming)
    if (const auto restart = ox::engineServices().restart) restart();
    return true;
}

bool JSB_closeWindow(se::State & /*s*/) { // NOLINT(readability-identifier-naming)
    if (const auto close = ox::engineServices().close) close();
    return true;
}

bool JSB_isObjectValid(se::State &s) { // NOLINT(readability-identifier-naming)
    const auto &args = s.argList();
    if (args.size() != 1) {
        SE_REPORT_ERROR("Invalid number of arguments: %d. Expecting: 1", static_cast<int>(args.size()));
        return false;
    }
    s.result().setBoolean(args[0].isObject() && args[0].toObject()->getPrivateData() != nullptr);
    return true;
}

// The process exit code a game asks for: none (undefined, null) is a normal end; a game that
// passes something no shell can take as an exit code still asked for a failure, so it ends with 1.
int32_t requestedExitCode(const se::ValueList &args) {
    if (args.empty() || args[0].isNullOrUndefined()) return 0;
    const double code = args[0].isNumber() ? args[0].toNumber() : -1.0;
    if (code >= 0.0 && code <= 255.0 && code == static_cast<double>(static_cast<int32_t>(code))) {
        return static_cast<int32_t>(code);
    }
    OX_LOGW("__exit: the exit code must be a whole number from 0 to 255; the program ends with 1");
    return 1;
}

bool JSB_exit(se::State &s) { // NOLINT(readability-identifier-naming)
    if (auto *platform = ox::BasePlatform::getPlatform()) platform->exitWith(requestedExitCode(s.argList()));
    return true;
}

bool js_performance_now(se::State &s) { // NOLINT(readability-identifier-naming)
    const auto elapsed = std::chrono::steady_clock::now() - se::ScriptEngine::getInstance()->getStartTime();
    const auto micros = std::chrono::duration_cast<std::chrono::nanoseconds>(elapsed).count() / 1000;
    s.result().setDouble(static_cast<double>(micros) * 0.001);
    return true;
}

} // namespace ox::global_manual

namespace {

// jsb as the script left it, or a new plain object stored as the global "jsb".
se::Object *obtainJsbObject(se::Object *global) {
    se::Value jsbVal;
    if (global->getProperty("jsb", &jsbVal) && jsbVal.isObject()) {
        jsbVal.toObject()->incRef();
        return jsbVal.toObject();
    }
    se::Object *jsb = se::Object::createPlainObject();
    global->setProperty("jsb", se::Value(jsb));
    return jsb; // keeps the creation reference
}

std::unordered_map<uint64_t, se::Value> gKeptCallbacks;
uint64_t gNextCallbackId = 1;

} // namespace

namespace ox::jsb_internal {

uint64_t keepCallback(const se::Value &callback) {
    const uint64_t id = gNextCallbackId++;
    gKeptCallbacks.emplace(id, callback);
    return id;
}

bool takeCallback(uint64_t id, se::Value *out) {
    auto it = gKeptCallbacks.find(id);
    if (it == gKeptCallbacks.end()) return false;
    *out = std::move(it->second);
    gKeptCallbacks.erase(it);
    return true;
}

void dropAllCallbacks() { gKeptCallbacks.clear(); }

se::Object *jsbObject() { return __jsbObj; }

uint32_t currentVMId() {
    auto *engine = se::ScriptEngine::getInstance();
    return engine ? engine->getVMId() : 0;
}

bool postToEngineThread(uint32_t vmId, std::function<void()> fn) {
    auto engine = currentEngine();
    std::shared_ptr<Scheduler> scheduler = engine ? engine->getScheduler() : nullptr;
    if (!scheduler) return false;
    scheduler->performFunctionInOrvixThread([vmId, fn = std::move(fn)] {
        auto *se = se::ScriptEngine::getInstance();
        if (se && se->isValid() && se->getVMId() == vmId) fn();
    });
    return true;
}

} // namespace ox::jsb_internal

bool jsb_register_global_variables(se::Object *global) { // NOLINT(readability-identifier-naming)
    gIOThreadPool = ox::LegacyThreadPool::newFixedThreadPool(IO_THREAD_COUNT);

    jsb_global_define_modules(global);

    __jsbObj = obtainJsbObject(global);
    jsb_global_define_jsb(__jsbObj);

    se::HandleObject process(se::Object::createPlainObject());
    jsb_global_define_process(process.get());
    __jsbObj->setProperty("process", se::Value(process));

    se::HandleObject zipUtils(se::Object::createPlainObject());
    jsb_global_define_zipUtils(zipUtils.get());
    __jsbObj->setProperty("zipUtils", se::Value(zipUtils));
    jsb_global_define_images(__jsbObj);

    jsb_global_define_global(global);

    se::HandleObject performance(se::Object::createPlainObject());
    jsb_global_define_performance(performance.get());
    global->setProperty("performance", se::Value(performance));

    register_all_text_codecs(global);

    se::ScriptEngine *se = se::ScriptEngine::getInstance();
    se->addBeforeCleanupHook([] {
        delete gIOThreadPool; // stops and joins the workers; queued tasks are dropped
        gIOThreadPool = nullptr;
        ox::jsb_internal::dropAllCallbacks();
        ox::DeferredReleasePool::clear();
    });
    se->addAfterCleanupHook([] {
        ox::DeferredReleasePool::clear();
        ox::jsb_internal::clearModuleCache();
        if (__jsbObj) {
            __jsbObj->decRef();
            __jsbObj = nullptr;
        }
    });
    return true;
}

bool attachClassExtend(const std::string &nsName, const std::string &className) {
    se::Object *global = se::ScriptEngine::getInstance()->getGlobalObject();
    se::Value nsVal;
    se::Value oxVal;
    se::Value classVal;
    se::Value extendVal;
    if (!global->getProperty(nsName, &nsVal) || !nsVal.isObject()) return false;
    if (!global->getProperty("ox", &oxVal) || !oxVal.isObject()) return false;
    if (!oxVal.toObject()->getProperty("Class", &classVal) || !classVal.isObject()) return false;
    if (!classVal.toObject()->getProperty("extend", &extendVal) || !extendVal.isObject() ||
        !extendVal.toObject()->isFunction()) {
        return false;
    }
    se::Value target;
    if (!nsVal.toObject()->getProperty(className, &target) || !target.isObject()) return false;
    return target.toObject()->setProperty("extend", extendVal);
}
