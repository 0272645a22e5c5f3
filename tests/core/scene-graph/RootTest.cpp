#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "core/Root.h"
#include "platform/interfaces/modules/ISystemWindowManager.h"
#include "platform/linux/MacPlatform.h"
#include "gfx/support/RecordingDevice.h"
#include "core/scene-graph/ServiceDoubles.h"
#include "support/CaptureStdout.h"

namespace ox {
namespace {

using test::FakeCamera;
using test::FakeClassicPipeline;
using test::FakeRenderWindow;
using test::Journal;

struct FakeSystemWindow final : ISystemWindow {
    explicit FakeSystemWindow(uint32_t id) : id(id) {}
    bool createWindow(const char *, int, int, int, int, int) override { return true; }
    bool createWindow(const char *, int, int, int) override { return true; }
    uint32_t getWindowId() const override { return id; }
    void closeWindow() override {}
    WindowHandle getWindowHandle() const override { return 0x1000 + id; }
    Size getViewSize() const override { return {640.7F, 480.2F}; }
    void setViewSize(uint32_t, uint32_t) override {}
    void setCursorEnabled(bool) override {}
    uint32_t id;
};

struct FakeWindowManager final : ISystemWindowManager {
    int init() override { return 0; }
    int processEvent() override { return 0; }
    ISystemWindow *createWindow(const ISystemWindowInfo &) override {
        const uint32_t id = static_cast<uint32_t>(windows.size()) + 1;
        windows[id] = std::make_shared<FakeSystemWindow>(id);
        return windows[id].get();
    }
    ISystemWindow *getWindow(uint32_t id) const override {
        auto it = windows.find(id);
        return it == windows.end() ? nullptr : it->second.get();
    }
    const SystemWindowMap &getWindows() const override { return windows; }
    SystemWindowMap windows;
};

class RootTest : public testing::Test {
protected:
    void SetUp() override {
        device = new gfx::test::RecordingDevice();
        device->caps().maxVertexUniformVectors = 256;
        ASSERT_TRUE(device->initialize(gfx::DeviceInfo{}));
        platform = std::make_unique<MacPlatform>();
        platform->registerInterface(manager);
        manager->createWindow({}); // the main window, id 1
        root = std::make_unique<Root>(device);
        root->initialize(nullptr);
        device->log().clear();
    }
    void TearDown() override {
        root.reset();
        platform.reset();
        device->destroy();
        delete device;
    }

    FakeRenderWindow *mainWindow() { return static_cast<FakeRenderWindow *>(root->getMainWindow()); }
    FakeClassicPipeline *installPipeline(bool deferred = false) {
        auto *pipeline = new FakeClassicPipeline(journal, deferred);
        EXPECT_TRUE(root->setRenderPipeline(pipeline));
        return pipeline;
    }
    void addCamera(const std::string &name, uint32_t priority) {
        mainWindow()->cameras.emplace_back(new FakeCamera(name, priority));
    }

