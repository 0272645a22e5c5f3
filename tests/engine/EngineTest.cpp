#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/PlatformFixture.h"
#include "application/ApplicationManager.h"
#include "base/DeferredReleasePool.h"
#include "base/Object.h"
#include "base/EngineEvents.h"
#include "base/EngineServices.h"
#include "base/Scheduler.h"
#include "script/jswrapper/v8/ScriptEngine.h"
#include "core/Root.h"
#include "core/assets/BuiltinResMgr.h"
#include "core/assets/Texture2D.h"
#include "engine/Engine.h"
#include "network/HttpClient.h"
#include "support/CaptureStdout.h"
#include "platform/EngineEvents.h"
#include "engine/internal/DeviceStarter.h"
#include "engine/internal/FrameClock.h"
#include "gfx/frame-graph/FrameGraph.h"
#include "gfx/base/GFXDevice.h"
#include "gfx/agent/DeviceAgent.h"
#include "gfx/empty/EmptyDevice.h"
#include "layers/metal/MetalTesting.h"

// The platform links the program's application entry; these tests never run the platform.
int gameMain(int /*argc*/, const char ** /*argv*/) { return 0; }

namespace ox::test {
namespace {

// A clock that moves only when the test moves it; sleeps are recorded and advance it.
struct FakeClock {
    static inline int64_t now = 1'000'000'000;
    static inline std::vector<int64_t> sleeps;
    static int64_t nowNs() { return now; }
    static void sleepNs(int64_t ns) {
        sleeps.push_back(ns);
        now += ns;
    }
};

class EngineTest : public PlatformTest {
protected:
    void SetUp() override {
        PlatformTest::SetUp();
        internal::resetFrameTiming();
        saved = internal::frameClock();
        internal::frameClock() = {&FakeClock::nowNs, &FakeClock::sleepNs};
        FakeClock::sleeps.clear();
        engine = std::static_pointer_cast<Engine>(BaseEngine::createEngine());
        ASSERT_EQ(engine->init(), 0);
    }
    void TearDown() override {
        engine.reset();
        gfx::Device::isSupportDetachDeviceThread = true; // a fallback switches it off for the process
        internal::frameClock() = saved;
        internal::resetFrameTiming();
        PlatformTest::TearDown();
    }

