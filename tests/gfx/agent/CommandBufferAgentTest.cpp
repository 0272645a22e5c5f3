#include "gfx/agent/CommandBufferAgent.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "gfx/agent/AgentFixture.h"
#include "gfx/agent/BufferAgent.h"
#include "gfx/support/CommandArguments.h"
#include "gfx/support/HeldObjects.h"
#include "support/CaptureStdout.h"

namespace ox::gfx::test {
namespace {

class CommandBufferAgentTest : public AgentFixture {
protected:
    void SetUp() override {
        AgentFixture::SetUp();
        RenderPassInfo rpInfo;
        rpInfo.colorAttachments.resize(2);
        renderPass = device->createRenderPass(rpInfo);
        texture = device->createTexture(TextureInfo{TextureType::TEX2D, TextureUsageBit::SAMPLED, Format::RGBA8, 4, 4});
        FramebufferInfo fbInfo{renderPass, {texture}, nullptr, nullptr};
        framebuffer = device->createFramebuffer(fbInfo);
        buffer = device->createBuffer(BufferInfo{BufferUsageBit::UNIFORM, MemoryUsageBit::DEVICE, 64000, 16});
        cmdBuff = device->createCommandBuffer(CommandBufferInfo{device->getQueue(), CommandBufferType::PRIMARY});
        secondary =
            device->createCommandBuffer(CommandBufferInfo{device->getQueue(), static_cast<CommandBufferType>(1)});
        queryPool = device->createQueryPool(QueryPoolInfo{});
        // The test's own references: commands hold what they name only until their replay.
        for (RefCounted *object : counted()) retain(object);
        sync();
        log().clear();
    }
    void TearDown() override {
        for (CommandBuffer *cb : {cmdBuff, secondary}) cb->destroy();
        queryPool->destroy();
        delete queryPool;
        for (RefCounted *object : counted()) release(object);
        AgentFixture::TearDown();
    }
    std::vector<RefCounted *> counted() const { return {cmdBuff, secondary, framebuffer, texture, renderPass, buffer}; }

