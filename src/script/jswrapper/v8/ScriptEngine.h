#pragma once

#include <v8-forward.h>
#include <v8-local-handle.h>
#include <v8-persistent-handle.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <thread>
#include <unordered_map>
#include <vector>

#include "script/jswrapper/v8/Value.h"

namespace v8 {
class TryCatch;
class PromiseRejectMessage;
class Message;
} // namespace v8

namespace se {

class Object;

// The one owner of the embedded V8 virtual machine: start and teardown, the registries that
// other parts fill before a start, and the accessors the script layer uses.
class ScriptEngine final {
public:
    using RegisterCallback = bool (*)(Object *global);
    using Hook = std::function<void()>;
    using ExceptionCallback = std::function<void(const char *location, const char *message, const char *stack)>;

    struct FileOperationDelegate {
        std::function<void(const std::string &path, const std::function<void(const uint8_t *data, size_t length)> &)>
            onGetBytesFromFile;
        std::function<std::string(const std::string &path)> onGetStringFromFile;
        std::function<bool(const std::string &path)> onFileExists;
        std::function<std::string(const std::string &path)> onResolvePath;
    };

    struct DebuggerInfo {
        std::string serverAddr;
        uint32_t port{0};
        bool isWait{false};
    };

    // V8 strings of the names native code looks up again and again.
    class VMStringPool final {
    public:
        VMStringPool() : _generation(++lastGeneration) {}
        ~VMStringPool();
        VMStringPool(const VMStringPool &) = delete;
        VMStringPool &operator=(const VMStringPool &) = delete;

        v8::MaybeLocal<v8::String> get(v8::Isolate *isolate, std::string_view name);
        // The pooled handle itself (null when the name cannot be made): it stays valid while
        // generation() stays the same, so a caller may keep it instead of looking the name up.
        const v8::Persistent<v8::String> *handle(v8::Isolate *isolate, std::string_view name);
        uint64_t generation() const { return _generation; }
        void clear();

    private:
        static inline uint64_t lastGeneration = 0; // unique across pools and their clears
        uint64_t _generation;
        struct Hash {
            using is_transparent = void;
            size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
        };
        std::unordered_map<std::string, v8::Persistent<v8::String> *, Hash, std::equal_to<>> _vmStringPoolMap;
    };

    static DebuggerInfo debuggerInfo;

    ScriptEngine();
    ~ScriptEngine();
    ScriptEngine(const ScriptEngine &) = delete;
    ScriptEngine &operator=(const ScriptEngine &) = delete;

    static ScriptEngine *getInstance();
    static void destroyInstance() {}
    // Brings V8 up and makes the isolate and context of the first start on a thread of its own,
    // while the program opens its platform and makes its application and window; that start takes
    // them over (on its thread).
    static void prepareIsolateEarly();

    bool init();
    bool init(v8::Isolate *isolate);
    bool start();
    bool start(v8::Isolate *isolate);
    bool callRegisteredCallback();
    void cleanup();

    bool isValid() const;
    Object *getGlobalObject() const { return _globalObj; }
    v8::Isolate *getIsolate() const { return _isolate; }
    v8::Local<v8::Context> _getContext() const;
    bool isGarbageCollecting() const { return _isGarbageCollecting; }
    void _setGarbageCollecting(bool isGarbageCollecting) { _isGarbageCollecting = isGarbageCollecting; }
    bool isInCleanup() const { return _isInCleanup; }
    uint32_t getVMId() const { return _vmId; }
    const std::chrono::steady_clock::time_point &getStartTime() const { return _startTime; }
    VMStringPool &_getStringPool() { return _stringPool; }

    void addRegisterCallback(RegisterCallback cb);
    void addPermanentRegisterCallback(RegisterCallback cb);
    void addBeforeInitHook(const Hook &hook);
    void addAfterInitHook(const Hook &hook);
    void addBeforeCleanupHook(const Hook &hook);
    void addAfterCleanupHook(const Hook &hook);

    void setFileOperationDelegate(const FileOperationDelegate &delegate);
    const FileOperationDelegate &getFileOperationDelegate() const { return _fileOperationDelegate; }

    void setExceptionCallback(const ExceptionCallback &cb) { _nativeExceptionCallback = cb; }
    void setJSExceptionCallback(const ExceptionCallback &cb) { _jsExceptionCallback = cb; }
    void callExceptionCallback(const char *location, const char *message, const char *stack);

