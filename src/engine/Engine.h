#pragma once

#include <cstdint>
#include <memory>

#include "base/EventBus.h"
#include "platform/BaseEngine.h"
#include "platform/input/InputEvents.h"
#include "engine/internal/DeviceStarter.h"
#include "engine/internal/GraphicsDevice.h"

namespace se {
class ScriptEngine;
}

namespace ox {

class FileUtils;
class BuiltinResMgr;
class ProgramLib;
class Root;
namespace gfx {
class Device;
}

// The one engine of the process: owns the engine-wide services, runs one frame per main-loop
// pass, paces frames to the preferred rate and restarts the script VM on request.
class Engine : public BaseEngine {
public:
    Engine();
    ~Engine();
    Engine(const Engine &) = delete;
    Engine &operator=(const Engine &) = delete;

    int32_t init() override;
    int32_t run() override;
    int32_t pause() override { return 0; }
    int32_t resume() override { return 0; }
    // Takes effect at the start of the next tick.
    int32_t restart() override;
    void close() override;
    uint32_t getTotalFrames() const override { return _totalFrames; }
    void setPreferredFramesPerSecond(int fps) override;
    SchedulerPtr getScheduler() const override { return _scheduler; }
    bool isInited() const override { return _inited; }

    // Starts making the graphics device beside what start-up does before init (opening the
    // window); init hands the window over. Nothing when a device exists or is being made. The
    // bring-up the program started before its application existed is taken over instead.
    void startDevice();
    // Starts making the graphics device before the platform and the application exist (the device
    // needs neither until its swapchain): the first engine that starts a device takes it over.
    static void startDeviceEarly();

    void tick();
    bool redirectWindowEvent(const WindowEvent &ev);
    int64_t getPreferredFrameIntervalNs() const { return _preferredNanosecondsPerFrame; }

    // True while a current application with an engine and a live script VM exists; work that
    // arrives after the VM has gone checks this and drops itself.
    static bool isValid();
    // The swapchain the engine keeps on the main window; null without a device or window.
    // Waits for the device while it is still starting.
    gfx::Swapchain *getMainSwapchain();

private:
    // Takes over the device once its bring-up is over; false while it still runs past the wait
    // limit (the engine goes on without a device until then).
    bool adoptStartedDevice();
    // Makes what the frames render with once the device is settled: the engine root and the
    // built-in textures. Each is made once; the textures wait for a running script engine.
    void startRenderRoot();
    // Lets a root that draws into the main window take over its swapchain (and give it back);
    // withdrawn before the swapchain goes.
    void offerMainWindow();
    void withdrawMainWindow();
    void doRestart();
    void destroy();

    SchedulerPtr _scheduler;
    int64_t _preferredNanosecondsPerFrame{16666667};
    uint32_t _totalFrames{0};
    bool _needRestart{false};
    bool _inited{false};
    FileUtils *_fs{nullptr};
    se::ScriptEngine *_scriptEngine{nullptr};
    gfx::Device *_gfxDevice{nullptr};
    BuiltinResMgr *_builtinResMgr{nullptr};
    ProgramLib *_programLib{nullptr};
    std::unique_ptr<Root> _root;
    bool _builtinResWarned{false}; // the reason the built-in textures are missing was logged
    bool _firstPresentAsked{false}; // the line after the first frame presented is on its way
    event::Listener<events::WindowEvent> _windowEventListener;
    internal::MainWindowPresenter _mainWindow;
    // Declared last: destroyed first, so the bring-up thread is over before the window goes.
    internal::DeviceStarter _ownDeviceStarter;
    // Ours, or the early bring-up this engine took over (joined by destroy()).
    internal::DeviceStarter *_deviceStarter{&_ownDeviceStarter};
};

} // namespace ox
