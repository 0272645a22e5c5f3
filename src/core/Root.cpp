#include "core/Root.h"

#include <algorithm>
#include <cstdio>
#include <utility>

#include "base/EngineEvents.h"
#include "base/Log.h"
#include "base/Object.h"
#include "base/StableWalk.h"
#include "platform/BasePlatform.h"
#include "platform/interfaces/modules/ISystemWindow.h"
#include "platform/interfaces/modules/ISystemWindowManager.h"
#include "gfx/agent/DeviceAgent.h"
#include "gfx/base/GFXDevice.h"

namespace ox {

namespace {

// Drives a classic pipeline through the runtime interface: forwards to it or answers from its
// members. Deleting the bridge leaves the pipeline alone (the root holds it).
class RenderPipelineBridge final : public render::PipelineRuntime {
public:
    explicit RenderPipelineBridge(services::ClassicPipeline *pipeline) : _pipeline(pipeline) {}

    bool activate(gfx::Swapchain *swapchain) override { return _pipeline->activate(swapchain); }
    bool destroy() override { return _pipeline->destroy(); }
    void render(const std::vector<services::Camera *> &cameras) override { _pipeline->render(cameras); }
    gfx::Device *getDevice() const override { return _pipeline->getDevice(); }
    MacroRecord &getMacros() override { return _pipeline->getMacros(); }
    pipeline::GlobalDSManager *getGlobalDSManager() const override { return _pipeline->getGlobalDSManager(); }
    gfx::DescriptorSetLayout *getDescriptorSetLayout() const override { return _pipeline->getDescriptorSetLayout(); }
    gfx::DescriptorSet *getDescriptorSet() const override { return _pipeline->getDescriptorSet(); }
    const std::vector<gfx::CommandBuffer *> &getCommandBuffers() const override { return _pipeline->getCommandBuffers(); }
    services::PipelineSceneData *getPipelineSceneData() const override { return _pipeline->getPipelineSceneData(); }
    const std::string &getConstantMacros() const override { return _pipeline->getConstantMacros(); }
    services::Model *getProfiler() const override { return _pipeline->getProfiler(); }
    void setProfiler(services::Model *profiler) override { _pipeline->setProfiler(profiler); }
    pipeline::GeometryRenderer *getGeometryRenderer() const override { return nullptr; }
    float getShadingScale() const override { return _pipeline->getShadingScale(); }
    void setShadingScale(float scale) override { _pipeline->setShadingScale(scale); }
    const std::string &getMacroString(const std::string &name) const override {
        static const std::string EMPTY;
        const auto *value = macro<std::string>(name, "string");
        return value ? *value : EMPTY;
    }
    int32_t getMacroInt(const std::string &name) const override {
        const auto *value = macro<int32_t>(name, "int");
        return value ? *value : 0;
    }
    bool getMacroBool(const std::string &name) const override {
        const auto *value = macro<bool>(name, "bool");
        return value ? *value : false;
    }
    void setMacroString(const std::string &name, const std::string &value) override { _pipeline->getMacros()[name] = value; }
    void setMacroInt(const std::string &name, int32_t value) override { _pipeline->getMacros()[name] = value; }
    void setMacroBool(const std::string &name, bool value) override { _pipeline->getMacros()[name] = value; }
    void onGlobalPipelineStateChanged() override { _pipeline->onGlobalPipelineStateChanged(); }
    void setValue(const std::string &name, int32_t value) override { setMacroInt(name, value); }
    void setValue(const std::string &name, bool value) override { setMacroBool(name, value); }
    bool isOcclusionQueryEnabled() const override { return false; }
    void resetRenderQueue(bool reset) override { _pipeline->resetRenderQueue(reset); }
    bool isRenderQueueReset() const override { return _pipeline->isRenderQueueReset(); }

private:
    // A macro stored with another kind is read as absent, with a log line.
    template <typename T>
    const T *macro(const std::string &name, const char *kind) const {
        MacroRecord &macros = _pipeline->getMacros();
        auto it = macros.find(name);
        if (it == macros.end()) return nullptr;
        const T *value = std::get_if<T>(&it->second);
        OX_FAIL_IF(!value, nullptr, "Pipeline macro %s is not stored as %s", name.c_str(), kind);
        return value;
    }