    internal::FrameClock saved;
    std::shared_ptr<Engine> engine;
};

TEST_F(EngineTest, TickRunsItsStepsInOrder) {
    std::vector<std::string> order;
    event::Listener<events::BeforeTick> before([&] { order.push_back("before"); });
    event::Listener<events::Tick> tick([&](float) {
        order.push_back("tick");
        // Queued during the frame: runs in the frame's second queue run, before AfterTick.
        engine->getScheduler()->performFunctionInOrvixThread([&] { order.push_back("late queue"); });
    });
    event::Listener<events::AfterTick> after([&] { order.push_back("after"); });
    int timerTarget = 0;
    engine->getScheduler()->schedule([&](float) { order.push_back("timer"); }, &timerTarget, 0.F, false, "t");
    engine->tick(); // a timer's first update only starts its clock
    order.clear();
    engine->getScheduler()->performFunctionInOrvixThread([&] { order.push_back("queue"); });

    engine->tick();
    EXPECT_EQ(order, (std::vector<std::string>{"before", "timer", "queue", "tick", "late queue", "after"}));
    EXPECT_EQ(engine->getTotalFrames(), 2U);
}

TEST_F(EngineTest, UnhandledPromiseRejectionsAreReportedBeforeTheScriptTick) {
    se::ScriptEngine *scriptEngine = se::ScriptEngine::getInstance();
    scriptEngine->start();
    ASSERT_TRUE(scriptEngine->isValid());
    std::vector<std::string> order;
    scriptEngine->setExceptionCallback([&](const char *, const char *, const char *) { order.push_back("rejection"); });
    event::Listener<events::Tick> tick([&](float) { order.push_back("tick"); });
    captureStdout([&] {
        ASSERT_TRUE(scriptEngine->evalString("Promise.reject(new Error('nobody listens'));"));
        engine->tick();
        engine->tick();
    });
    EXPECT_EQ(order, (std::vector<std::string>{"rejection", "tick", "tick"}));
}

TEST_F(EngineTest, PacingFollowsTheSmoothedFrameTime) {
    std::vector<float> frameTimes;
    int64_t workNs = 5'000'000;
    event::Listener<events::Tick> tick([&](float dt) {
        frameTimes.push_back(dt);
        FakeClock::now += workNs;
    });

    engine->tick(); // smoothed time equals the interval: no sleep, dt 0
    EXPECT_TRUE(FakeClock::sleeps.empty());
    ASSERT_EQ(frameTimes.size(), 1U);
    EXPECT_EQ(frameTimes[0], 0.F);

    // The pacing follows the smoothed work: 0.1 * 16666667 + 0.9 * 5000000 = 6166666.7. The game
    // clock follows the time between frame starts, sleep included: 5000000 + 10500001 ns.
    engine->tick();
    ASSERT_EQ(FakeClock::sleeps.size(), 1U);
    EXPECT_EQ(FakeClock::sleeps[0], 16666667 - 6166666);
    EXPECT_NEAR(frameTimes[1], (0.1 * 16666667 + 0.9 * 15500001) / 1e9, 1e-9);

    // After a sleep the smoothing restarts from the interval.
    engine->tick();
    ASSERT_EQ(FakeClock::sleeps.size(), 2U);
    EXPECT_EQ(FakeClock::sleeps[1], 16666667 - 6166666);

    // Work longer than the interval: no sleep, and the clock follows the longer frames.
    workNs = 40'000'000;
    for (int i = 0; i < 4; ++i) engine->tick();
    EXPECT_EQ(FakeClock::sleeps.size(), 3U);
    EXPECT_NEAR(frameTimes.back(), 0.04, 1e-4);
}

// A graph per frame whose transient target changes size every frame, as while a window is
// resized: the frames collect the pooled objects of sizes no longer drawn, and their keys.
TEST_F(EngineTest, FramesCollectPooledFrameGraphObjectsOfPastSizes) {
    framegraph::FrameGraph graph;
    uint32_t width = 16;
    event::Listener<events::Tick> tick([&](float) {
        gfx::TextureInfo info;
        info.usage = gfx::TextureUsageBit::COLOR_ATTACHMENT;
        info.format = gfx::Format::RGBA8;
        info.width = width++;
        info.height = 16;
        graph.addPass<int>(
            0, framegraph::FrameGraph::stringToHandle("Draw"),
            [&](framegraph::PassNodeBuilder &builder, int &) {
                builder.write(builder.createResource<framegraph::Texture>(framegraph::FrameGraph::stringToHandle("Target"), info),
                              framegraph::RenderTargetAttachment::Descriptor{});
                builder.markSideEffect();
            },
            [](const int &, const framegraph::DevicePassResourceTable &) {});
        graph.compile();
        graph.reset();
    });
    auto &pool = framegraph::Texture::Allocator::getInstance();
    size_t most = 0;
    for (int i = 0; i < 1000; ++i) {
        engine->tick();
        most = std::max(most, pool.objectCount());
    }
    EXPECT_EQ(width, 1016U);
    EXPECT_LE(most, 200U);
    EXPECT_LE(pool.keyCount(), 200U);
}

TEST_F(EngineTest, PreferredFrameRate) {
    struct Case {
        int fps;
        int64_t intervalNs;
    };
    const Case cases[] = {{30, 33333333}, {0, 33333333}, {60, 16666666}, {1000, 1000000}};
    for (const auto &c : cases) {
        engine->setPreferredFramesPerSecond(c.fps);
        EXPECT_EQ(engine->getPreferredFrameIntervalNs(), c.intervalNs) << c.fps;
    }
    EXPECT_EQ(platform->getFps(), 1000);
}

TEST_F(EngineTest, WindowEventsBecomeLifecycleSignals) {
    std::vector<BaseEngine::EngineStatus> statuses;
    engine->addStatusChangeListener([&](BaseEngine *, BaseEngine::EngineStatus s) { statuses.push_back(s); });
    std::vector<std::string> announced;
    event::Listener<events::EnterForeground> fg([&] { announced.push_back("foreground"); });
    event::Listener<events::EnterBackground> bg([&] { announced.push_back("background"); });
    event::Listener<events::Close> close([&] { announced.push_back("close"); });
    event::Listener<events::WindowEnter> enter([&] { announced.push_back("enter"); });
    event::Listener<events::WindowLeave> leave([&] { announced.push_back("leave"); });
    std::vector<int32_t> resize;
    event::Listener<events::Resize> rs([&](int32_t w, int32_t h, uint32_t id) {
        resize = {w, h, static_cast<int32_t>(id)};
    });

    using T = WindowEvent::Type;
    const T types[] = {T::QUIT, T::SHOW, T::RESTORED, T::HIDDEN, T::MINIMIZED, T::ENTER, T::LEAVE, T::CLOSE};
    for (T type : types) {
        WindowEvent ev;
        ev.type = type;
        EXPECT_TRUE(engine->redirectWindowEvent(ev));
    }
    WindowEvent unknown;
    unknown.type = static_cast<T>(10);
    EXPECT_FALSE(engine->redirectWindowEvent(unknown));
    WindowEvent resized;
    resized.type = T::RESIZED;
    resized.width = 640;
    resized.height = 480;
    resized.windowId = 3;
    EXPECT_TRUE(engine->redirectWindowEvent(resized));

    using S = BaseEngine::EngineStatus;
    EXPECT_EQ(statuses, (std::vector<S>{S::ON_RESUME, S::ON_RESUME, S::ON_PAUSE, S::ON_PAUSE, S::ON_CLOSE}));
    EXPECT_EQ(announced, (std::vector<std::string>{"foreground", "foreground", "background", "background", "enter", "leave", "close"}));
    EXPECT_EQ(resize, (std::vector<int32_t>{640, 480, 3}));
    // CLOSE lifts the pacing so the last frames are not held back.
    EXPECT_EQ(engine->getPreferredFrameIntervalNs(), 1000000);
}

TEST_F(EngineTest, WindowEventsReachTheEngineFromTheBus) {
    int pauses = 0;
    engine->addStatusChangeListener([&](BaseEngine *, BaseEngine::EngineStatus s) {
        pauses += s == BaseEngine::EngineStatus::ON_PAUSE ? 1 : 0;
    });
    platform->onPause();
    EXPECT_EQ(pauses, 1);
}

TEST_F(EngineTest, StatusListenersOnceAndRemoval) {
    int every = 0;
    int once = 0;
    const int32_t first = engine->addStatusChangeListener([&](BaseEngine *, BaseEngine::EngineStatus) { ++every; });
    engine->addStatusChangeListener([&](BaseEngine *, BaseEngine::EngineStatus) { ++once; }, true);
    EXPECT_EQ(first, 2);
    engine->emitStatusChange(BaseEngine::EngineStatus::ON_PAUSE);
    engine->emitStatusChange(BaseEngine::EngineStatus::ON_RESUME);
    EXPECT_EQ(every, 2);
    EXPECT_EQ(once, 1);

    // A listener that removes itself while being called is gone afterwards, and the rest still run.
    int32_t selfId = 0;
    int self = 0;
    selfId = engine->addStatusChangeListener([&](BaseEngine *e, BaseEngine::EngineStatus) {
        ++self;
        e->removeStatusChangeListener(selfId);
    });
    engine->emitStatusChange(BaseEngine::EngineStatus::ON_PAUSE);
    engine->emitStatusChange(BaseEngine::EngineStatus::ON_PAUSE);
    EXPECT_EQ(self, 1);
    EXPECT_EQ(every, 4);
    engine->removeStatusChangeListener(first);
    EXPECT_EQ(engine->getStatusChangeListenerCount(), 1U); // the spent once-listener stays listed
}

TEST_F(EngineTest, EmptyStatusListenerRegistersNothing) {
    const size_t before = engine->getStatusChangeListenerCount();
    EXPECT_EQ(engine->addStatusChangeListener(BaseEngine::EngineStatusCallback{}), 0);
    EXPECT_EQ(engine->getStatusChangeListenerCount(), before);
    engine->emitStatusChange(BaseEngine::EngineStatus::ON_PAUSE); // no bad_function_call
}

TEST_F(EngineTest, TheMetalDeviceIsTheDefault) {
    gfx::Device *device = gfx::Device::getInstance();
    ASSERT_NE(device, nullptr);
    EXPECT_EQ(device->getDeviceName(), "Metal");
    // Replayed on the render thread.
    EXPECT_NE(dynamic_cast<gfx::DeviceAgent *>(device), nullptr);
    EXPECT_TRUE(gfx::Device::isSupportDetachDeviceThread);
    engine->tick();
    engine.reset();
    EXPECT_EQ(gfx::Device::getInstance(), nullptr); // torn down with the engine
}

TEST_F(EngineTest, WithoutAMetalDeviceTheNoOpDeviceRunsUnwrapped) {
    engine.reset();
    mtl::testing::setFailure(mtl::testing::FailurePoint::DeviceCreation, true);
    engine = std::static_pointer_cast<Engine>(BaseEngine::createEngine());
    // The device starts beside init: the failure stays until the device is final.
    gfx::Device *device = nullptr;
    const std::string out = captureStdout([&] {
        ASSERT_EQ(engine->init(), 0);
        device = gfx::Device::getInstance();
    });
    mtl::testing::setFailure(mtl::testing::FailurePoint::DeviceCreation, false);
    EXPECT_NE(dynamic_cast<gfx::EmptyDevice *>(device), nullptr);
    EXPECT_FALSE(gfx::Device::isSupportDetachDeviceThread);
    EXPECT_NE(out.find("Graphics device: no-op"), std::string::npos) << out;
    engine->tick();
}

TEST_F(EngineTest, CloseDropsQueuedWorkButKeepsServices) {
    int ran = 0;
    int target = 0;
    engine->getScheduler()->performFunctionInOrvixThread([&] { ++ran; });
    engine->getScheduler()->schedule([&](float) { ++ran; }, &target, 0.F, false, "t");
    engine->close();
    engine->tick();
    EXPECT_EQ(ran, 0);
    EXPECT_TRUE(engine->isInited());
    EXPECT_NE(engine->getScheduler(), nullptr);
}

TEST_F(EngineTest, DestroyRetiresTheHttpClient) {
    ASSERT_NE(network::HttpClient::getInstance(), nullptr);
    const int32_t saved = Log::slogLevel;
    Log::slogLevel = 4;
    const std::string out = captureStdout([&] { engine.reset(); });
    Log::slogLevel = saved;
    EXPECT_NE(out.find("HttpClient::destroyInstance begin"), std::string::npos);
}

} // namespace
} // namespace ox::test

