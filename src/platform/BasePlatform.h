#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "platform/interfaces/OSInterface.h"

namespace ox {

class ISystemWindow;

// The process-wide platform: owns the OS interface modules and the main loop.
class BasePlatform {
public:
    using ThreadCallback = std::function<void()>;

    BasePlatform();
    virtual ~BasePlatform();
    BasePlatform(const BasePlatform &) = delete;
    BasePlatform &operator=(const BasePlatform &) = delete;

    // The current platform, made on first use when none exists.
    static BasePlatform *getPlatform();

    virtual int32_t init() = 0;
    virtual int32_t run(int argc, const char **argv) = 0;
    virtual int32_t loop() = 0;
    virtual void pollEvent() = 0;
    virtual void exit() = 0;
    virtual int32_t getOSType() = 0;
    virtual int32_t getSdkVersion() const = 0;
    // Replaces the task run once per main-loop pass.
    virtual void runInPlatformThread(const ThreadCallback &task) = 0;
    virtual int32_t getFps() const = 0;
    virtual void setFps(int32_t fps) = 0;
    virtual ISystemWindow *createNativeWindow(uint32_t windowId, void *externalHandle) = 0;
    virtual void runTask() = 0;
    virtual void onPause() = 0;
    virtual void onResume() = 0;
    virtual void onClose() = 0;
    virtual void onDestroy() = 0;

    // The first registered module that is a T, or null.
    template <typename T>
    T *getInterface() const {
        for (const auto &module : _modules) {
            if (auto *found = dynamic_cast<T *>(module.get())) {
                return found;
            }
        }
        return nullptr;
    }

    // Appends the module unless that same object is registered already.
    void registerInterface(const OSInterface::Ptr &module);

    // Ends the main loop as exit() does, and the process with exitCode. A failure once asked for
    // is never turned back into success: the first non-zero code stays.
    void exitWith(int32_t exitCode);
    // Whether exitWith was called: the game asked to end.
    bool endAsked() const { return _endAsked; }
    // The process ends with exitCode whatever ends the loop later (a failure that leaves the loop
    // running); like exitWith, never turns a failure asked for before into another.
    void failAtEnd(int32_t exitCode);
    // What the process ends with after a normal end of the loop.
    int32_t exitCode() const { return _exitCode; }

protected:
    static BasePlatform *createDefaultPlatform();

private:
    static BasePlatform *_currentPlatform;
    std::vector<OSInterface::Ptr> _modules;
    int32_t _exitCode{0};
    bool _endAsked{false};
};

} // namespace ox

// The application entry, defined by the program; the platform's run calls it with the process
// arguments. Non-zero means the application could not start.
int gameMain(int argc, const char **argv);