    services::ClassicPipeline *_pipeline;
};

ISystemWindowManager *windowManager() {
    BasePlatform *platform = BasePlatform::getPlatform();
    return platform ? platform->getInterface<ISystemWindowManager>() : nullptr;
}

// Makes an object through its factory, initialises it and lists it; null when the service is not
// there (logged) or the object does not initialise (which the object reports itself).
template <typename T, typename Init>
T *makeListed(std::vector<IntrusivePtr<T>> &list, const std::function<T *()> &factory, const char *what, Init &&init) {
    IntrusivePtr<T> object = factory ? factory() : nullptr;
    OX_FAIL_IF(!object, nullptr, "Root: no %ss are available", what);
    if (!init(*object)) return nullptr;
    list.push_back(object);
    return object;
}

// Destroys and unlists an object when it is listed.
template <typename T>
void destroyListed(std::vector<IntrusivePtr<T>> &list, T *object) {
    const auto isObject = [object](const IntrusivePtr<T> &listed) { return listed.get() == object; };
    auto it = std::find_if(list.begin(), list.end(), isObject);
    if (it == list.end()) return;
    IntrusivePtr<T> keep = *it;
    keep->destroy();
    // Found again: destroy may have changed the list.
    list.erase(std::remove_if(list.begin(), list.end(), isObject), list.end());
}

template <typename T>
void destroyAll(std::vector<IntrusivePtr<T>> &list) {
    for (auto &object : list) object->destroy();
    list.clear();
}

// Feature switch the deferred pipeline's cluster lighting needs.
constexpr auto CLUSTER_FEATURE = static_cast<gfx::Feature>(4);

} // namespace

Root *Root::instance{nullptr};

Root::Root(gfx::Device *device) : _device(device) {
    instance = this;
    _cameraList.reserve(6);
    _swapchains.reserve(2);
}

Root::~Root() {
    event::broadcast<events::ObjectEnding>(static_cast<const void *>(this));
    destroy();
    if (instance == this) instance = nullptr;
    _windows.clear();
    _curWindow = nullptr;
    _tempWindow = nullptr;
    _mainWindow = nullptr;
    clearTargetEvents();
}

void Root::initialize(gfx::Swapchain * /*swapchain*/) {
    if (ISystemWindowManager *manager = windowManager()) {
        for (const auto &[id, window] : manager->getWindows()) {
            services::RenderWindow *renderWindow = createRenderWindowFromSystemWindow(window.get());
            if (!_mainWindow && renderWindow && window->getWindowId() == ISystemWindow::MAIN_WINDOW_ID) {
                _mainWindow = renderWindow;
            }
        }
    } else {
        OX_LOGW("Root: no system-window manager; the root starts without windows");
    }
    _curWindow = _mainWindow;
    addWindowEventListener();

    const auto &services = services::renderServices();
    if (_device && services.localDescriptorSetLayoutResizeMaxJoints) {
        // Unsigned arithmetic, as the layout's own sizing does: a tiny cap wraps and is clamped.
        const uint32_t maxJoints = (_device->getCapabilities().maxVertexUniformVectors - 74U) / 3U;
        services.localDescriptorSetLayoutResizeMaxJoints(std::min(maxJoints, 256U));
    }
    if (services.newDebugView) {
        std::unique_ptr<services::DebugView> view(services.newDebugView());
        if (view) view->activate();
        _debugView = std::move(view);
    }
}

void Root::destroy() {
    if (_frameDepth > 0) {
        _destroyAfterFrame = true;
        return;
    }
    destroyNow();
}

void Root::destroyNow() {
    destroyAll(_scenes);
    removeWindowEventListener();
    if (_pipelineRuntime) {
        _pipelineRuntime->destroy();
        replaceRuntime(nullptr);
    }
    if (_classicPipeline) {
        _classicPipeline->destroy();
        _classicPipeline->runtime = nullptr;
        _classicPipeline = nullptr;
    }
    _batcher.reset();
    releaseSwapchains();
    _debugView.reset();
}

gfx::Swapchain *Root::windowSwapchain(const gfx::SwapchainInfo &info) {
    // One swapchain a system window: a second render window of it shares the one it has.
    for (gfx::Swapchain *swapchain : _swapchains) {
        if (swapchain->getWindowId() == info.windowId) return swapchain;
    }
    const auto &take = services::renderServices().takeWindowSwapchain;
    gfx::Swapchain *swapchain = take ? take(info.windowId) : nullptr;
    if (!swapchain) swapchain = _device->createSwapchain(info);
    OX_FAIL_IF(!swapchain, nullptr, "Root: the device could not make a swapchain for window %u", info.windowId);
    _swapchains.push_back(swapchain);
    return swapchain;
}

void Root::releaseSwapchains() {
    const auto &giveBack = services::renderServices().giveBackWindowSwapchain;
    for (gfx::Swapchain *swapchain : _swapchains) {
        // Windows survive the root: none may keep pointing at a swapchain it no longer holds.
        for (auto &window : _windows) {
            if (window && window->getSwapchain() == swapchain) window->setSwapchain(nullptr);
        }
        if (giveBack && giveBack(swapchain)) continue;
        if (_device) _device->forgetSwapchain(swapchain);
        swapchain->destroy();
        delete swapchain;
    }
    _swapchains.clear();
}

void Root::resize(uint32_t width, uint32_t height, uint32_t windowId) {
    for (auto &window : _windows) {
        gfx::Swapchain *swapchain = window->getSwapchain();
        if (swapchain && swapchain->getWindowId() == windowId) window->resize(width, height);
    }
}

void Root::replaceRuntime(render::PipelineRuntime *runtime) {
    // The render-graph factory hands out one pipeline: asked again, it gives the one held here.
    if (runtime && runtime == _pipelineRuntime.get()) return;
    if (_frameDepth > 0 && _pipelineRuntime) {
        _retiredRuntimes.push_back(std::move(_pipelineRuntime));
    }
    _pipelineRuntime.reset(runtime);
    const auto &asCustom = services::renderServices().asRenderGraphPipeline;
    _customPipeline = runtime && asCustom ? asCustom(runtime) : nullptr;
}

bool Root::setRenderPipeline(services::ClassicPipeline *pipeline) {
    gfx::Swapchain *swapchain = _mainWindow ? _mainWindow->getSwapchain() : nullptr;
    // The bridge the held pipeline points back to is about to go.
    if (_classicPipeline) _classicPipeline->runtime = nullptr;
    if (pipeline) {
        if (pipeline->isDeferred()) _useDeferredPipeline = true;
        _classicPipeline = pipeline;
        replaceRuntime(new RenderPipelineBridge(pipeline));
        _customPipeline = nullptr;
        pipeline->runtime = _pipelineRuntime.get();
        if (!(_useDeferredPipeline && _device && _device->hasFeature(CLUSTER_FEATURE))) pipeline->setClusterEnabled(false);
        pipeline->setBloomEnabled(false);
        if (!pipeline->activate(swapchain)) {
            // The bridge goes too: it would point at the pipeline let go of here.
            pipeline->runtime = nullptr;
            replaceRuntime(nullptr);
            _classicPipeline = nullptr;
            return false;
        }
    } else {
        // The classic pipeline no longer runs: script asking for the root's pipeline must not get it.
        _classicPipeline = nullptr;
        const auto &create = services::renderServices().createRenderGraphPipeline;
        replaceRuntime(create ? create() : nullptr);
        OX_FAIL_IF(!_pipelineRuntime, false, "Root: no render-graph pipeline is available");
        if (!_pipelineRuntime->activate(swapchain)) {
            _pipelineRuntime->destroy();
            replaceRuntime(nullptr);
            return false;
        }
    }
    onGlobalPipelineStateChanged();
    if (!_batcher) {
        const auto &newBatcher = services::renderServices().newBatcher2d;
        std::unique_ptr<services::Batcher2d> batcher(newBatcher ? newBatcher(this) : nullptr);
        if (!batcher || !batcher->initialize()) {
            OX_LOGE("Root: the 2D batcher could not be initialised");
            destroy();
            return false;
        }
        _batcher = std::move(batcher);
    }
    return true;
}

void Root::onGlobalPipelineStateChanged() {
    for (auto &scene : _scenes) scene->onGlobalPipelineStateChanged();
    if (!_pipelineRuntime) return;
    if (services::PipelineSceneData *data = _pipelineRuntime->getPipelineSceneData()) {
        if (services::Model *skybox = data->getEnabledSkyboxModel()) skybox->onGlobalPipelineStateChanged();
    }
    _pipelineRuntime->onGlobalPipelineStateChanged();
}

void Root::frameSync() {
    if (_device) _device->frameSync();
}

void Root::frameMove(float deltaTime, int32_t totalFrames) {
    OXObject::deferredDestroy();
    _frameTime = deltaTime;
    ++_frameCount;
    _cumulativeTime += deltaTime;
    _fpsTime += deltaTime;
    if (_fpsTime > 1.0F) {
        _fps = _frameCount;
        _fpsTime = 0.0F;
        _frameCount = 0;
    }
    // The classic pipeline rendering may be replaced too: its bridge, retired, still names it.
    const IntrusivePtr<services::ClassicPipeline> running = _classicPipeline;
    ++_frameDepth;
    frameMoveBegin();
    frameMoveProcess(true, totalFrames);
    frameMoveEnd();
    if (--_frameDepth > 0) return;
    _retiredRuntimes.clear();
    if (std::exchange(_destroyAfterFrame, false)) destroyNow();
}

void Root::frameMoveBegin() {
    for (auto &scene : _scenes) scene->removeBatches();
    if (_batcher) _batcher->update();
    _cameraList.clear();
    _cameraHolds.clear();
}

void Root::frameMoveProcess(bool isNeedUpdateScene, int32_t totalFrames) {
    for (auto &window : _windows) window->extractRenderCameras(_cameraList);
    // Held to the frame's end: script running meanwhile may detach a camera from its last holder.
    _cameraHolds.assign(_cameraList.begin(), _cameraList.end());
    if (!_pipelineRuntime || _cameraList.empty()) return;
    // Only the root's own swapchains: a frame drawing into off-screen windows alone leaves the
    // swapchain the program acquired for this tick to whoever acquired it.
    if (_device && !_swapchains.empty()) _device->acquire(_swapchains.data(), static_cast<uint32_t>(_swapchains.size()));
    if (_batcher) _batcher->uploadBuffers();
    if (isNeedUpdateScene) {
        walkStable(
            _scenes, [this](const services::RenderScene &scene) { return listsEntry(_scenes, scene); },
            [totalFrames](services::RenderScene &scene) { scene.update(static_cast<uint32_t>(totalFrames)); });
    }
}

void Root::frameMoveEnd() {
    if (_pipelineRuntime && !_cameraList.empty()) {
        emit<RootEvent::BeforeCommit>();
        std::stable_sort(_cameraList.begin(), _cameraList.end(),
                         [](const services::Camera *a, const services::Camera *b) { return a->getPriority() < b->getPriority(); });
        emit<RootEvent::BeforeRender>();
        // Script ran since the cameras were collected (model updates, the events above): a camera it
        // destroyed or disabled meanwhile is left out of the frame.
        std::erase_if(_cameraList, [](const services::Camera *camera) { return !camera->isEnabled(); });
        if (_pipelineRuntime && !_cameraList.empty()) _pipelineRuntime->render(_cameraList);
        emit<RootEvent::AfterRender>();
        if (_device && !_firstScenePresentAsked) {
            // Whoever presents next shows this frame: the root itself, or the program at the tick's end.
            _firstScenePresentAsked = true;
            gfx::whenNextPresented(_device, [] { OX_LOGI("Root: first scene frame presented"); });
        }
        if (_device && !_swapchains.empty()) _device->present();
        emit<RootEvent::AfterPresent>();
    }
    if (_batcher) _batcher->reset();
}

services::RenderWindow *Root::createWindow(const services::RenderWindowInfo &info) {
    return makeListed(_windows, services::renderServices().newRenderWindow, "render window",
                      [&](services::RenderWindow &w) { return w.initialize(_device, info); });
}

void Root::destroyWindow(services::RenderWindow *window) { destroyListed(_windows, window); }

void Root::destroyWindows() { destroyAll(_windows); }

uint32_t Root::createSystemWindow(const ISystemWindowInfo &info) {
    ISystemWindowManager *manager = windowManager();
    ISystemWindow *window = manager ? manager->createWindow(info) : nullptr;
    return window ? window->getWindowId() : 0;
}

services::RenderWindow *Root::createRenderWindowFromSystemWindow(uint32_t windowId) {
    if (windowId == 0) return nullptr;
    ISystemWindowManager *manager = windowManager();
    return createRenderWindowFromSystemWindow(manager ? manager->getWindow(windowId) : nullptr);
}

services::RenderWindow *Root::createRenderWindowFromSystemWindow(ISystemWindow *window) {
    if (!window) return nullptr;
    OX_FAIL_IF(!_device, nullptr, "Root: no device to make a swapchain with");
    gfx::SwapchainInfo swapchainInfo;
    swapchainInfo.windowId = window->getWindowId();
    swapchainInfo.windowHandle = reinterpret_cast<void *>(window->getWindowHandle());
    swapchainInfo.vsyncMode = gfx::VsyncMode::ON;
    const Size size = window->getViewSize();
    swapchainInfo.width = static_cast<uint32_t>(std::max(size.width, 0.0F));
    swapchainInfo.height = static_cast<uint32_t>(std::max(size.height, 0.0F));
    gfx::Swapchain *swapchain = windowSwapchain(swapchainInfo);
    if (!swapchain) return nullptr;

    services::RenderWindowInfo info;
    gfx::ColorAttachment color;
    color.format = swapchain->getColorTexture() ? swapchain->getColorTexture()->getFormat() : gfx::Format::UNKNOWN;
    info.renderPassInfo.colorAttachments.push_back(color);
    auto &depth = info.renderPassInfo.depthStencilAttachment;
    depth.format = swapchain->getDepthStencilTexture() ? swapchain->getDepthStencilTexture()->getFormat() : gfx::Format::UNKNOWN;
    depth.depthStoreOp = gfx::StoreOp::DISCARD;
    depth.stencilStoreOp = gfx::StoreOp::DISCARD;
    char title[32];
    std::snprintf(title, sizeof(title), "renderWindow_%u", swapchainInfo.windowId);
    info.title = title;
    info.width = swapchain->getWidth();
    info.height = swapchain->getHeight();
    info.swapchain = swapchain;
    return createWindow(info);
}

void Root::addWindowEventListener() {
    _windowDestroyListener.bind([this](uint32_t windowId) {
        for (auto &window : _windows) window->onNativeWindowDestroy(windowId);
    });
    _windowRecreatedListener.bind([this](uint32_t windowId) {
        for (auto &window : _windows) window->onNativeWindowResume(windowId);
    });
}

void Root::removeWindowEventListener() {
    _windowDestroyListener.reset();
    _windowRecreatedListener.reset();
}

services::RenderScene *Root::createScene(const services::RenderSceneInfo &info) {
    return makeListed(_scenes, services::renderServices().newRenderScene, "render scene",
                      [&](services::RenderScene &scene) { return scene.initialize(info); });
}

void Root::destroyScene(services::RenderScene *scene) { destroyListed(_scenes, scene); }

void Root::destroyScenes() { destroyAll(_scenes); }

void Root::destroyModel(services::Model *model) {
    if (!model) return;
    IntrusivePtr<services::Model> keep = model;
    if (services::RenderScene *scene = model->getScene()) scene->removeModel(model);
    model->destroy();
}

void Root::destroyLight(services::Light *light) {
    if (!light) return;
    IntrusivePtr<services::Light> keep = light;
    if (services::RenderScene *scene = light->getScene()) {
        using Remove = void (services::RenderScene::*)(services::Light *);
        static constexpr Remove BY_TYPE[] = {
            &services::RenderScene::removeDirectionalLight, &services::RenderScene::removeSphereLight,
            &services::RenderScene::removeSpotLight, &services::RenderScene::removePointLight,
            &services::RenderScene::removeRangedDirLight,
        };
        const uint32_t type = light->getType();
        if (type < std::size(BY_TYPE)) (scene->*BY_TYPE[type])(light);
    }
    light->destroy();
}

services::Camera *Root::createCamera() const {
    const auto &factory = services::renderServices().newCamera;
    OX_FAIL_IF(!factory, nullptr, "Root: no cameras are available");
    return factory(_device);
}

} // namespace ox