namespace ox::test {
namespace {

TEST_F(EngineTest, BuiltinResourceManagerLivesFromInitToDestroy) {
    BuiltinResMgr *manager = BuiltinResMgr::getInstance();
    ASSERT_NE(manager, nullptr);
    EXPECT_FALSE(manager->isInitialized());
    engine.reset(); // destroys the engine
    EXPECT_EQ(BuiltinResMgr::getInstance(), nullptr);
}

TEST_F(EngineTest, FramesMakeTheRootOnceAndTheBuiltinTexturesOnceScriptRuns) {
    EXPECT_EQ(Root::getInstance(), nullptr); // the device may still be starting
    std::string out = captureStdout([&] {
        engine->tick();
        engine->tick();
    });
    Root *root = Root::getInstance();
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(root->getDevice(), gfx::Device::getInstance());
    BuiltinResMgr *builtins = BuiltinResMgr::getInstance();
    EXPECT_FALSE(builtins->isInitialized()); // their pixels need the script engine
    const std::string waiting = "built-in textures wait for the script engine";
    EXPECT_NE(out.find(waiting), std::string::npos) << out;
    EXPECT_EQ(out.find(waiting), out.rfind(waiting)) << "said once: " << out;

    se::ScriptEngine::getInstance()->start();
    engine->tick();
    ASSERT_TRUE(builtins->isInitialized());
    auto *white = dynamic_cast<Texture2D *>(builtins->getAsset("white-texture"));
    ASSERT_NE(white, nullptr);
    EXPECT_NE(white->getGFXTexture(), nullptr);
    services::RenderScene *scene = root->createScene({});
    ASSERT_NE(scene, nullptr);
    engine->tick();
    engine->tick();
    EXPECT_EQ(Root::getInstance(), root);
    ASSERT_EQ(root->getScenes().size(), 1U) << "the same root, not a new one";
    EXPECT_EQ(root->getScenes()[0], scene);
    EXPECT_EQ(builtins->getAsset("white-texture"), white);

    engine.reset(); // the root goes before the device it renders with
    EXPECT_EQ(Root::getInstance(), nullptr);
}

TEST_F(EngineTest, WhatTheRootsEndDestroysIsFreedByTheEnginesEnd) {
    captureStdout([&] {
        engine->tick();
        engine->tick();
    });
    Root *root = Root::getInstance();
    ASSERT_NE(root, nullptr);
    // An object the root's end destroys, as its pipelines' shadows do with their materials.
    IntrusivePtr<OXObject> object(new OXObject("ends-with-the-root"));
    event::Listener<events::ObjectEnding> ending([&](const void *ended) {
        if (ended == root) object->destroy();
    });
    engine.reset();
    EXPECT_FALSE(object->isValid()) << "still waiting for a frame that never comes";
    EXPECT_EQ(object->getRefCount(), 1U);
}

TEST_F(EngineTest, ARestartMakesANewRootOnTheNewDevice) {
    const EngineServices saved = engineServices();
    EngineServices services = saved;
    services.initAgain = [this] { return engine->init(); };
    setEngineServices(services);
    se::ScriptEngine::getInstance()->start();
    engine->tick();
    ASSERT_NE(Root::getInstance(), nullptr);
    ASSERT_NE(Root::getInstance()->createScene({}), nullptr);
    engine->restart();
    captureStdout([&] {
        engine->tick(); // tears the engine down with its root and device, then starts again
        engine->tick();
    });
    setEngineServices(saved);
    Root *root = Root::getInstance();
    ASSERT_NE(root, nullptr);
    EXPECT_TRUE(root->getScenes().empty()) << "a new root";
    EXPECT_EQ(root->getDevice(), gfx::Device::getInstance());
    EXPECT_FALSE(BuiltinResMgr::getInstance()->isInitialized()); // the script engine went with the restart
    se::ScriptEngine::getInstance()->start();
    engine->tick();
    EXPECT_TRUE(BuiltinResMgr::getInstance()->isInitialized());
}

TEST_F(EngineTest, ARootScriptMadeFirstStaysTheRoot) {
    Root scriptRoot(gfx::Device::getInstance());
    engine->tick();
    EXPECT_EQ(Root::getInstance(), &scriptRoot);
    engine.reset();
}

TEST_F(EngineTest, WithoutAnyDeviceTheRootAndTexturesStillStart) {
    engine.reset();
    internal::setDeviceFactory([](const gfx::DeviceInfo &) -> gfx::Device * { return nullptr; });
    engine = std::static_pointer_cast<Engine>(BaseEngine::createEngine());
    ASSERT_EQ(engine->init(), 0);
    se::ScriptEngine::getInstance()->start();
    captureStdout([&] {
        engine->tick();
        engine->tick();
    });
    internal::setDeviceFactory(nullptr);
    Root *root = Root::getInstance();
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(root->getDevice(), nullptr);
    ASSERT_TRUE(BuiltinResMgr::getInstance()->isInitialized());
    auto *white = dynamic_cast<Texture2D *>(BuiltinResMgr::getInstance()->getAsset("white-texture"));
    ASSERT_NE(white, nullptr);
    EXPECT_EQ(white->getGFXTexture(), nullptr);
    root->frameMove(0.016F, 1);
}

} // namespace
} // namespace ox::test
