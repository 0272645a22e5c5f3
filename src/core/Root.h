#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "base/Ptr.h"
#include "core/CoreEvents.h"
#include "core/RenderServices.h"
#include "base/TargetEvent.h"

namespace ox {

class ISystemWindow;
struct ISystemWindowInfo;
class Root;

namespace RootEvent {
constexpr size_t KIND_COUNT = 6;
OX_DECLARE_TARGET_EVENT_AT(BeforeCommit, Root, 0);
OX_DECLARE_TARGET_EVENT_AT(BeforeRender, Root, 1);
OX_DECLARE_TARGET_EVENT_AT(AfterRender, Root, 2);
OX_DECLARE_TARGET_EVENT_AT(AfterPresent, Root, 3);
OX_DECLARE_TARGET_EVENT_AT(PipelineChanged, Root, 4);
} // namespace RootEvent

// The engine root: owns the render windows, render scenes, the 2D batcher, the active pipeline
// and the per-frame camera list, and runs the frame script asks for with frameMove. One per
// process; main thread only.
class Root final : public event::TargetEventSource<Root, RootEvent::KIND_COUNT> {
public:
    static Root *getInstance() { return instance; }

    explicit Root(gfx::Device *device);
    ~Root();
    Root(const Root &) = delete;
    Root &operator=(const Root &) = delete;

    // The swapchain argument is not used: the windows come from the system windows.
    void initialize(gfx::Swapchain *swapchain);
    void destroy();
    void resize(uint32_t width, uint32_t height, uint32_t windowId);
    bool setRenderPipeline(services::ClassicPipeline *pipeline);
    void onGlobalPipelineStateChanged();
    void activeWindow(services::RenderWindow *window) { _curWindow = window; }
    void resetCumulativeTime() { _cumulativeTime = 0.0F; }
    void frameSync();
    void frameMove(float deltaTime, int32_t totalFrames);
    void frameMoveBegin();
    void frameMoveProcess(bool isNeedUpdateScene, int32_t totalFrames);
    void frameMoveEnd();

    services::RenderWindow *createWindow(const services::RenderWindowInfo &info);
    void destroyWindow(services::RenderWindow *window);
    void destroyWindows();
    static uint32_t createSystemWindow(const ISystemWindowInfo &info);
    services::RenderWindow *createRenderWindowFromSystemWindow(ISystemWindow *window);
    services::RenderWindow *createRenderWindowFromSystemWindow(uint32_t windowId);
    void addWindowEventListener();
    void removeWindowEventListener();

    services::RenderScene *createScene(const services::RenderSceneInfo &info);
    void destroyScene(services::RenderScene *scene);
    void destroyScenes();
    void destroyModel(services::Model *model);
    void destroyLight(services::Light *light);
    services::Camera *createCamera() const;

    gfx::Device *getDevice() const { return _device; }
    void setDevice(gfx::Device *device) { _device = device; }
    render::PipelineRuntime *getPipeline() const { return _pipelineRuntime.get(); }
    render::Pipeline *getCustomPipeline() const { return _customPipeline; }
    services::ClassicPipeline *getClassicPipeline() const { return _classicPipeline; }
    services::Batcher2d *getBatcher2D() const { return _batcher.get(); }
    services::RenderWindow *getMainWindow() const { return _mainWindow; }
    services::RenderWindow *getCurWindow() const { return _curWindow; }
    void setCurWindow(services::RenderWindow *window) { _curWindow = window; }
    services::RenderWindow *getTempWindow() const { return _tempWindow; }
    void setTempWindow(services::RenderWindow *window) { _tempWindow = window; }
    const std::vector<IntrusivePtr<services::RenderWindow>> &getWindows() const { return _windows; }
    const std::vector<IntrusivePtr<services::RenderScene>> &getScenes() const { return _scenes; }
    const std::vector<services::Camera *> &getCameraList() const { return _cameraList; }
    const std::vector<gfx::Swapchain *> &getSwapchains() const { return _swapchains; }
    services::DebugView *getDebugView() const { return _debugView.get(); }
    float getCumulativeTime() const { return _cumulativeTime; }
    float getFrameTime() const { return _frameTime; }
    uint32_t getFrameCount() const { return _frameCount; }
    uint32_t getFps() const { return _fps; }
    uint32_t getFixedFPS() const { return _fixedFPS; }
    void setFixedFPS(uint32_t fps) { _fixedFPS = fps; }
    bool isUsingDeferredPipeline() const { return _useDeferredPipeline; }
    bool usesCustomPipeline() const { return _usesCustomPipeline; }

private:
    void replaceRuntime(render::PipelineRuntime *runtime);
    // The swapchain of the system window info names: the one the root has there, else the
    // program's, else a new one; null when none can be made.
    gfx::Swapchain *windowSwapchain(const gfx::SwapchainInfo &info);
    void releaseSwapchains();
    void destroyNow();

    static Root *instance;

    gfx::Device *_device{nullptr};
    std::unique_ptr<services::Batcher2d> _batcher;
    IntrusivePtr<services::RenderWindow> _mainWindow;
    IntrusivePtr<services::RenderWindow> _curWindow;
    IntrusivePtr<services::RenderWindow> _tempWindow;
    std::vector<IntrusivePtr<services::RenderWindow>> _windows;
    IntrusivePtr<services::ClassicPipeline> _classicPipeline;
    std::unique_ptr<render::PipelineRuntime> _pipelineRuntime;
    render::Pipeline *_customPipeline{nullptr};
    std::vector<IntrusivePtr<services::RenderScene>> _scenes;
    std::unique_ptr<services::DebugView> _debugView;
    float _cumulativeTime{0.0F};
    float _frameTime{0.0F};
    float _fpsTime{0.0F};
    uint32_t _frameCount{0};
    uint32_t _fps{0};
    uint32_t _fixedFPS{0};
    bool _useDeferredPipeline{false};
    bool _usesCustomPipeline{true};
    event::Listener<events::WindowDestroy> _windowDestroyListener;
    event::Listener<events::WindowRecreated> _windowRecreatedListener;
    std::vector<services::Camera *> _cameraList;
    std::vector<IntrusivePtr<services::Camera>> _cameraHolds; // this frame's cameras
    // Script runs inside a frame (model updates, the root's events, the render graph's build
    // callback, pipeline events) and may replace the pipeline or destroy the root meanwhile: a
    // runtime replaced while a frame runs is kept until the frame returns, and so is the destroy.
    int32_t _frameDepth{0};
    std::vector<std::unique_ptr<render::PipelineRuntime>> _retiredRuntimes;
    bool _destroyAfterFrame{false};
    bool _firstScenePresentAsked{false}; // the line after the first frame with cameras presented
    std::vector<gfx::Swapchain *> _swapchains; // owned; the program's taken over are given back
};

} // namespace ox
