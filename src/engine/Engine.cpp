#include "engine/Engine.h"

#include <chrono>
#include <new>
#include <thread>

#include "2d/Services2d.h"
#include "renderer/pipeline/render-graph/Factory.h"
#include "base/EngineServices.h"
#include "core/assets/BuiltinResMgr.h"
#include "audio/AudioEngine.h"
#include "base/DeferredReleasePool.h"
#include "base/EngineEvents.h"
#include "base/Log.h"
#include "base/Object.h"
#include "base/Scheduler.h"
#include "script/jswrapper/v8/HandleObject.h"
#include "script/jswrapper/v8/Object.h"
#include "script/jswrapper/v8/ScriptEngine.h"
#include "script/jswrapper/v8/Value.h"
#include "bindings/manual/EventDispatcher.h"
#include "core/RenderServices.h"
#include "core/Root.h"
#include "network/HttpClient.h"
#include "platform/BasePlatform.h"
#include "base/FileUtils.h"
#include "platform/EngineEvents.h"
#include "engine/internal/FrameClock.h"
#include "engine/internal/GraphicsDevice.h"
#include "gfx/device-manager/DeviceManager.h"
#include "gfx/frame-graph/FrameGraph.h"
#include "platform/interfaces/modules/IScreen.h"
#include "platform/interfaces/modules/ISystemWindowManager.h"
#include "shading/programs/ProgramLib.h"
#include "renderer/pipeline/classic/InstancedBuffer.h"
#include "scene/SceneServices.h"
#include "3d/MorphRendering.h"
#include "shading/layouts/Define.h"
#include "gfx/agent/DeviceAgent.h"
#include "gfx/base/GFXDevice.h"