    RenderPass *renderPass{nullptr};
    Texture *texture{nullptr};
    Framebuffer *framebuffer{nullptr};
    Buffer *buffer{nullptr};
    CommandBuffer *cmdBuff{nullptr};
    CommandBuffer *secondary{nullptr};
    QueryPool *queryPool{nullptr};
};

TEST_F(CommandBufferAgentTest, EveryCommandArrivesInOrderWithItsArgumentsAfterTheFlush) {
    CommandArguments args(*device, buffer);
    auto &[colors, marker, offsets, blit, copy, dispatch, general, bufferBarrier, bufferBarriers, barrierBuffers,
           payload] = args;
    bool customRan = false;

    cmdBuff->begin(renderPass, 1, framebuffer);
    cmdBuff->beginRenderPass(renderPass, framebuffer, Rect{1, 2, 30, 40}, colors, 0.5F, 3, &secondary, 1);
    cmdBuff->insertMarker(marker);
    cmdBuff->beginMarker(marker);
    cmdBuff->endMarker();
    cmdBuff->execute(&secondary, 1);
    cmdBuff->bindDescriptorSet(2, nullptr, 2, offsets);
    cmdBuff->bindInputAssembler(nullptr);
    cmdBuff->setViewport(Viewport{3, 0, 100, 50, 0, 0.5F});
    cmdBuff->setScissor(Rect{1, 2, 3, 4});
    cmdBuff->setLineWidth(2.5F);
    cmdBuff->setDepthBias(1, 2, 3);
    cmdBuff->setBlendConstants(Color{0.1F, 0, 0, 0.9F});
    cmdBuff->setDepthBound(0.25F, 0.75F);
    cmdBuff->setStencilWriteMask(static_cast<StencilFace>(2), 0xF0);
    cmdBuff->setStencilCompareMask(static_cast<StencilFace>(1), 4, 0x0F);
    cmdBuff->nextSubpass();
    cmdBuff->draw(DrawInfo{36, 2, 0, 0, 0, 4, 0});
    cmdBuff->updateBuffer(buffer, payload.data(), 100);
    cmdBuff->blitTexture(texture, nullptr, &blit, 1, Filter::LINEAR);
    cmdBuff->copyTexture(texture, texture, &copy, 1);
    cmdBuff->resolveTexture(nullptr, texture, &copy, 1);
    cmdBuff->dispatch(dispatch);
    cmdBuff->pipelineBarrier(general, bufferBarriers, barrierBuffers, 1, nullptr, nullptr, 0);
    cmdBuff->resetQueryPool(queryPool);
    cmdBuff->beginQuery(queryPool, 11);
    cmdBuff->endQuery(queryPool, 11);
    cmdBuff->completeQueryPool(queryPool);
    cmdBuff->customCommand([&customRan](void *) { customRan = true; });
    cmdBuff->endRenderPass();
    cmdBuff->end();

    // The caller may change or free everything it passed as soon as the calls returned.
    args.overwrite();

    sync();
    EXPECT_TRUE(log().take().empty()) << "recorded but not flushed: nothing may run";

    flushAndSync(cmdBuff);
    const auto calls = log().take();
    RenderPass *rp = actorOf(renderPass);
    Framebuffer *fb = actorOf(framebuffer);
    Texture *tex = actorOf(texture);
    Buffer *buf = actorOf(buffer);
    QueryPool *qp = actorOf(queryPool);
    CommandBuffer *sec = actorOf(secondary);
    const std::vector<std::string> expected{
        callText("CommandBuffer.begin", {rp, 1, fb}),
        callText("CommandBuffer.beginRenderPass",
                 {rp, fb, 1, 2, 30, 40, list({"0.25/0/0/1", "0.5/0/0/0.75"}), 0.5, 3, list({sec}), 1}),
        callText("CommandBuffer.insertMarker", {"shadow pass", "0/0.5/0/1"}),
        callText("CommandBuffer.beginMarker", {"shadow pass", "0/0.5/0/1"}),
        callText("CommandBuffer.endMarker"),
        callText("CommandBuffer.execute", {list({sec}), 1}),
        callText("CommandBuffer.bindDescriptorSet", {2, nullptr, 2, list({256, 512})}),
        callText("CommandBuffer.bindInputAssembler", {nullptr}),
        callText("CommandBuffer.setViewport", {3, 0, 100, 50, 0, 0.5}),
        callText("CommandBuffer.setScissor", {1, 2, 3, 4}),
        callText("CommandBuffer.setLineWidth", {2.5}),
        callText("CommandBuffer.setDepthBias", {1, 2, 3}),
        callText("CommandBuffer.setBlendConstants", {"0.1/0/0/0.9"}),
        callText("CommandBuffer.setDepthBound", {0.25, 0.75}),
        callText("CommandBuffer.setStencilWriteMask", {2, 240}),
        callText("CommandBuffer.setStencilCompareMask", {1, 4, 15}),
        callText("CommandBuffer.nextSubpass"),
        callText("CommandBuffer.draw", {36, 2, 0, 0, 0, 4, 0}),
        callText("CommandBuffer.updateBuffer", {buf, 100, 7, 9}),
        callText("CommandBuffer.blitTexture", {tex, nullptr, list({"9x3x1"}), 1, toNumber(Filter::LINEAR)}),
        callText("CommandBuffer.copyTexture", {tex, tex, list({"5x6x1"}), 1}),
        callText("CommandBuffer.resolveTexture", {nullptr, tex, list({"5x6x1"}), 1}),
        callText("CommandBuffer.dispatch", {8, 1, 1, buf}),
        callText("CommandBuffer.pipelineBarrier", {general, list({bufferBarrier}), list({buf}), 1, NO_LIST, NO_LIST, 0}),
        callText("CommandBuffer.resetQueryPool", {qp}),
        callText("CommandBuffer.beginQuery", {qp, 11}),
        callText("CommandBuffer.endQuery", {qp, 11}),
        callText("CommandBuffer.completeQueryPool", {qp}),
        callText("CommandBuffer.customCommand"),
        callText("CommandBuffer.endRenderPass"),
        callText("CommandBuffer.end"),
    };
    ASSERT_EQ(calls.size(), expected.size());
    for (size_t i = 0; i < calls.size(); ++i) {
        EXPECT_EQ(calls[i].text(), expected[i]) << i;
        EXPECT_NE(calls[i].thread, mainThread) << calls[i].text();
    }
    EXPECT_TRUE(customRan);

    // A second flush with nothing recorded in between replays nothing.
    flushAndSync(cmdBuff);
    EXPECT_TRUE(log().take().empty());
}

TEST_F(CommandBufferAgentTest, EmptyListsPassNullAndAnEmptyExecuteSendsNothing) {
    IntrusivePtr<RenderPass> noColors = device->createRenderPass(RenderPassInfo{});
    sync();
    log().clear();
    cmdBuff->execute(nullptr, 0);
    cmdBuff->beginRenderPass(noColors, framebuffer, Rect{}, nullptr, 1, 0, nullptr, 0);
    cmdBuff->bindDescriptorSet(0, nullptr, 0, nullptr);
    flushAndSync(cmdBuff);
    EXPECT_EQ(log().takeTexts(),
              (std::vector<std::string>{callText("CommandBuffer.beginRenderPass", {actorOf(noColors.get()), actorOf(framebuffer),
                                                                                   0, 0, 0, 0, NO_LIST, 1, 0, NO_LIST, 0}),
                                        callText("CommandBuffer.bindDescriptorSet", {0, nullptr, 0, NO_LIST})}));

    device->setMultithreaded(false);
    log().clear();
    cmdBuff->execute(nullptr, 0);
    EXPECT_TRUE(log().take().empty());
}

TEST_F(CommandBufferAgentTest, ListsLongerThanAQueueChunkStillArriveWhole) {
    // 3000 regions do not fit one 64 KiB queue chunk; the copy moves to the heap.
    std::vector<TextureCopy> regions(3000);
    regions.back().extent = {77, 5, 1};
    Args extents(regions.size() - 1, "0x0x1");
    extents.emplace_back("77x5x1");
    for (bool threaded : {true, false}) {
        device->setMultithreaded(threaded);
        log().clear();
        cmdBuff->copyTexture(texture, texture, regions.data(), static_cast<uint32_t>(regions.size()));
        flushAndSync(cmdBuff);
        Texture *tex = actorOf(texture);
        EXPECT_EQ(log().takeTexts(),
                  (std::vector<std::string>{callText("CommandBuffer.copyTexture", {tex, tex, list(extents), 3000})}))
            << threaded;
    }
}

TEST_F(CommandBufferAgentTest, UpdateBufferPayloadsTakeQueueOrHeapMemoryByTheirSize) {
    MessageQueue *queue = static_cast<CommandBufferAgent *>(cmdBuff)->getMessageQueue();
    const auto *recorder = static_cast<const RecordingCommandBuffer *>(actorOf(cmdBuff));
    for (uint32_t size : {BufferAgent::QUEUE_PAYLOAD_LIMIT, BufferAgent::QUEUE_PAYLOAD_LIMIT + 1}) {
        std::vector<uint8_t> data(size, 3);
        data.back() = 5;
        // A payload in queue memory is the queue's next block, right behind this marker.
        const uint8_t *marker = queue->allocate<uint8_t>(16);
        cmdBuff->updateBuffer(buffer, data.data(), size);
        std::fill(data.begin(), data.end(), 0);
        flushAndSync(cmdBuff);
        EXPECT_EQ(log().takeTexts(),
                  (std::vector<std::string>{callText("CommandBuffer.updateBuffer", {actorOf(buffer), size, 3, 5})}));
        EXPECT_EQ(recorder->lastUpdatePayload() == marker + 16, size <= BufferAgent::QUEUE_PAYLOAD_LIMIT) << size;
    }
}

TEST_F(CommandBufferAgentTest, ClearColoursShorterThanTheAttachmentsArePaddedWithZero) {
    // The render pass has two colour attachments.
    cmdBuff->beginRenderPass(renderPass, framebuffer, Rect{}, std::vector<Color>{{0.5F, 0, 0, 1}}, 1, 0);
    cmdBuff->beginRenderPass(renderPass, framebuffer, Rect{}, std::vector<Color>{}, 1, 0);
    cmdBuff->beginRenderPass(renderPass, framebuffer, Rect{}, nullptr, 1, 0, nullptr, 0);
    flushAndSync(cmdBuff);
    RenderPass *rp = actorOf(renderPass);
    Framebuffer *fb = actorOf(framebuffer);
    auto call = [&](const Arg &colors) {
        return callText("CommandBuffer.beginRenderPass", {rp, fb, 0, 0, 0, 0, colors, 1, 0, NO_LIST, 0});
    };
    EXPECT_EQ(log().takeTexts(), (std::vector<std::string>{call(list({"0.5/0/0/1", "0/0/0/0"})),
                                                           call(list({"0/0/0/0", "0/0/0/0"})),
                                                           call(list({"0/0/0/0", "0/0/0/0"}))}));
}

TEST_F(CommandBufferAgentTest, BarrierListsPairEachBarrierWithTheResourceAtItsIndex) {
    GeneralBarrier *general = device->getGeneralBarrier(GeneralBarrierInfo{});
    BufferBarrier *bufferBarrier = device->getBufferBarrier(BufferBarrierInfo{});
    TextureBarrier *textureBarrier = device->getTextureBarrier(TextureBarrierInfo{});
    const std::string out = ox::test::captureStdout([&] {
        cmdBuff->pipelineBarrier(general, {bufferBarrier, bufferBarrier}, {buffer}, {textureBarrier}, {});
    });
    EXPECT_NE(out.find("2 buffer barriers for 1 buffers"), std::string::npos) << out;
    EXPECT_NE(out.find("1 texture barriers for 0 textures"), std::string::npos) << out;
    flushAndSync(cmdBuff);
    EXPECT_EQ(log().takeTexts(),
              (std::vector<std::string>{callText("CommandBuffer.pipelineBarrier",
                                                 {general, list({bufferBarrier}), list({actorOf(buffer)}), 1,
                                                  NO_LIST, NO_LIST, 0})}));
}

// The device queue keeps the list of buffers a flush replays. Replaying the first buffer frees the
// device-queue chunks parked so far; with the shared chunk pool full they go back to the system.
// The list must outlive that (the address sanitizer sees a list left in such a chunk).
TEST_F(CommandBufferAgentTest, FlushOfSeveralBuffersOutlivesTheChunksFreedByTheirReplay) {
    CommandBuffer *second = device->createCommandBuffer(CommandBufferInfo{device->getQueue(), CommandBufferType::PRIMARY});
    sync();
    log().clear();
    // Step through 16-byte blocks to a fresh chunk, where the block lands 32 bytes in (behind the
    // chunk's first message), then fill the chunk so that a 16-byte list still fits and the flush
    // message behind it does not.
    MessageQueue *queue = device->getMessageQueue();
    for (uint8_t *previous = queue->allocate<uint8_t>(16), *next = nullptr;; previous = next) {
        next = queue->allocate<uint8_t>(16);
        ASSERT_NE(next, nullptr);
        if (next != previous + 16) break;
    }
    constexpr uint32_t LIST_OFFSET = 65472;
    static_assert(LIST_OFFSET + 16 < MessageQueue::SWITCH_LIMIT && LIST_OFFSET + 32 >= MessageQueue::SWITCH_LIMIT);
    ASSERT_NE(queue->allocate<uint8_t>(LIST_OFFSET - 32), nullptr);

    cmdBuff->draw(DrawInfo{1, 0, 0, 0, 0, 1, 0});
    second->draw(DrawInfo{2, 0, 0, 0, 0, 1, 0});

    // Fill the shared pool. The flush takes one chunk back out for its message; the replay then
    // frees the chunk left behind by the step above first (the pool is full again) and the
    // chunk holding the list next, which goes back to the system.
    auto &pool = MessageQueue::MemoryAllocator::getInstance();
    std::vector<uint8_t *> chunks;
    for (uint32_t i = 0; i < MessageQueue::MemoryAllocator::MAX_FREE_CHUNKS; ++i) chunks.push_back(pool.request());
    for (uint8_t *chunk : chunks) pool.free(chunk);
    CommandBuffer *both[] = {cmdBuff, second};
    device->flushCommands(both, 2);
    sync();
    EXPECT_EQ(log().takeTexts(), (std::vector<std::string>{callText("CommandBuffer.draw", {1, 0, 0, 0, 0, 1, 0}),
                                                           callText("CommandBuffer.draw", {2, 0, 0, 0, 0, 1, 0})}));
    second->destroy();
    delete second;
}

TEST_F(CommandBufferAgentTest, UpdateOfAStagedBufferWritesTheCurrentHalf) {
    IntrusivePtr<Buffer> staged = device->createBuffer(
        BufferInfo{BufferUsageBit::VERTEX, MemoryUsageBit::HOST, 64, 4, BufferFlagBit::HOST_STAGING});
    sync();
    log().clear();
    uint8_t *half = staged->getStagingAddress();
    ASSERT_NE(half, nullptr);
    const uint8_t bytes[4] = {1, 2, 3, 4};
    cmdBuff->updateBuffer(staged, bytes, 4);
    EXPECT_EQ(std::memcmp(half, bytes, 4), 0);

    // More than a staging half holds is refused rather than written past it.
    std::vector<uint8_t> tooBig(65, 1);
    cmdBuff->updateBuffer(staged, tooBig.data(), 65);
    flushAndSync(cmdBuff);
    EXPECT_EQ(log().takeTexts(),
              (std::vector<std::string>{callText("CommandBuffer.updateBuffer", {actorOf(staged.get()), 4, 1, 4})}));
}

// Commands wait in the command buffer's queue until the flush while the destroy and the deletion
// of an object go through the device queue at once: what script ends after recording (as it may,
// any time) still reaches the replay whole, and ends right after it.
TEST_F(CommandBufferAgentTest, ObjectsEndedAfterRecordingEndOnlyAfterTheReplay) {
    Buffer *vb = device->createBuffer(BufferInfo{BufferUsageBit::VERTEX, MemoryUsageBit::DEVICE, 48, 12});
    InputAssemblerInfo iaInfo;
    iaInfo.vertexBuffers = {vb};
    InputAssembler *ia = device->createInputAssembler(iaInfo);
    Buffer *ub = device->createBuffer(BufferInfo{BufferUsageBit::UNIFORM, MemoryUsageBit::DEVICE, 64});
    for (RefCounted *object : std::initializer_list<RefCounted *>{vb, ia, ub}) retain(object); // as script would
    sync();
    log().clear();
    const void *iaActor = actorOf(ia);
    const void *ubActor = actorOf(ub);
    cmdBuff->bindInputAssembler(ia);
    const uint8_t bytes[4] = {7, 0, 0, 9};
    cmdBuff->updateBuffer(ub, bytes, 4);
    // Destroyed and dropped, the assembler's buffer without ever being named by a command itself.
    for (Buffer *buffer : {vb, ub}) {
        buffer->destroy();
        release(buffer);
    }
    ia->destroy();
    release(ia);
    sync();
    EXPECT_TRUE(log().names().empty()) << log().takeTexts().front();

    flushAndSync(cmdBuff);
    const auto texts = log().takeTexts();
    ASSERT_GE(texts.size(), 2U);
    EXPECT_EQ(texts[0], callText("CommandBuffer.bindInputAssembler", {iaActor}));
    EXPECT_EQ(texts[1], callText("CommandBuffer.updateBuffer", {ubActor, 4, 7, 9}));
    std::vector<std::string> rest(texts.begin() + 2, texts.end());
    std::sort(rest.begin(), rest.end());
    EXPECT_EQ(rest, (std::vector<std::string>{callText("Buffer.delete"), callText("Buffer.delete"),
                                              callText("Buffer.doDestroy"), callText("Buffer.doDestroy"),
                                              callText("InputAssembler.doDestroy")}));
}

// A recording that can no longer run (its buffer records again, or is destroyed, before a flush)
// is dropped whole: none of it reaches the actor, and what its messages carry ends with them.
TEST_F(CommandBufferAgentTest, ARecordingThatCannotRunAnyMoreIsDroppedWithWhatItCarries) {
    struct Case {
        const char *name;
        void (*drop)(CommandBuffer *cb);
        std::vector<std::string> replayed;
    };
    const Case cases[] = {
        {"recorded again",
         [](CommandBuffer *cb) {
             cb->begin();
             cb->draw(DrawInfo{2, 0, 0, 0, 0, 1, 0});
             cb->end();
         },
         {callText("CommandBuffer.begin", {nullptr, 0, nullptr}), callText("CommandBuffer.draw", {2, 0, 0, 0, 0, 1, 0}),
          callText("CommandBuffer.end")}},
        {"destroyed", [](CommandBuffer *cb) { cb->destroy(); }, {callText("CommandBuffer.doDestroy")}},
    };
    const std::vector<uint8_t> heapPayload(BufferAgent::QUEUE_PAYLOAD_LIMIT + 1, 3);
    for (const Case &c : cases) {
        IntrusivePtr<CommandBuffer> cb =
            device->createCommandBuffer(CommandBufferInfo{device->getQueue(), CommandBufferType::PRIMARY});
        sync();
        log().clear();
        auto carried = std::make_shared<int>(0);
        cb->begin();
        cb->updateBuffer(buffer, heapPayload.data(), static_cast<uint32_t>(heapPayload.size()));
        cb->customCommand([carried](void *) { *carried = 1; });
        cb->end();
        c.drop(cb);
        sync();
        EXPECT_EQ(carried.use_count(), 1) << c.name << ": the dropped callable is still kept";
        if (c.replayed.size() > 1) flushAndSync(cb);
        EXPECT_EQ(*carried, 0) << c.name;
        EXPECT_EQ(log().takeTexts(), c.replayed) << c.name;
        if (c.replayed.size() > 1) cb->destroy();
    }
}

// Beginning while a recording is open goes on with it.
TEST_F(CommandBufferAgentTest, BeginningAnOpenRecordingKeepsIt) {
    cmdBuff->begin();
    cmdBuff->draw(DrawInfo{1, 0, 0, 0, 0, 1, 0});
    cmdBuff->begin();
    cmdBuff->end();
    flushAndSync(cmdBuff);
    EXPECT_EQ(log().count("CommandBuffer.draw"), 1U);
}

TEST_F(CommandBufferAgentTest, DestroyWaitsForTheFlushedBatchAndDropsTheUnflushedRest) {
    actor->closeGate();
    device->present(); // the render thread now blocks in the actor's present
    cmdBuff->draw(DrawInfo{1, 0, 0, 0, 0, 1, 0});
    device->flushCommands(&cmdBuff, 1);
    cmdBuff->draw(DrawInfo{2, 0, 0, 0, 0, 1, 0}); // after the last flush: never runs

    std::thread opener([this] {
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
        actor->openGate();
    });
    cmdBuff->destroy(); // must not delete the queue while the replay is pending
    opener.join();
    sync();
    const auto texts = log().takeTexts();
    EXPECT_EQ(std::count(texts.begin(), texts.end(), callText("CommandBuffer.draw", {1, 0, 0, 0, 0, 1, 0})), 1);
    EXPECT_EQ(std::count(texts.begin(), texts.end(), callText("CommandBuffer.draw", {2, 0, 0, 0, 0, 1, 0})), 0);
    EXPECT_EQ(texts.back(), callText("CommandBuffer.doDestroy"));
}

// A command the actor refuses goes no further than its recording: refused once, as it is recorded,
// holding nothing (what it names ends at once) and never replayed; the rest of the recording is.
TEST_F(CommandBufferAgentTest, ACommandTheActorRefusesIsReportedOnceAndNeitherHeldNorSent) {
    Buffer *ub = device->createBuffer(BufferInfo{BufferUsageBit::UNIFORM, MemoryUsageBit::DEVICE, 64});
    retain(ub); // as script would
    sync();
    log().clear();
    static_cast<RecordingCommandBuffer *>(actorOf(cmdBuff))->refuse({"updateBuffer", "draw"});
    const uint8_t bytes[4] = {7, 0, 0, 9};
    const std::string recorded = ox::test::captureStdout([&] {
        cmdBuff->begin();
        cmdBuff->updateBuffer(ub, bytes, 4);
        cmdBuff->draw(DrawInfo{3, 0, 0, 0, 0, 1, 0});
        cmdBuff->end();
    });
    for (const char *line : {"Refused updateBuffer", "Refused draw"}) {
        EXPECT_NE(recorded.find(line), std::string::npos) << recorded;
        EXPECT_EQ(recorded.find(line), recorded.rfind(line)) << recorded;
    }
    ub->destroy();
    release(ub);
    sync();
    EXPECT_EQ(log().names(), (std::vector<std::string>{"Buffer.doDestroy", "Buffer.delete"}));
    log().clear();
    const std::string replayed = ox::test::captureStdout([&] { flushAndSync(cmdBuff); });
    EXPECT_EQ(replayed, "");
    EXPECT_EQ(log().names(), (std::vector<std::string>{"CommandBuffer.begin", "CommandBuffer.end"}));
}

// The actor's checks read the input assembler bound since the recording began, while the recording
// holds it: none before one is bound (a null one binds none), none once a flush let go of what was
// recorded, none in the next recording.
TEST_F(CommandBufferAgentTest, TheActorsChecksSeeTheInputAssemblerTheRecordingHolds) {
    Buffer *vb = device->createBuffer(BufferInfo{BufferUsageBit::VERTEX, MemoryUsageBit::DEVICE, 48, 12});
    InputAssemblerInfo iaInfo;
    iaInfo.vertexBuffers = {vb};
    InputAssembler *ia = device->createInputAssembler(iaInfo);
    const HeldObject heldBuffer(vb);
    const HeldObject heldAssembler(ia);
    auto *actorBuffer = static_cast<RecordingCommandBuffer *>(actorOf(cmdBuff));
    const InputAssembler *none = nullptr;
    auto drawSees = [&] {
        cmdBuff->draw(DrawInfo{3, 0, 0, 0, 0, 1, 0});
        return actorBuffer->lastBoundAsked();
    };
    cmdBuff->begin();
    EXPECT_EQ(drawSees(), none);
    cmdBuff->bindInputAssembler(ia);
    EXPECT_EQ(drawSees(), ia);
    cmdBuff->bindInputAssembler(nullptr);
    EXPECT_EQ(drawSees(), ia);
    device->flushCommands(&cmdBuff, 1);
    EXPECT_EQ(drawSees(), none);
    cmdBuff->bindInputAssembler(ia);
    cmdBuff->end();
    cmdBuff->begin();
    EXPECT_EQ(drawSees(), none);
    cmdBuff->end();
    flushAndSync(cmdBuff);
}

} // namespace
} // namespace ox::gfx::test
