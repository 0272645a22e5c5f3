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

#include "bindings/jswrapper/v8/Value.h"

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
        VMStringPool() = default;
        ~VMStringPool();
        VMStringPool(const VMStringPool &) = delete;
        VMStringPool &operator=(const VMStringPool &) = delete;

        v8::MaybeLocal<v8::String> get(v8::Isolate *isolate, std::string_view name);
        void clear();

    private:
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

private:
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
