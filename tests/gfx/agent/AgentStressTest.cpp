// Many frames of mixed traffic between the main thread and the render thread: what a frame wrote
// must arrive complete and in order, and the thread sanitizer build must stay quiet.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "base/Ptr.h"
#include "gfx/agent/AgentFixture.h"

namespace ox::gfx::test {
namespace {

TEST_F(AgentFixture, FramesOfMixedTrafficReplayCompletelyAndInOrder) {
    constexpr int FRAMES = 300;
    std::vector<CommandBuffer *> cmdBuffs{device->getCommandBuffer()};
    for (int i = 0; i < 2; ++i) {
        cmdBuffs.push_back(device->createCommandBuffer(CommandBufferInfo{device->getQueue()}));
    }
    IntrusivePtr<Buffer> staged = device->createBuffer(BufferInfo{BufferUsageBit::UNIFORM, MemoryUsageBit::HOST, 40000, 1});
    IntrusivePtr<Buffer> plain = device->createBuffer(BufferInfo{BufferUsageBit::UNIFORM, MemoryUsageBit::DEVICE, 256, 1});
    sync();
    log().clear();
    std::mt19937 random(417);
    std::vector<std::string> expected;

    for (int frame = 0; frame < FRAMES; ++frame) {
        device->frameSync();
        expected.push_back(callText("Device.frameSync"));
        // Each command buffer's batch replays contiguously, in the order of the flush list.
        std::vector<std::vector<std::string>> perBuffer(cmdBuffs.size());
        for (int i = 0; i < 40; ++i) {
            const size_t which = random() % cmdBuffs.size();
            const auto vertices = static_cast<uint32_t>(random() % 1000);
            cmdBuffs[which]->draw(DrawInfo{vertices, static_cast<uint32_t>(frame), 0, 0, 0, 1, 0});
            perBuffer[which].push_back(callText("CommandBuffer.draw", {vertices, frame, 0, 0, 0, 1, 0}));
        }
        const uint8_t value = static_cast<uint8_t>(frame);
        std::vector<uint8_t> bytes(256, value);
        cmdBuffs[0]->updateBuffer(plain, bytes.data(), 256);
        perBuffer[0].push_back(callText("CommandBuffer.updateBuffer", {actorOf(plain.get()), 256, value, value}));
        staged->write(bytes.data(), 0, 256);
        staged->update();
        expected.push_back(callText("Buffer.update", {40000}));

        device->flushCommands(cmdBuffs.data(), static_cast<uint32_t>(cmdBuffs.size()));
        for (auto &texts : perBuffer)
            expected.insert(expected.end(), texts.begin(), texts.end());
        device->getQueue()->submit(cmdBuffs.data(), 1);
        expected.push_back(callText("Queue.submit", {actorOf(cmdBuffs[0]), 1}));
        device->present();
        expected.push_back(callText("Device.present"));
    }
    sync();

    const auto calls = log().take();
    ASSERT_EQ(calls.size(), expected.size());
    for (size_t i = 0; i < calls.size(); ++i) {
        ASSERT_EQ(calls[i].text(), expected[i]) << "call " << i;
        ASSERT_NE(calls[i].thread, mainThread);
    }
    EXPECT_EQ(std::count_if(calls.begin(), calls.end(), [](const CallRecord &c) { return c.name == "Device.present"; }),
              FRAMES);

    for (size_t i = 1; i < cmdBuffs.size(); ++i) {
        cmdBuffs[i]->destroy();
        delete cmdBuffs[i];
    }
}

} // namespace
} // namespace ox::gfx::test