    Journal journal;
    test::InstalledServices services{journal};
    std::shared_ptr<FakeWindowManager> manager{std::make_shared<FakeWindowManager>()};
    gfx::test::RecordingDevice *device{nullptr};
    std::unique_ptr<MacPlatform> platform;
    std::unique_ptr<Root> root;
};

TEST_F(RootTest, InitializeMakesARenderWindowPerSystemWindow) {
    EXPECT_EQ(Root::getInstance(), root.get());
    ASSERT_NE(mainWindow(), nullptr);
    EXPECT_EQ(root->getCurWindow(), root->getMainWindow());
    EXPECT_EQ(mainWindow()->title, "renderWindow_1");
    EXPECT_EQ(mainWindow()->width, 640U);
    EXPECT_EQ(mainWindow()->height, 480U);
    ASSERT_EQ(mainWindow()->renderPass.colorAttachments.size(), 1U);
    EXPECT_EQ(mainWindow()->renderPass.colorAttachments[0].format, gfx::Format::RGBA8);
    EXPECT_EQ(mainWindow()->renderPass.depthStencilAttachment.depthStoreOp, gfx::StoreOp::DISCARD);
    EXPECT_EQ(mainWindow()->renderPass.depthStencilAttachment.stencilStoreOp, gfx::StoreOp::DISCARD);
    ASSERT_EQ(device->getSwapchains().size(), 1U);
    EXPECT_EQ(device->getSwapchains()[0]->getWindowId(), 1U);
    // (256 - 74) / 3 joints.
    EXPECT_TRUE(journal.has("maxJoints 60"));
    EXPECT_EQ(root->createRenderWindowFromSystemWindow(0U), nullptr);
    EXPECT_EQ(root->createRenderWindowFromSystemWindow(static_cast<ISystemWindow *>(nullptr)), nullptr);
    EXPECT_EQ(Root::createSystemWindow({}), 2U);
}

// The program's swapchain on the main window is the window's one swapchain: a root takes it over
// instead of making a second on the same surface, a second render window of that window shares
// it, and the root's end gives it back whole; a window the program keeps none on gets its own.
TEST_F(RootTest, TheProgramsWindowSwapchainIsTakenOverAndGivenBack) {
    root.reset();
    manager->createWindow({}); // window 2: the program keeps no swapchain there
    gfx::SwapchainInfo info;
    info.windowId = 1;
    info.width = 640;
    info.height = 480;
    gfx::Swapchain *programs = device->createSwapchain(info);
    ASSERT_NE(programs, nullptr);
    bool held = false;
    auto &hooks = services::renderServices();
    hooks.takeWindowSwapchain = [&](uint32_t windowId) -> gfx::Swapchain * {
        if (windowId != 1 || held) return nullptr;
        held = true;
        return programs;
    };
    hooks.giveBackWindowSwapchain = [&](gfx::Swapchain *swapchain) {
        if (swapchain != programs || !held) return false;
        held = false;
        return true;
    };

    root = std::make_unique<Root>(device);
    root->initialize(nullptr);
    ASSERT_NE(mainWindow(), nullptr);
    EXPECT_EQ(mainWindow()->getSwapchain(), programs);
    EXPECT_TRUE(held);
    services::RenderWindow *second = root->createRenderWindowFromSystemWindow(1U);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second->getSwapchain(), programs);
    // Window 1 has the program's swapchain, window 2 one of the root's own.
    ASSERT_EQ(device->getSwapchains().size(), 2U);
    EXPECT_EQ(root->getSwapchains().size(), 2U);

