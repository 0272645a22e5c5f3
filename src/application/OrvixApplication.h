#pragma once

#include <chrono>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "application/BaseApplication.h"

namespace ox {

class ISystemWindow;

// The engine-backed application: ties the engine, the main window and the script VM together
// and turns engine status changes into life-cycle calls.
class OrvixApplication : public BaseApplication {
public:
    OrvixApplication();
    ~OrvixApplication() override;

    int init() override;
    int run(int argc, const char **argv) override;
    int pause() override;
    int resume() override;
    int restart() override;
    void close() override;
    std::shared_ptr<BaseEngine> getEngine() const override { return _engine; }
    std::vector<std::string> getArguments() const override { return _argv; }
    void setArgumentsInternal(int argc, const char **argv) override;

    virtual void onStart() {}
    virtual void onPause() {}
    virtual void onResume() {}
    virtual void onClose();
    virtual void createWindow(const char *title, int32_t x, int32_t y, int32_t width, int32_t height, int32_t flags);
    virtual void createWindow(const char *title, int32_t width, int32_t height, int32_t flags);
    virtual bool setDebugIpAndPort(const std::string &serverAddr, uint32_t port, bool isWaitForConnect);
    virtual bool runScript(const std::string &filePath);
    virtual void handleException(const char *location, const char *message, const char *stack);
    virtual void setXXTeaKey(const std::string &key);

    void unregisterAllEngineEvents();

protected:
    // The last exception logged, and how often it came again since it was last logged.
    struct ReportedException {
        std::string text;
        uint64_t repeats{0};
        std::chrono::steady_clock::time_point loggedAt;
    };

    ReportedException _lastException;
    // "message (location)" of the last uncaught exception, repeats included; empty before any.
    std::string _lastExceptionSummary;
    ISystemWindow *_systemWindow{nullptr};
    std::shared_ptr<BaseEngine> _engine;
    int32_t _engineStatusListenerId{0};
    std::vector<std::string> _argv;
};

} // namespace ox
