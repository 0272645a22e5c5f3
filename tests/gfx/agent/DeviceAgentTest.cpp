#include "gfx/agent/DeviceAgent.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "base/Log.h"
#include "gfx/agent/BufferAgent.h"
#include "gfx/agent/CommandBufferAgent.h"
#include "gfx/agent/TextureAgent.h"
#include "gfx/agent/AgentFixture.h"
#include "support/CaptureStdout.h"

namespace ox::gfx::test {
namespace {

using namespace std::chrono_literals;

TEST_F(AgentFixture, FirstPresentDoesNotWaitAndLaterOnesWaitForThePreviousFrame) {
    actor->closeGate(); // the render thread blocks inside the actor's first present
    device->present();  // frame 1: the semaphore starts at 1
    EXPECT_EQ(device->getCurrentIndex(), 1U);

    std::atomic<bool> opened{false};
    std::thread opener([&] {
        std::this_thread::sleep_for(50ms);
        opened = true;
        actor->openGate();
    });
    device->present(); // frame 2: returns only once frame 1's present ran
    EXPECT_TRUE(opened.load());
    EXPECT_GE(log().count("Device.present"), 1U);
    EXPECT_EQ(device->getCurrentIndex(), 0U);
    opener.join();

    for (uint32_t k = 3; k <= 5; ++k) {
        device->present();
        EXPECT_EQ(device->getCurrentIndex(), k % 2);
    }
}

// A start-up line is worth something only once the frame is on screen: the report waits for the
// actor's present on the render thread, not for the main thread's call, and runs once.
TEST_F(AgentFixture, PresentReportsRunOnceTheActorHasPresented) {
    std::atomic<int> reports{0};
    std::atomic<size_t> presentsSeen{0};
    std::atomic<bool> onRenderThread{false};
    device->whenNextPresented([&] {
        presentsSeen = log().count("Device.present");
        onRenderThread = std::this_thread::get_id() != mainThread;
        ++reports;
    });
    actor->closeGate();
    device->present(); // frame 1 does not wait: the render thread is held inside the actor's present
    std::this_thread::sleep_for(50ms);
    EXPECT_EQ(reports.load(), 0);
    actor->openGate();
    sync();
    EXPECT_EQ(reports.load(), 1);
    EXPECT_EQ(presentsSeen.load(), 1U);
    EXPECT_TRUE(onRenderThread.load());
    device->present();
    sync();
    EXPECT_EQ(reports.load(), 1);
}

// What each frame call of the list is made with, and what the actor then records. The cases are
// expanded from the list: a call added there without its case here does not build.
struct FrameCallObjects {
    DeviceAgent *device;
    Swapchain *swapchain;
    Texture *texture;
    CommandBuffer *cmdBuff;
};
std::string make(call::frameSync, const FrameCallObjects &o) {
    o.device->frameSync();
    return callText("Device.frameSync");
}
std::string make(call::acquire, const FrameCallObjects &o) {
    Swapchain *swapchains[] = {o.swapchain};
    o.device->acquire(swapchains, 1);
    swapchains[0] = nullptr; // the caller's list may change at once
    return callText("Device.acquire", {actorOf(o.swapchain), 1});
}
std::string make(call::present, const FrameCallObjects &o) {
    o.device->present();
    return callText("Device.present");
}
// The device's flush replays what the command buffers recorded.
std::string make(call::flushCommands, const FrameCallObjects &o) {
    o.cmdBuff->setLineWidth(2);
    o.device->flushCommands(&o.cmdBuff, 1);
    return callText("CommandBuffer.setLineWidth", {2});
}
std::string make(call::copyBuffersToTexture, const FrameCallObjects &o) {
    std::vector<uint8_t> texels(16, 7);
    const uint8_t *buffers[] = {texels.data()};
    BufferTextureCopy region;
    region.texExtent = {2, 2, 1};
    o.device->copyBuffersToTexture(buffers, o.texture, &region, 1);
    return callText("Device.copyBuffersToTexture", {1, 0, 1});
}
std::string make(call::copyTextureToBuffers, const FrameCallObjects &o) {
    std::vector<uint8_t> out(16);
    uint8_t *buffers[] = {out.data()};
    BufferTextureCopy region;
    region.texExtent = {2, 2, 1};
    o.device->copyTextureToBuffers(o.texture, buffers, &region, 1);
    return callText("Device.copyTextureToBuffers", {1});
}
std::string make(call::getQueryPoolResults, const FrameCallObjects &o) {
    o.device->getQueryPoolResults(o.device->getQueryPool());
    return callText("Device.getQueryPoolResults");
}
std::string make(call::enableAutoBarrier, const FrameCallObjects &o) {
    o.device->enableAutoBarrier(false);
    return callText("Device.enableAutoBarrier", {0});
}

struct FrameCallCase {
    const char *name;
    bool waits;
    std::string (*make)(const FrameCallObjects &);
};
#define OX_TEST_WAITS_QUEUED false
#define OX_TEST_WAITS_WAITS true
#define OX_TEST_WAITS_STAGED false
#define OX_TEST_FRAME_CALL(name, label, runs, agent, base, ...)                                                        \
    {#name, OX_TEST_WAITS_##runs, [](const FrameCallObjects &o) { return make(call::name{}, o); }},
const FrameCallCase FRAME_CALLS[] = {OX_GFX_DEVICE_CALLS(OX_TEST_FRAME_CALL)};
#undef OX_TEST_FRAME_CALL

TEST_F(AgentFixture, DeviceCallsReplayInOrderOnTheRenderThread) {
    sync();
    log().clear();
    Swapchain *swapchain = device->createSwapchain(SwapchainInfo{0, nullptr, VsyncMode::ON, 64, 32});
    log().clear();

    device->frameSync();
    device->acquire(&swapchain, 1);
    device->acquire(nullptr, 0);
    device->enableAutoBarrier(false);
    device->present();
    sync();

    const auto calls = log().take();
    const std::vector<std::string> expected{
        callText("Device.frameSync"), callText("Device.acquire", {actorOf(swapchain), 1}),
        callText("Device.acquire", {nullptr, 0}), callText("Device.enableAutoBarrier", {0}),
        callText("Device.present")};
    ASSERT_EQ(calls.size(), expected.size());
    for (size_t i = 0; i < calls.size(); ++i) {
        EXPECT_EQ(calls[i].text(), expected[i]);
        EXPECT_NE(calls[i].thread, mainThread) << calls[i].text();
    }
    swapchain->destroy();
    delete swapchain;
}

// Every call of the list reaches the actor on the render thread with the actors of what it names;
// one that waits has run when it returns.
TEST_F(AgentFixture, EveryDeviceCallReachesTheActorOnTheRenderThread) {
    Swapchain *swapchain = device->createSwapchain(SwapchainInfo{0, nullptr, VsyncMode::ON, 64, 32});
    Texture *texture =
        device->createTexture(TextureInfo{TextureType::TEX2D, TextureUsageBit::SAMPLED, Format::RGBA8, 2, 2});
    IntrusivePtr<CommandBuffer> cmdBuff = device->createCommandBuffer(CommandBufferInfo{device->getQueue()});
    const FrameCallObjects objects{device, swapchain, texture, cmdBuff.get()};
    sync();
    log().clear();

    for (const FrameCallCase &c : FRAME_CALLS) {
        const std::string expected = c.make(objects);
        if (!c.waits) sync();
        const auto calls = log().take();
        ASSERT_EQ(calls.size(), 1U) << c.name;
        EXPECT_EQ(calls[0].text(), expected);
        EXPECT_NE(calls[0].thread, mainThread) << c.name;
        sync();
        EXPECT_TRUE(log().take().empty()) << c.name;
    }
    cmdBuff->destroy();
    texture->destroy();
    delete texture;
    swapchain->destroy();
    delete swapchain;
}

TEST_F(AgentFixture, CommandBuffersAreMadeByTheActorForAnAgentOnTheCallingThread) {
    CommandBuffer *cmdBuff = device->createCommandBuffer(CommandBufferInfo{device->getQueue()}, false);
    const auto calls = log().take();
    ASSERT_EQ(calls.size(), 1U);
    EXPECT_EQ(calls[0].text(), callText("Device.createCommandBuffer", {1})); // the actor always learns it has an agent
    EXPECT_EQ(calls[0].thread, mainThread);
    EXPECT_EQ(cmdBuff->getTypedID(), actorOf(cmdBuff)->getTypedID());
    delete cmdBuff; // never initialised: it has no queue of its own
    sync();
}

TEST_F(AgentFixture, CopyTextureToBuffersReturnsWithTheBuffersFilled) {
    Texture *texture =
        device->createTexture(TextureInfo{TextureType::TEX2D, TextureUsageBit::SAMPLED, Format::RGBA8, 8, 8});
    actor->setReadbackByte(0xAB);
    for (bool threaded : {true, false}) {
        device->setMultithreaded(threaded);
        std::vector<uint8_t> out(8, 0);
        uint8_t *buffers[] = {out.data()};
        BufferTextureCopy region;
        region.texExtent = {2, 1, 1}; // 8 bytes of RGBA8
        device->copyTextureToBuffers(texture, buffers, &region, 1);
        EXPECT_EQ(out, std::vector<uint8_t>(8, 0xAB)) << threaded;
    }
    texture->destroy();
    delete texture;
}

TEST_F(AgentFixture, QueryResultsShowWhatTheRenderThreadStoredEarlier) {
    QueryPool *pool = device->getQueryPool();
    actor->setQueryResult(7, 1);
    device->getQueryPoolResults(pool);
    sync();
    actor->setQueryResult(7, 2);
    device->getQueryPoolResults(pool); // copies frame 1's result; asks for frame 2's
    EXPECT_EQ(pool->getResult(7), 1U);
    sync();
    device->getQueryPoolResults(pool);
    EXPECT_EQ(pool->getResult(7), 2U);
}

TEST_F(AgentFixture, ImmediateModeRunsEveryCallAtOnceOnTheCallingThread) {
    Log::slogLevel = static_cast<int32_t>(LogLevel::INFO);
    std::string out = ox::test::captureStdout([&] { device->setMultithreaded(false); });
    Log::slogLevel = static_cast<int32_t>(LogLevel::WARN);
    EXPECT_NE(out.find("Device thread joined."), std::string::npos);
    EXPECT_FALSE(device->isMultithreaded());
    log().clear();

    CommandBuffer *cmdBuff = device->getCommandBuffer();
    cmdBuff->draw(DrawInfo{3, 0, 0, 0, 0, 1, 0});
    device->flushCommands(&cmdBuff, 1); // nothing left to hand over
    device->present();
    device->present(); // the signal and the wait cancel out: never blocks
    const auto calls = log().take();
    ASSERT_EQ(calls.size(), 3U);
    EXPECT_EQ(calls[0].text(), callText("CommandBuffer.draw", {3, 0, 0, 0, 0, 1, 0}));
    for (const auto &call : calls) {
        EXPECT_EQ(call.thread, mainThread) << call.text();
    }
    EXPECT_EQ(device->getCurrentIndex(), 0U);

    out = ox::test::captureStdout([&] { device->setMultithreaded(true); });
    sync();
    cmdBuff->draw(DrawInfo{4, 0, 0, 0, 0, 1, 0});
    device->flushCommands(&cmdBuff, 1);
    sync();
    const auto threaded = log().take();
    ASSERT_FALSE(threaded.empty());
    EXPECT_EQ(threaded.back().text(), callText("CommandBuffer.draw", {4, 0, 0, 0, 0, 1, 0}));
    EXPECT_NE(threaded.back().thread, mainThread);
}

TEST_F(AgentFixture, EnablingTwiceStartsOneRenderThread) {
    Log::slogLevel = static_cast<int32_t>(LogLevel::INFO);
    const std::string out = ox::test::captureStdout([&] {
        device->setMultithreaded(true);
        sync();
    });
    Log::slogLevel = static_cast<int32_t>(LogLevel::WARN);
    EXPECT_EQ(out.find("Device thread detached."), std::string::npos);
}

TEST(DeviceAgentLifecycle, FailedActorInitialisationLeavesNoQueueOrThread) {
    auto *actor = new RecordingDevice();
    actor->setFailInit(true);
    auto *device = new DeviceAgent(actor);
    EXPECT_FALSE(device->initialize(DeviceInfo{}));
    EXPECT_EQ(device->getMessageQueue(), nullptr);
    EXPECT_FALSE(device->isMultithreaded());
    delete device; // deletes the actor with it
    EXPECT_EQ(DeviceAgent::getInstance(), nullptr);
}

// A backend that starts without the queue and command buffer every frame is replayed through.
TEST(DeviceAgentLifecycle, AnActorWithoutQueueIsRefused) {
    auto *actor = new RecordingDevice();
    actor->setInitWithoutQueue(true);
    auto *device = new DeviceAgent(actor);
    EXPECT_FALSE(device->initialize(DeviceInfo{}));
    EXPECT_EQ(device->getMessageQueue(), nullptr);
    EXPECT_EQ(device->getQueue(), nullptr);
    EXPECT_EQ(actor->log().count("Device.doDestroy"), 1U) << "the refused actor is torn down";
    delete device;
}

TEST(DeviceAgentLifecycle, TeardownDestroysTheActorOnTheRenderThreadBeforeTheDefaultAgents) {
    const int32_t level = Log::slogLevel;
    Log::slogLevel = static_cast<int32_t>(LogLevel::INFO);
    auto *actor = new RecordingDevice();
    actor->setGfxAPI(API::METAL);
    auto *device = new DeviceAgent(actor);
    std::string out = ox::test::captureStdout([&] {
        ASSERT_TRUE(device->initialize(DeviceInfo{}));
        device->getMessageQueue()->kickAndWait();
    });
    EXPECT_NE(out.find("Device thread detached."), std::string::npos);
    EXPECT_EQ(device->getGfxAPI(), API::METAL);
    EXPECT_EQ(device->getCommandBuffer()->getTypedID(), actor->getCommandBuffer()->getTypedID());
    actor->log().clear();

    device->destroy();
    const auto calls = actor->log().take();
    ASSERT_FALSE(calls.empty());
    EXPECT_EQ(calls.front().name, "Device.doDestroy");
    EXPECT_NE(calls.front().thread, std::this_thread::get_id());
    EXPECT_EQ(device->getMessageQueue(), nullptr);
    EXPECT_EQ(device->getCommandBuffer(), nullptr);
    delete device;
    Log::slogLevel = level;
}

} // namespace
} // namespace ox::gfx::test