namespace ox {

namespace {

constexpr int64_t DEFAULT_FRAME_INTERVAL_NS = 16666667;
// Pooled frame-graph objects no graph asked for during this many compiled graphs are destroyed:
// steady frames reuse theirs every graph, while the sizes a resize went through do not pile up.
constexpr uint32_t FRAME_GRAPH_POOL_AGE_LIMIT = 120;

// Frame timing belongs to the process and survives engine restarts. The pacing follows the work
// of a frame; the game clock follows the wall clock between frame starts, so that time-outs and
// heartbeats keep real time even where presenting returns at once and the frame sleeps instead.
double gSmoothedFrameTimeNs = static_cast<double>(DEFAULT_FRAME_INTERVAL_NS);
double gSmoothedFrameIntervalNs = static_cast<double>(DEFAULT_FRAME_INTERVAL_NS);
int64_t gFrameStartNs = 0; // 0 until the first frame started
float gFrameTimeSeconds = 0.F;

double smoothed(double previous, double measured) { return 0.1 * previous + 0.9 * measured; }

int64_t steadyNowNs() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

void sleepForNs(int64_t ns) { std::this_thread::sleep_for(std::chrono::nanoseconds(ns)); }

// Exposes the main window's size in points and its handle to script as jsb.window.
bool setWindowProperties(se::Object *global) {
    auto *platform = BasePlatform::getPlatform();
    auto *manager = platform->getInterface<ISystemWindowManager>();
    ISystemWindow *window = manager ? manager->getWindow(ISystemWindow::MAIN_WINDOW_ID) : nullptr;
    auto *screen = platform->getInterface<IScreen>();
    const float ratio = screen ? screen->getDevicePixelRatio() : 1.F;
    const Size viewSize = window ? window->getViewSize() : Size{};
    const uint64_t handle = window ? static_cast<uint64_t>(window->getWindowHandle()) : 0;

    se::Value jsbVal;
    if (!global->getProperty("jsb", &jsbVal) || !jsbVal.isObject()) {
        se::HandleObject jsbObj(se::Object::createPlainObject());
        jsbVal.setObject(jsbObj, true);
        global->setProperty("jsb", jsbVal);
    }
    se::Value windowVal;
    if (!jsbVal.toObject()->getProperty("window", &windowVal) || !windowVal.isObject()) {
        se::HandleObject windowObj(se::Object::createPlainObject());
        windowVal.setObject(windowObj, true);
        jsbVal.toObject()->setProperty("window", windowVal);
    }
    se::Object *windowObj = windowVal.toObject();
    windowObj->setProperty("innerWidth", se::Value(static_cast<int32_t>(viewSize.width / ratio)));
    windowObj->setProperty("innerHeight", se::Value(static_cast<int32_t>(viewSize.height / ratio)));
    windowObj->setProperty("windowHandle", se::Value(static_cast<unsigned long long>(handle)));
    return true;
}

} // namespace

namespace internal {

FrameClock &frameClock() {
    static FrameClock clock{&steadyNowNs, &sleepForNs};
    return clock;
}

void resetFrameTiming() {
    gSmoothedFrameTimeNs = static_cast<double>(DEFAULT_FRAME_INTERVAL_NS);
    gSmoothedFrameIntervalNs = static_cast<double>(DEFAULT_FRAME_INTERVAL_NS);
    gFrameStartNs = 0;
    gFrameTimeSeconds = 0.F;
}

} // namespace internal

std::shared_ptr<BaseEngine> BaseEngine::createEngine() { return std::make_shared<Engine>(); }

Engine::Engine() {
    _windowEventListener.bind([this](const WindowEvent &ev) { redirectWindowEvent(ev); });
    _scriptEngine = new se::ScriptEngine();
}

Engine::~Engine() {
    destroy();
    delete _scriptEngine;
    _scriptEngine = nullptr;
}

int32_t Engine::init() {
    _scheduler = std::make_shared<Scheduler>();
    _fs = createFileUtils();

    if (!_deviceStarter->awaitsWindow()) {
        // A second init without a destroy between keeps the device the first one started.
        adoptStartedDevice();
        if (gfx::Device *existing = gfx::Device::getInstance()) {
            _gfxDevice = existing;
            _mainWindow.create(_gfxDevice);
        } else {
            startDevice();
        }
    }
    if (_deviceStarter->awaitsWindow()) {
        // The swapchain is made beside the script engine's start; whoever needs the device first
        // (script, or the first frame) waits for it.
        _gfxDevice = nullptr;
        _deviceStarter->handOverWindow(&_mainWindow);
    }

    offerMainWindow();

    // Both may stay null when they cannot be allocated; destroy skips null services. A second
    // init replaces what the first one made.
    delete _builtinResMgr;
    delete _programLib;
    _programLib = new (std::nothrow) ProgramLib();
    _builtinResMgr = new (std::nothrow) BuiltinResMgr();
    _builtinResWarned = false;
    scene::installSceneServices();
    installMorphRendering();
    install2dServices();
    render::installRenderGraphServices();
    pipeline::InstancedBuffer::installFactory();

    BasePlatform::getPlatform();
    EventDispatcher::init();
    se::ScriptEngine::getInstance()->addRegisterCallback(setWindowProperties);
    emitStatusChange(EngineStatus::ON_START);
    _inited = true;
    return 0;
}

int32_t Engine::run() {
    BasePlatform::getPlatform()->runInPlatformThread([this] { tick(); });
    return 0;
}

int32_t Engine::restart() {
    _needRestart = true;
    return 0;
}

void Engine::close() {
    AudioEngine::stopAll();
    DeferredReleasePool::clear();
    if (_scheduler) {
        _scheduler->removeAllFunctionsToBePerformedInOrvixThread();
        _scheduler->unscheduleAll();
    }
}

void Engine::setPreferredFramesPerSecond(int fps) {
    if (fps == 0) {
        return;
    }
    BasePlatform::getPlatform()->setFps(fps);
    _preferredNanosecondsPerFrame = static_cast<int64_t>((1.0 / fps) * 1e9);
}

namespace {

gfx::DeviceInfo engineDeviceInfo() {
    // The pipelines' shaders place their blocks and samplers in four sets.
    gfx::DeviceInfo deviceInfo;
    deviceInfo.bindingMappingInfo = pipeline::bindingMappingInfo;
    return deviceInfo;
}

} // namespace

void Engine::startDevice() {
    if (_deviceStarter->running() || _gfxDevice || gfx::Device::getInstance()) return;
    if (internal::DeviceStarter *early = internal::takeEarlyDeviceStarter()) {
        _deviceStarter = early;
        return;
    }
    _deviceStarter->startDevice(engineDeviceInfo());
}

void Engine::startDeviceEarly() { internal::startEarlyDeviceStarter(engineDeviceInfo()); }

bool Engine::adoptStartedDevice() {
    if (!_deviceStarter->running()) return true;
    gfx::Device *device = nullptr;
    if (!_deviceStarter->finish(&device)) return false;
    _gfxDevice = device;
    return true;
}

void Engine::offerMainWindow() {
    auto &services = services::renderServices();
    // Past the wait limit the bring-up thread may still be making the swapchain: a root then
    // makes its own.
    services.takeWindowSwapchain = [this](uint32_t windowId) {
        return adoptStartedDevice() ? _mainWindow.yield(windowId) : nullptr;
    };
    services.giveBackWindowSwapchain = [this](gfx::Swapchain *swapchain) { return _mainWindow.takeBack(swapchain); };
}

void Engine::withdrawMainWindow() {
    auto &services = services::renderServices();
    services.takeWindowSwapchain = nullptr;
    services.giveBackWindowSwapchain = nullptr;
}

void Engine::startRenderRoot() {
    // A root script made first stays the one frames go through.
    if (!_root && !Root::getInstance()) _root = std::make_unique<Root>(_gfxDevice);
    if (!_builtinResMgr) {
        if (!_builtinResWarned) OX_LOGE("Engine: no built-in resource manager; passes fall back to no texture");
        _builtinResWarned = true;
        return;
    }
    if (_builtinResMgr->isInitialized()) return;
    // Their pixels live in script buffers.
    se::ScriptEngine *scriptEngine = se::ScriptEngine::getInstance();
    if (!scriptEngine || !scriptEngine->isValid()) {
        if (!_builtinResWarned) OX_LOGW("Engine: the built-in textures wait for the script engine to start");
        _builtinResWarned = true;
        return;
    }
    _builtinResMgr->initBuiltinRes();
}

gfx::Swapchain *Engine::getMainSwapchain() {
    // Past the wait limit the bring-up thread may still be making the swapchain.
    return adoptStartedDevice() ? _mainWindow.swapchain() : nullptr;
}

void Engine::tick() {
    auto &clock = internal::frameClock();
    // Until a device that is late past the wait limit is there, frames leave the window alone.
    const bool windowReady = adoptStartedDevice();
    if (windowReady) startRenderRoot();
    // A frame without a device skips the device calls rather than failing the frame.
    if (_gfxDevice) {
        _gfxDevice->frameSync();
    }
    if (_needRestart) {
        doRestart();
        _needRestart = false;
    }
    ++_totalFrames;

    if (static_cast<double>(_preferredNanosecondsPerFrame) > gSmoothedFrameTimeNs) {
        clock.sleepNs(_preferredNanosecondsPerFrame - static_cast<int64_t>(gSmoothedFrameTimeNs));
        gSmoothedFrameTimeNs = static_cast<double>(_preferredNanosecondsPerFrame);
    }

    event::broadcast<events::BeforeTick>();
    const int64_t frameStartNs = clock.nowNs();
    if (gFrameStartNs != 0) {
        gSmoothedFrameIntervalNs = smoothed(gSmoothedFrameIntervalNs, static_cast<double>(frameStartNs - gFrameStartNs));
        gFrameTimeSeconds = static_cast<float>(gSmoothedFrameIntervalNs) / 1e9F;
    }
    gFrameStartNs = frameStartNs;
    // The main window's frame: begun here and presented at the end of the tick by the presenter
    // while it holds the window's swapchain; once a root holds it, the root's frame acquires and
    // presents it, and the presenter leaves it alone.
    if (windowReady) _mainWindow.acquire();
    if (windowReady && _gfxDevice && !_firstPresentAsked) {
        // Said once the device has shown it, not when this tick asked for it: with the render
        // thread that is later.
        _firstPresentAsked = true;
        gfx::whenNextPresented(_gfxDevice, [] { OX_LOGI("Engine: first frame presented"); });
    }

    _scheduler->update(gFrameTimeSeconds);
    se::ScriptEngine::getInstance()->handlePromiseExceptions();
    event::broadcast<events::Tick>(gFrameTimeSeconds);
    se::ScriptEngine::getInstance()->mainLoopUpdate();
    DeferredReleasePool::clear();
    _scheduler->runFunctionsToBePerformedInOrvixThread();
    if (windowReady) _mainWindow.present();
    framegraph::FrameGraph::gc(FRAME_GRAPH_POOL_AGE_LIMIT);

    gSmoothedFrameTimeNs = smoothed(gSmoothedFrameTimeNs, static_cast<double>(clock.nowNs() - gFrameStartNs));

    event::broadcast<events::AfterTick>();
}

void Engine::doRestart() {
    event::broadcast<events::RestartVM>();
    destroy();
    if (const auto initAgain = engineServices().initAgain) initAgain();
}

void Engine::destroy() {
    DeferredReleasePool::clear();
    network::HttpClient::destroyInstance();
    if (_scheduler) {
        _scheduler->removeAllFunctionsToBePerformedInOrvixThread();
        _scheduler->unscheduleAll();
    }
    OXObject::deferredDestroy();
    AudioEngine::end();
    EventDispatcher::destroy();
    if (_scriptEngine) {
        _scriptEngine->cleanup();
    }
    OXObject::deferredDestroy();
    // As script's own root would have gone with the script engine: before what it renders with.
    _root.reset();
    // What the root's end destroyed (its pipelines' planar-shadow materials) goes now, while the
    // program library and the device it was made with still exist; no frame of this root follows.
    OXObject::deferredDestroy();
    // The program libraries hold device layouts; the root (which held their pipeline) is gone.
    render::Factory::destroyAll();
    if (_deviceStarter->running()) _gfxDevice = _deviceStarter->join();
    // They hold the device's shaders, layouts and textures: they go before the device.
    delete _builtinResMgr;
    _builtinResMgr = nullptr;
    delete _programLib;
    _programLib = nullptr;
    withdrawMainWindow();
    _mainWindow.destroy();
    if (_gfxDevice) {
        _gfxDevice->destroy();
        delete _gfxDevice;
        _gfxDevice = nullptr;
    }
    delete _fs;
    _fs = nullptr;
    _scheduler.reset();
    _inited = false;
}

bool Engine::redirectWindowEvent(const WindowEvent &ev) {
    // Window changes reach the swapchain the bring-up thread may still be making.
    const bool windowReady = adoptStartedDevice();
    switch (ev.type) {
        case WindowEvent::Type::QUIT:
            break;
        case WindowEvent::Type::SHOW:
        case WindowEvent::Type::RESTORED:
            emitStatusChange(EngineStatus::ON_RESUME);
            event::broadcast<events::EnterForeground>();
            break;
        case WindowEvent::Type::SIZE_CHANGED:
        case WindowEvent::Type::RESIZED: {
            auto *manager = BasePlatform::getPlatform()->getInterface<ISystemWindowManager>();
            if (ISystemWindow *window = manager ? manager->getWindow(ev.windowId) : nullptr) {
                window->setViewSize(static_cast<uint32_t>(ev.width), static_cast<uint32_t>(ev.height));
            }
            if (windowReady) {
                _mainWindow.resize(ev.windowId, static_cast<uint32_t>(ev.width), static_cast<uint32_t>(ev.height));
            }
            event::broadcast<events::Resize>(ev.width, ev.height, ev.windowId);
            break;
        }
        case WindowEvent::Type::HIDDEN:
        case WindowEvent::Type::MINIMIZED:
            emitStatusChange(EngineStatus::ON_PAUSE);
            event::broadcast<events::EnterBackground>();
            break;
        case WindowEvent::Type::CLOSE:
            emitStatusChange(EngineStatus::ON_CLOSE);
            event::broadcast<events::Close>();
            // The last frames should not wait on the pacing.
            setPreferredFramesPerSecond(1000);
            break;
        case WindowEvent::Type::ENTER:
            event::broadcast<events::WindowEnter>();
            break;
        case WindowEvent::Type::LEAVE:
            event::broadcast<events::WindowLeave>();
            break;
        default:
            return false;
    }
    return true;
}

bool Engine::isValid() {
    return BaseEngine::getCurrent() && se::ScriptEngine::getInstance() && se::ScriptEngine::getInstance()->isValid();
}

} // namespace ox