    void enableDebugger(const std::string &serverAddr, uint32_t port, bool isWait = false);
    bool isDebuggerEnabled() const;
    static void _setDebuggerInfo(const DebuggerInfo &info);

    // Runs the platform tasks V8 left for this thread, among them finalizers of collected
    // script objects.
    void mainLoopUpdate();
    void clearException() {}
    void throwException(const std::string &errorMessage);

    bool garbageCollect();

    // Running script. All of it on the engine thread; evalString refuses any other thread.
    // True when the run produced a value; result (when given) receives a value that is not
    // undefined. fileName names the script in messages and stack texts.
    bool evalString(const char *scriptStr, uint32_t length = 0, Value *result = nullptr, const char *fileName = nullptr);
    // A script file, or a code cache when the name ends in ".bc".
    bool runScript(const std::string &path, Value *result = nullptr);
    bool runByteCodeFile(const std::string &pathBc, Value *result);
    // Compiles the script at path and writes its code cache to pathBc (which ends in ".bc").
    bool saveByteCodeToFile(const std::string &path, const std::string &pathBc);
    // Calls target's method funcName with at most MAX_CALL_ARGS arguments. An exception thrown
    // by the method goes to the error report, and the call still counts as made.
    static constexpr uint32_t MAX_CALL_ARGS = 10;
    bool callFunction(Object *targetObj, const char *funcName, uint32_t argc, Value *args, Value *result = nullptr);

    // The error report: log, both exception callbacks, then the script's "__errorHandler".
    void reportException(v8::Isolate *isolate, v8::Local<v8::Message> message, v8::Local<v8::Value> exception);
    void reportException(v8::Isolate *isolate, const v8::TryCatch &tryCatch);
    std::string getCurrentStackTrace();
    // Reports the promises rejected without a handler since the last call, once each.
    void handlePromiseExceptions();

    static void onMessageCallback(v8::Local<v8::Message> message, v8::Local<v8::Value> data);
    static void onPromiseRejectCallback(v8::PromiseRejectMessage msg);
    void onPromiseRejectCallbackPerInstance(v8::PromiseRejectMessage &msg);

private:
    struct UnhandledRejection {
        v8::Global<v8::Promise> promise;
        v8::Global<v8::Message> message;
        v8::Global<v8::Value> value;
    };

    void addUnhandledPromise(v8::Local<v8::Promise> promise, v8::Local<v8::Message> message,
                             v8::Local<v8::Value> value);
    void removeUnhandledPromise(v8::Local<v8::Promise> promise);
    void reportTermination();

    bool postInit();
    static void runHooks(std::vector<Hook> &hooks);
    void pumpPlatformTasks();

    static ScriptEngine *instance;

    std::chrono::steady_clock::time_point _startTime;
    std::vector<RegisterCallback> _registerCallbackArray;
    std::vector<RegisterCallback> _permRegisterCallbackArray;
    std::vector<Hook> _beforeInitHookArray;
    std::vector<Hook> _afterInitHookArray;
    std::vector<Hook> _beforeCleanupHookArray;
    std::vector<Hook> _afterCleanupHookArray;
    std::unique_ptr<v8::Persistent<v8::Context>> _context;
    v8::Isolate *_isolate{nullptr};
    Object *_globalObj{nullptr};
    Value _gcFuncValue;
    Object *_gcFunc{nullptr};
    FileOperationDelegate _fileOperationDelegate;
    ExceptionCallback _nativeExceptionCallback;
    ExceptionCallback _jsExceptionCallback;
    VMStringPool _stringPool;
    std::thread::id _engineThreadId;
    std::vector<UnhandledRejection> _unhandledRejections;
    bool _isErrorHandleWorking{false};
    bool _isReportingRejections{false};
    std::string _debuggerServerAddr;
    uint32_t _debuggerServerPort{0};
    bool _isWaitForConnect{false};
    uint32_t _vmId{0};
    bool _isValid{false};
    bool _isGarbageCollecting{false};
    bool _isInCleanup{false};
    bool _ownsIsolate{false};
    bool _contextEntered{false};
    bool _isolateEntered{false};
};

} // namespace se
