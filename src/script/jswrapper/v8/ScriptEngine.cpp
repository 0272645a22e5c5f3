#include "script/jswrapper/v8/ScriptEngine.h"

#include <libplatform/libplatform.h>
#include <v8.h>

#include <cstdint>
#include <mutex>
#include <new>
#include <thread>
#include <utility>

#include "script/jswrapper/v8/Class.h"
#include "script/jswrapper/v8/LogWithTag.h"
#include "script/jswrapper/v8/NativePtrToObjectMap.h"
#include "script/jswrapper/v8/Object.h"
#include "script/jswrapper/v8/ScriptEngineEvents.h"
#include "script/jswrapper/v8/Utils.h"
#include "script/jswrapper/v8/internal/ConsoleBridge.h"

namespace se {

ScriptEngine *ScriptEngine::instance = nullptr;
ScriptEngine::DebuggerInfo ScriptEngine::debuggerInfo;

namespace {

// V8 comes up once per process and stays; so does the allocator of isolates we create.
std::unique_ptr<v8::Platform> *gPlatform = nullptr;
v8::ArrayBuffer::Allocator *gArrayBufferAllocator = nullptr;

// In this order: an unknown flag would make V8 ignore every flag after it.
constexpr const char *V8_FLAGS[] = {" --expose-gc-as=__jsb_gc__", " --no-flush-bytecode --no-lazy", " --no-turbo-escape"};

// Registering the native classes and running the start-up scripts allocate about 3 MB of young
// objects; with V8's default first young generation (1 MB semi-spaces) that costs a scavenge
// before the first frame and leaves both semi-spaces touched. Semi-spaces of 2 MB hold it all.
constexpr size_t INITIAL_YOUNG_GENERATION_BYTES = size_t{6} << 20;

std::once_flag gV8Up;

void bringUpV8Once() {
    gPlatform = new (std::nothrow) std::unique_ptr<v8::Platform>();
    if (!gPlatform) return;
    *gPlatform = v8::platform::NewDefaultPlatform(0, v8::platform::IdleTaskSupport::kDisabled,
                                                  v8::platform::InProcessStackDumping::kDisabled, nullptr);
    v8::V8::InitializePlatform(gPlatform->get());
    std::string flags;
    for (const char *flag : V8_FLAGS) {
        flags += flag;
    }
    if (!flags.empty()) {
        v8::V8::SetFlagsFromString(flags.c_str(), flags.size());
    }
    v8::V8::Initialize();
}

// Whichever thread comes first brings V8 up; the others wait for it.
void bringUpV8() { std::call_once(gV8Up, bringUpV8Once); }

v8::Isolate *newIsolate() {
    if (!gPlatform) return nullptr;
    if (!gArrayBufferAllocator) {
        gArrayBufferAllocator = v8::ArrayBuffer::Allocator::NewDefaultAllocator();
    }
    v8::Isolate::CreateParams params;
    params.array_buffer_allocator = gArrayBufferAllocator;
    params.constraints.set_initial_young_generation_size_in_bytes(INITIAL_YOUNG_GENERATION_BYTES);
    return v8::Isolate::New(params);
}

// The isolate and context made early for the first start, on a thread that is over once taken.
struct EarlyIsolate {
    std::thread maker;
    v8::Isolate *isolate{nullptr};
    v8::Global<v8::Context> context;
    bool waiting{false};
    ~EarlyIsolate() {
        if (maker.joinable()) maker.join();
    }
};
EarlyIsolate gEarlyIsolate;

void makeEarlyIsolate() {
    bringUpV8();
    v8::Isolate *isolate = newIsolate();
    if (!isolate) return;
    {
        v8::Isolate::Scope isolateScope(isolate);
        v8::HandleScope scope(isolate);
        gEarlyIsolate.context.Reset(isolate, v8::Context::New(isolate));
    }
    gEarlyIsolate.isolate = isolate;
}

// The early isolate (null when none waits) and, in `*context`, its context.
v8::Isolate *takeEarlyIsolate(v8::Global<v8::Context> *context) {
    if (!gEarlyIsolate.waiting) return nullptr;
    gEarlyIsolate.waiting = false;
    gEarlyIsolate.maker.join();
    *context = std::move(gEarlyIsolate.context);
    v8::Isolate *isolate = gEarlyIsolate.isolate;
    gEarlyIsolate.isolate = nullptr;
    return isolate;
}

// V8 guards the stack of the thread that made the isolate; the engine runs script on its own.
void guardThisThreadsStack(v8::Isolate *isolate) {
    constexpr uintptr_t V8_STACK_BYTES = 984 * 1024; // V8's default stack size
    const auto here = reinterpret_cast<uintptr_t>(__builtin_frame_address(0));
    isolate->SetStackLimit(here - V8_STACK_BYTES);
}

void announce(int32_t phase) { ox::event::broadcast<ox::events::ScriptEngine>(phase); }

void onFatalErrorCallback(const char *location, const char *message) {
    std::string text = "[FATAL ERROR] location: ";
    text += location ? location : "";
    text += ", message: ";
    text += message ? message : "";
    logWithTag(ox::LogLevel::ERROR, "E/", "%s\n", text.c_str());
    if (ScriptEngine *engine = ScriptEngine::getInstance()) {
        engine->callExceptionCallback(location ? location : "", message ? message : "", "(no stack information)");
    }
}

void onOOMErrorCallback(const char *location, bool isHeapOom) {
    const std::string detail = std::string("is heap out of memory: ") + (isHeapOom ? "true" : "false");
    const std::string text = std::string("[OOM ERROR] location: ") + (location ? location : "") + ", " + detail;
    logWithTag(ox::LogLevel::ERROR, "E/", "%s\n", text.c_str());
    if (ScriptEngine *engine = ScriptEngine::getInstance()) {
        engine->callExceptionCallback(location ? location : "", detail.c_str(), "(no stack information)");
    }
}

// Maps may move or die in a collection: what the call paths learnt of them is forgotten.
void forgetMapsOnCollection(v8::Isolate *, v8::GCType, v8::GCCallbackFlags) { internal::gLearntMaps.clear(); }

} // namespace

ScriptEngine::VMStringPool::~VMStringPool() {
    // Handles still here belong to an isolate that may be gone; only the holders are freed.
    for (auto &entry : _vmStringPoolMap) {
        delete entry.second;
    }
}

v8::MaybeLocal<v8::String> ScriptEngine::VMStringPool::get(v8::Isolate *isolate, std::string_view name) {
    const v8::Persistent<v8::String> *pooled = handle(isolate, name);
    if (!pooled || pooled->IsEmpty()) return {};
    return v8::Local<v8::String>::New(isolate, *pooled);
}

const v8::Persistent<v8::String> *ScriptEngine::VMStringPool::handle(v8::Isolate *isolate, std::string_view name) {
    auto it = _vmStringPoolMap.find(name);
    if (it != _vmStringPoolMap.end()) return it->second;
    if (name.size() > static_cast<size_t>(v8::String::kMaxLength)) return nullptr;
    v8::HandleScope scope(isolate);
    v8::Local<v8::String> str;
    if (!v8::String::NewFromUtf8(isolate, name.data(), v8::NewStringType::kInternalized, static_cast<int>(name.size()))
             .ToLocal(&str)) {
        return nullptr;
    }
    auto *pooled = new (std::nothrow) v8::Persistent<v8::String>(isolate, str);
    if (pooled) _vmStringPoolMap.emplace(std::string(name), pooled);
    return pooled;
}

void ScriptEngine::VMStringPool::clear() {
    _generation = ++lastGeneration;
    for (auto &entry : _vmStringPoolMap) {
        entry.second->Reset();
        delete entry.second;
    }
    _vmStringPoolMap.clear();
}

ScriptEngine::ScriptEngine() {
    bringUpV8();
    instance = this;
}

ScriptEngine::~ScriptEngine() {
    cleanup();
    if (instance == this) instance = nullptr;
}

ScriptEngine *ScriptEngine::getInstance() { return instance; }

void ScriptEngine::prepareIsolateEarly() {
    if (gEarlyIsolate.waiting || gEarlyIsolate.maker.joinable()) return;
    gEarlyIsolate.waiting = true;
    gEarlyIsolate.maker = std::thread(makeEarlyIsolate);
}

bool ScriptEngine::isValid() const { return instance != nullptr && _isValid; }

v8::Local<v8::Context> ScriptEngine::_getContext() const {
    return _context ? _context->Get(_isolate) : v8::Local<v8::Context>();
}

void ScriptEngine::addRegisterCallback(RegisterCallback cb) { _registerCallbackArray.push_back(cb); }

void ScriptEngine::addPermanentRegisterCallback(RegisterCallback cb) {
    for (RegisterCallback existing : _permRegisterCallbackArray) {
        if (existing == cb) return;
    }
    _permRegisterCallbackArray.push_back(cb);
}

void ScriptEngine::addBeforeInitHook(const Hook &hook) { _beforeInitHookArray.push_back(hook); }
void ScriptEngine::addAfterInitHook(const Hook &hook) { _afterInitHookArray.push_back(hook); }
void ScriptEngine::addBeforeCleanupHook(const Hook &hook) { _beforeCleanupHookArray.push_back(hook); }
void ScriptEngine::addAfterCleanupHook(const Hook &hook) { _afterCleanupHookArray.push_back(hook); }

void ScriptEngine::runHooks(std::vector<Hook> &hooks) {
    // Taken out first: a hook may add hooks for the next time.
    std::vector<Hook> running = std::move(hooks);
    hooks.clear();
    for (const Hook &hook : running) {
        if (hook) {
            hook();
        } else {
            SE_REPORT_ERROR("an empty hook was added; skipped");
        }
    }
}

void ScriptEngine::setFileOperationDelegate(const FileOperationDelegate &delegate) {
    _fileOperationDelegate = delegate;
}

void ScriptEngine::callExceptionCallback(const char *location, const char *message, const char *stack) {
    if (_nativeExceptionCallback) _nativeExceptionCallback(location, message, stack);
    if (_jsExceptionCallback) _jsExceptionCallback(location, message, stack);
}

void ScriptEngine::enableDebugger(const std::string &serverAddr, uint32_t port, bool isWait) {
    _debuggerServerAddr = serverAddr;
    _debuggerServerPort = port;
    _isWaitForConnect = isWait;
}

bool ScriptEngine::isDebuggerEnabled() const { return !_debuggerServerAddr.empty() && _debuggerServerPort != 0; }

void ScriptEngine::_setDebuggerInfo(const DebuggerInfo &info) { debuggerInfo = info; }

void ScriptEngine::throwException(const std::string &errorMessage) {
    if (!_isolate) return;
    v8::HandleScope scope(_isolate);
    v8::Local<v8::String> message;
    if (!v8::String::NewFromUtf8(_isolate, errorMessage.data(), v8::NewStringType::kNormal,
                                 static_cast<int>(std::min<size_t>(errorMessage.size(), v8::String::kMaxLength)))
             .ToLocal(&message)) {
        return;
    }
    _isolate->ThrowException(v8::Exception::Error(message));
}

void ScriptEngine::pumpPlatformTasks() {
    if (!_isolate || !gPlatform) return;
    while (v8::platform::PumpMessageLoop(gPlatform->get(), _isolate)) {
    }
}

void ScriptEngine::mainLoopUpdate() {
    if (_isValid) pumpPlatformTasks();
}

bool ScriptEngine::init() { return init(nullptr); }

bool ScriptEngine::init(v8::Isolate *isolate) {
    cleanup();
    ++_vmId;
    _engineThreadId = std::this_thread::get_id();
    announce(0);
    runHooks(_beforeInitHookArray);

    if (isolate) {
        _isolate = isolate;
        _ownsIsolate = false;
        v8::HandleScope scope(_isolate);
        v8::Local<v8::Context> context = _isolate->GetCurrentContext();
        _context.reset();
        if (!context.IsEmpty()) {
            _context = std::make_unique<v8::Persistent<v8::Context>>(_isolate, context);
        }
        _contextEntered = false;
    } else {
        v8::Global<v8::Context> earlyContext;
        v8::Isolate *early = takeEarlyIsolate(&earlyContext);
        _isolate = early ? early : newIsolate();
        if (!_isolate) return false;
        _ownsIsolate = true;
        if (early) guardThisThreadsStack(_isolate);
        _isolate->Enter();
        _isolateEntered = true;
        v8::HandleScope scope(_isolate);
        v8::Local<v8::Context> context = early ? earlyContext.Get(_isolate) : v8::Context::New(_isolate);
        earlyContext.Reset();
        if (_context) _context->Reset();
        _context = std::make_unique<v8::Persistent<v8::Context>>(_isolate, context);
        context->Enter();
        _contextEntered = true;
    }
    return postInit();
}

bool ScriptEngine::postInit() {
    if (!_isolateEntered) {
        _isolate->Enter();
        _isolateEntered = true;
    }
    v8::HandleScope scope(_isolate);
    v8::Local<v8::Context> context = _getContext();
    if (context.IsEmpty()) {
        SE_REPORT_ERROR("the isolate has no context to run scripts in");
        return false;
    }

    _isolate->SetCaptureStackTraceForUncaughtExceptions(true, 20, v8::StackTrace::kOverview);
    _isolate->SetFatalErrorHandler(onFatalErrorCallback);
    _isolate->SetOOMErrorHandler(onOOMErrorCallback);
    _isolate->AddMessageListenerWithErrorLevel(onMessageCallback, v8::Isolate::kMessageError);
    _isolate->SetPromiseRejectCallback(onPromiseRejectCallback);
    internal::gLearntMaps.clear();
    _isolate->AddGCPrologueCallback(forgetMapsOnCollection);

    NativePtrToObjectMap::init();
    Class::setIsolate(_isolate);
    Object::setIsolate(_isolate);

    _globalObj = Object::_createJSObject(nullptr, context->Global());
    if (!_globalObj) return false;
    _globalObj->root();
    _globalObj->setProperty("window", Value(_globalObj));

    Value console;
    if (_globalObj->getProperty("console", &console) && console.isObject()) {
        internal::installConsoleBridge(console.toObject());
    }
    _globalObj->setProperty("scriptEngineType", Value("V8"));
    internal::installGlobalFunctions(_globalObj);

    _globalObj->getProperty("__jsb_gc__", &_gcFuncValue);
    _gcFunc = _gcFuncValue.isObject() && _gcFuncValue.toObject()->isFunction() ? _gcFuncValue.toObject() : nullptr;

    _isValid = true;

    ox::plugin::Event<std::tuple<ox::plugin::ScriptEngineEvent>> event(ox::plugin::ScriptEngineEvent::AFTER_INIT);
    ox::plugin::EventBus::acquire(0)->dispatch(&event);
    announce(1);
    runHooks(_afterInitHookArray);
    return _isValid;
}

bool ScriptEngine::start() {
    if (!init(nullptr)) return false;
    v8::HandleScope scope(_isolate);
    if (!debuggerInfo.serverAddr.empty() && debuggerInfo.port != 0) {
        enableDebugger(debuggerInfo.serverAddr, debuggerInfo.port, debuggerInfo.isWait);
        debuggerInfo = DebuggerInfo{};
    }
    return callRegisteredCallback();
}

bool ScriptEngine::start(v8::Isolate *isolate) { return init(isolate) && callRegisteredCallback(); }

bool ScriptEngine::callRegisteredCallback() {
    v8::HandleScope scope(_isolate);
    _startTime = std::chrono::steady_clock::now();
    bool ok = false;
    // Indexed: a registrar may queue more registrars while the list runs.
    for (size_t i = 0; i < _permRegisterCallbackArray.size(); ++i) {
        ok = _permRegisterCallbackArray[i](_globalObj);
        if (!ok) break;
    }
    for (size_t i = 0; i < _registerCallbackArray.size(); ++i) {
        ok = _registerCallbackArray[i](_globalObj);
        if (!ok) break;
    }
    _registerCallbackArray.clear();
    return ok;
}

bool ScriptEngine::garbageCollect() { return _gcFunc ? _gcFunc->call(EmptyValueArray, nullptr) : false; }

void ScriptEngine::cleanup() {
    if (!_isValid) return;
    _isInCleanup = true;
    announce(2);
    {
        v8::HandleScope scope(_isolate);
        runHooks(_beforeCleanupHookArray);
        _stringPool.clear();
        _unhandledRejections.clear();
        // Script objects collected earlier may still wait for their finalizers.
        pumpPlatformTasks();

        _globalObj->decRef();
        _globalObj = nullptr;
        Object::cleanup();
        Class::cleanup();
        if (_gcFunc) _gcFunc->call(EmptyValueArray, nullptr);
        internal::releaseConsoleBridge();

        if (_context) {
            if (_contextEntered) _context->Get(_isolate)->Exit();
            _context->Reset();
            _context.reset();
        }
        _contextEntered = false;
    }
    if (_isolate) _isolate->RemoveGCPrologueCallback(forgetMapsOnCollection);
    internal::gLearntMaps.clear();
    if (_isolateEntered) {
        _isolate->Exit();
        _isolateEntered = false;
    }
    // An isolate handed in by the caller stays the caller's to dispose of.
    if (_ownsIsolate) {
        _isolate->Dispose();
    }
    _isolate = nullptr;
    _ownsIsolate = false;
    Object::setIsolate(nullptr);
    Class::setIsolate(nullptr);

    _isValid = false;
    _registerCallbackArray.clear();
    runHooks(_afterCleanupHookArray);
    _beforeInitHookArray.clear();
    _afterInitHookArray.clear();
    _beforeCleanupHookArray.clear();
    _afterCleanupHookArray.clear();

    _isInCleanup = false;
    NativePtrToObjectMap::destroy();
    _gcFuncValue.setUndefined();
    _gcFunc = nullptr;
    announce(3);
}

} // namespace se