    root->destroy();
    EXPECT_FALSE(held);
    ASSERT_EQ(device->getSwapchains().size(), 1U);
    EXPECT_EQ(device->getSwapchains()[0], programs);
    EXPECT_EQ(programs->getWindowId(), 1U); // given back whole, not destroyed
    EXPECT_EQ(mainWindow()->getSwapchain(), nullptr);
    hooks.takeWindowSwapchain = nullptr;
    hooks.giveBackWindowSwapchain = nullptr;
    device->forgetSwapchain(programs);
    programs->destroy();
    delete programs;
}

TEST_F(RootTest, FrameRateIsSampledOverOneSecond) {
    for (int frame = 1; frame <= 5; ++frame) {
        root->frameMove(0.25F, frame);
        EXPECT_EQ(root->getFps(), frame < 5 ? 0U : 5U) << frame;
        EXPECT_EQ(root->getFrameCount(), frame < 5 ? uint32_t(frame) : 0U) << frame;
    }
    EXPECT_FLOAT_EQ(root->getCumulativeTime(), 1.25F);
    root->resetCumulativeTime();
    EXPECT_EQ(root->getCumulativeTime(), 0.0F);
}

TEST_F(RootTest, CamerasRenderByStablePriorityBetweenTheRootEvents) {
    installPipeline();
    addCamera("a", 2);
    addCamera("b", 0);
    addCamera("c", 2);
    std::vector<std::string> order;
    root->on<RootEvent::BeforeCommit>([&](Root *) { order.push_back("BeforeCommit"); });
    root->on<RootEvent::BeforeRender>([&](Root *) { order.push_back("BeforeRender"); });
    root->on<RootEvent::AfterRender>([&](Root *) { order.push_back("AfterRender"); });
    root->on<RootEvent::AfterPresent>([&](Root *) { order.push_back("AfterPresent"); });
    journal.calls.clear();
    root->frameMove(0.016F, 7);
    EXPECT_TRUE(journal.has("pipeline.render b,a,c,"));
    EXPECT_EQ(order, (std::vector<std::string>{"BeforeCommit", "BeforeRender", "AfterRender", "AfterPresent"}));
    EXPECT_EQ(device->log().names(), (std::vector<std::string>{"Device.acquire", "Device.present"}));
    EXPECT_EQ(journal.calls, (std::vector<std::string>{"batcher.update", "batcher.uploadBuffers",
                                                       "pipeline.render b,a,c,", "batcher.reset"}));
}

// A root with no window of its own draws into off-screen windows: the swapchain the program
// acquired around the tick is neither acquired again nor presented (its image taken) by it.
TEST_F(RootTest, AFrameOfOffScreenWindowsLeavesPresentingToTheProgram) {
    root.reset();
    manager->windows.clear();
    root = std::make_unique<Root>(device);
    root->initialize(nullptr);
    ASSERT_TRUE(root->getSwapchains().empty());
    installPipeline();
    auto *offScreen = static_cast<FakeRenderWindow *>(root->createWindow({}));
    ASSERT_NE(offScreen, nullptr);
    offScreen->cameras.emplace_back(new FakeCamera("ui", 0));
    device->log().clear();
    journal.calls.clear();
    root->frameMove(0.016F, 1);
    EXPECT_TRUE(journal.has("pipeline.render ui,"));
    EXPECT_EQ(device->log().count("Device.acquire"), 0U);
    EXPECT_EQ(device->log().count("Device.present"), 0U);
}

TEST_F(RootTest, AFrameWithoutCamerasOrPipelineRendersNothing) {
    int events = 0;
    root->on<RootEvent::BeforeCommit>([&](Root *) { ++events; });
    root->frameMove(0.016F, 1); // no pipeline at all
    addCamera("a", 0);
    root->frameMove(0.016F, 2); // a camera, still no pipeline
    mainWindow()->cameras.clear();
    installPipeline();
    journal.calls.clear();
    root->frameMove(0.016F, 3); // a pipeline, no camera
    EXPECT_EQ(events, 0);
    EXPECT_EQ(device->log().count("Device.acquire"), 0U);
    EXPECT_EQ(device->log().count("Device.present"), 0U);
    EXPECT_EQ(journal.calls, (std::vector<std::string>{"batcher.update", "batcher.reset"}));
}

TEST_F(RootTest, ClassicPipelinesRunWithoutClusterAndBloomUnlessDeferredAndSupported) {
    struct Case {
        const char *name;
        bool deferred;
        bool feature;
        bool cluster;
    };
    const Case cases[] = {
        {"forward", false, true, false},
        {"deferred without the feature", true, false, false},
        {"deferred with the feature", true, true, true},
    };
    for (const Case &c : cases) {
        device->setFeature(static_cast<gfx::Feature>(4), c.feature);
        IntrusivePtr<FakeClassicPipeline> pipeline(new FakeClassicPipeline(journal, c.deferred));
        ASSERT_TRUE(root->setRenderPipeline(pipeline)) << c.name;
        EXPECT_EQ(pipeline->clusterEnabled, c.cluster) << c.name;
        EXPECT_FALSE(pipeline->bloomEnabled) << c.name;
        EXPECT_EQ(pipeline->runtime, root->getPipeline()) << c.name;
        EXPECT_EQ(root->getCustomPipeline(), nullptr);
    }
    EXPECT_TRUE(root->isUsingDeferredPipeline());
    EXPECT_TRUE(root->usesCustomPipeline());
}

// A pipeline script still holds must not keep pointing at a bridge the root deleted.
TEST_F(RootTest, ReplacedOrDestroyedPipelinesForgetTheirBridge) {
    IntrusivePtr<FakeClassicPipeline> first(new FakeClassicPipeline(journal, false));
    IntrusivePtr<FakeClassicPipeline> second(new FakeClassicPipeline(journal, false));
    ASSERT_TRUE(root->setRenderPipeline(first));
    ASSERT_TRUE(root->setRenderPipeline(second));
    EXPECT_EQ(first->runtime, nullptr);
    EXPECT_EQ(second->runtime, root->getPipeline());
    root->destroy();
    EXPECT_EQ(second->runtime, nullptr);
}

TEST_F(RootTest, AFailedActivationDropsThePipelineAndItsBridge) {
    auto *pipeline = new FakeClassicPipeline(journal, false);
    pipeline->activateResult = false;
    EXPECT_FALSE(root->setRenderPipeline(pipeline));
    EXPECT_TRUE(journal.has("pipeline.deleted"));
    EXPECT_EQ(root->getPipeline(), nullptr);
    EXPECT_EQ(root->getClassicPipeline(), nullptr);
    addCamera("a", 0);
    root->frameMove(0.016F, 1); // nothing left to render through
    EXPECT_EQ(device->log().count("Device.present"), 0U);
}

TEST_F(RootTest, ABatcherThatCannotStartDestroysTheRoot) {
    services::renderServices().newBatcher2d = [this](Root *) {
        auto *b = new test::FakeBatcher(journal);
        b->initResult = false;
        return b;
    };
    auto *pipeline = new FakeClassicPipeline(journal, false);
    EXPECT_FALSE(root->setRenderPipeline(pipeline));
    EXPECT_EQ(root->getPipeline(), nullptr);
    EXPECT_TRUE(root->getSwapchains().empty());
}

TEST_F(RootTest, WithoutARenderGraphFactoryNullPipelineFails) {
    auto out = test::captureStdout([&] { EXPECT_FALSE(root->setRenderPipeline(nullptr)); });
    EXPECT_NE(out.find("no render-graph pipeline"), std::string::npos);
}

// A render-graph pipeline as the runtime factory would make it.
struct FakeRuntime final : render::PipelineRuntime {
    FakeRuntime(Journal &j, bool ok) : journal(j), ok(ok) {}
    ~FakeRuntime() override { journal.add("runtime.deleted"); }
    bool activate(gfx::Swapchain *) override { return ok; }
    bool destroy() override {
        journal.add("runtime.destroy");
        return true;
    }
    void render(const std::vector<services::Camera *> &) override { journal.add("runtime.render"); }
    gfx::Device *getDevice() const override { return nullptr; }
    MacroRecord &getMacros() override { return macros; }
    pipeline::GlobalDSManager *getGlobalDSManager() const override { return nullptr; }
    gfx::DescriptorSetLayout *getDescriptorSetLayout() const override { return nullptr; }
    gfx::DescriptorSet *getDescriptorSet() const override { return nullptr; }
    const std::vector<gfx::CommandBuffer *> &getCommandBuffers() const override { return buffers; }
    services::PipelineSceneData *getPipelineSceneData() const override { return nullptr; }
    const std::string &getConstantMacros() const override { return text; }
    services::Model *getProfiler() const override { return nullptr; }
    void setProfiler(services::Model *) override {}
    pipeline::GeometryRenderer *getGeometryRenderer() const override { return nullptr; }
    float getShadingScale() const override { return 1.0F; }
    void setShadingScale(float) override {}
    const std::string &getMacroString(const std::string &) const override { return text; }
    int32_t getMacroInt(const std::string &) const override { return 0; }
    bool getMacroBool(const std::string &) const override { return false; }
    void setMacroString(const std::string &, const std::string &) override {}
    void setMacroInt(const std::string &, int32_t) override {}
    void setMacroBool(const std::string &, bool) override {}
    void onGlobalPipelineStateChanged() override { journal.add("runtime.onGlobalPipelineStateChanged"); }
    void setValue(const std::string &, int32_t) override {}
    void setValue(const std::string &, bool) override {}
    bool isOcclusionQueryEnabled() const override { return false; }
    void resetRenderQueue(bool) override {}
    bool isRenderQueueReset() const override { return false; }
    Journal &journal;
    bool ok;
    MacroRecord macros;
    std::vector<gfx::CommandBuffer *> buffers;
    std::string text;
};

TEST_F(RootTest, WithoutAClassicPipelineTheRenderGraphPipelineRuns) {
    for (bool ok : {false, true}) {
        journal.calls.clear();
        auto &s = services::renderServices();
        s.createRenderGraphPipeline = [this, ok] { return new FakeRuntime(journal, ok); };
        s.asRenderGraphPipeline = [](render::PipelineRuntime *r) { return reinterpret_cast<render::Pipeline *>(r); };
        EXPECT_EQ(root->setRenderPipeline(nullptr), ok);
        if (!ok) {
            EXPECT_EQ(journal.calls, (std::vector<std::string>{"runtime.destroy", "runtime.deleted"}));
            EXPECT_EQ(root->getPipeline(), nullptr);
            EXPECT_EQ(root->getCustomPipeline(), nullptr);
        } else {
            EXPECT_NE(root->getPipeline(), nullptr);
            EXPECT_EQ(static_cast<void *>(root->getCustomPipeline()), static_cast<void *>(root->getPipeline()));
            EXPECT_TRUE(journal.has("runtime.onGlobalPipelineStateChanged"));
        }
    }
    addCamera("a", 0);
    root->frameMove(0.016F, 1);
    EXPECT_TRUE(journal.has("runtime.render"));
}

// Once the render graph takes over, the classic pipeline is no longer the root's (script compares
// it with the one it means to hand over next), and handing it over again makes it run again.
TEST_F(RootTest, TheRenderGraphTakingOverLetsTheClassicPipelineGo) {
    IntrusivePtr<FakeClassicPipeline> classic(new FakeClassicPipeline(journal, false));
    ASSERT_TRUE(root->setRenderPipeline(classic));
    auto &s = services::renderServices();
    s.createRenderGraphPipeline = [this] { return new FakeRuntime(journal, true); };
    s.asRenderGraphPipeline = [](render::PipelineRuntime *r) { return reinterpret_cast<render::Pipeline *>(r); };
    ASSERT_TRUE(root->setRenderPipeline(nullptr));
    EXPECT_EQ(root->getClassicPipeline(), nullptr);
    EXPECT_EQ(classic->runtime, nullptr);
    ASSERT_TRUE(root->setRenderPipeline(classic));
    EXPECT_EQ(root->getClassicPipeline(), classic.get());
    EXPECT_EQ(root->getCustomPipeline(), nullptr);
    EXPECT_TRUE(journal.has("runtime.deleted"));
}

// The render-graph factory hands out one pipeline: choosing it again keeps the one held.
TEST_F(RootTest, TheSameRenderGraphPipelineTwiceStaysAlive) {
    auto *runtime = new FakeRuntime(journal, true);
    auto &s = services::renderServices();
    s.createRenderGraphPipeline = [runtime] { return runtime; };
    s.asRenderGraphPipeline = [](render::PipelineRuntime *r) { return reinterpret_cast<render::Pipeline *>(r); };
    EXPECT_TRUE(root->setRenderPipeline(nullptr));
    EXPECT_TRUE(root->setRenderPipeline(nullptr));
    EXPECT_EQ(root->getPipeline(), runtime);
    EXPECT_FALSE(journal.has("runtime.deleted"));
}

TEST_F(RootTest, BridgeAnswersFromTheClassicPipeline) {
    FakeClassicPipeline *pipeline = installPipeline();
    render::PipelineRuntime *runtime = root->getPipeline();
    runtime->setMacroInt("OX_A", 3);
    runtime->setValue("OX_B", true);
    runtime->setMacroString("OX_C", "x");
    EXPECT_EQ(runtime->getMacroInt("OX_A"), 3);
    EXPECT_TRUE(runtime->getMacroBool("OX_B"));
    EXPECT_EQ(runtime->getMacroString("OX_C"), "x");
    EXPECT_EQ(runtime->getMacroInt("absent"), 0);
    EXPECT_EQ(&runtime->getMacros(), &pipeline->macros);

    // A read of another kind answers as if absent and says so.
    int32_t wrongKind = -1;
    auto out = test::captureStdout([&] { wrongKind = runtime->getMacroInt("OX_B"); });
    EXPECT_EQ(wrongKind, 0);
    EXPECT_NE(out.find("OX_B is not stored as int"), std::string::npos);
    runtime->setMacroInt("OX_B", 9); // storing another kind replaces the old one
    EXPECT_EQ(runtime->getMacroInt("OX_B"), 9);

    IntrusivePtr<test::FakeModel> profiler(new test::FakeModel(journal, nullptr));
    runtime->setProfiler(profiler);
    EXPECT_EQ(profiler->getRefCount(), 2U);
    runtime->setProfiler(nullptr);
    EXPECT_EQ(profiler->getRefCount(), 1U);
    runtime->resetRenderQueue(true);
    EXPECT_TRUE(pipeline->renderQueueReset);
    EXPECT_TRUE(runtime->isRenderQueueReset());
    runtime->setShadingScale(0.5F);
    EXPECT_EQ(runtime->getShadingScale(), 0.5F);
    EXPECT_FALSE(runtime->isOcclusionQueryEnabled());
    EXPECT_EQ(runtime->getGeometryRenderer(), nullptr);
    EXPECT_EQ(runtime->getPipelineSceneData(), &pipeline->data);
}

TEST_F(RootTest, GlobalStateChangesReachScenesSkyboxAndPipeline) {
    FakeClassicPipeline *pipeline = installPipeline();
    IntrusivePtr<test::FakeModel> skybox(new test::FakeModel(journal, nullptr));
    pipeline->data.skybox = skybox;
    root->createScene({});
    journal.calls.clear();
    root->onGlobalPipelineStateChanged();
    EXPECT_EQ(journal.calls, (std::vector<std::string>{"scene.onGlobalPipelineStateChanged",
                                                       "model.onGlobalPipelineStateChanged",
                                                       "pipeline.onGlobalPipelineStateChanged"}));
}

TEST_F(RootTest, ModelsAndLightsLeaveTheirSceneBeforeDestruction) {
    services::RenderScene *scene = root->createScene({});
    journal.calls.clear();
    root->destroyModel(nullptr);
    root->destroyModel(IntrusivePtr<test::FakeModel>(new test::FakeModel(journal, scene)));
    const char *removals[] = {"scene.removeDirectionalLight", "scene.removeSphereLight", "scene.removeSpotLight",
                              "scene.removePointLight", "scene.removeRangedDirLight"};
    for (uint32_t type = 0; type < 6; ++type) {
        root->destroyLight(IntrusivePtr<test::FakeLight>(new test::FakeLight(journal, scene, type)));
    }
    std::vector<std::string> expected{"scene.removeModel", "model.destroy"};
    for (const char *r : removals) {
        expected.push_back(r);
        expected.push_back("light.destroy");
    }
    expected.push_back("light.destroy"); // an unknown type is only destroyed
    EXPECT_EQ(journal.calls, expected);
    root->destroyScene(scene);
    EXPECT_TRUE(root->getScenes().empty());
}

TEST_F(RootTest, WindowEventsReachEveryWindowUntilRemoved) {
    journal.calls.clear();
    event::broadcast<events::WindowDestroy>(1U);
    event::broadcast<events::WindowRecreated>(1U);
    root->removeWindowEventListener();
    event::broadcast<events::WindowDestroy>(2U);
    EXPECT_EQ(journal.calls, (std::vector<std::string>{"window.onNativeWindowDestroy 1", "window.onNativeWindowResume 1"}));
    root->resize(100, 50, 1);
    root->resize(100, 50, 9);
    EXPECT_TRUE(journal.has("window.resize 100x50"));
    EXPECT_EQ(journal.calls.size(), 3U);
}

TEST_F(RootTest, DestroyDeletesSwapchainsAndWindowsSurviveIt) {
    installPipeline();
    root->createScene({});
    root->destroy();
    EXPECT_TRUE(device->getSwapchains().empty());
    EXPECT_TRUE(root->getSwapchains().empty());
    EXPECT_EQ(mainWindow()->getSwapchain(), nullptr);
    EXPECT_EQ(root->getPipeline(), nullptr);
    EXPECT_EQ(root->getBatcher2D(), nullptr);
    EXPECT_TRUE(root->getScenes().empty());
    EXPECT_TRUE(journal.has("pipeline.destroy"));
    EXPECT_EQ(root->getWindows().size(), 1U);
    // The windows' swapchain was deleted: resizing must not reach it.
    root->resize(10, 10, 1);
    addCamera("a", 0);
    root->frameMove(0.016F, 1);
    EXPECT_EQ(device->log().count("Device.present"), 0U);
}

} // namespace
} // namespace ox
