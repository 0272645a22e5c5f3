// Per-pass descriptor sets of recorded frames: which vertices get a set, what its uniform block
// and texture hold, and what the recording binds.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <functional>
#include <map>
#include <optional>
#include <sstream>

#include "PipelineFixture.h"
#include "gfx/base/GFXDescriptorSetLayout.h"
#include "gfx/support/RecordingObjects.h"
#include "math/Mat4.h"
#include "math/Quaternion.h"
#include "math/Vec2.h"
#include "scene/Camera.h"
#include "scene/RenderWindow.h"
#include "support/CaptureStdout.h"

namespace ox::render {
namespace {

using gfx::test::callText;

// The "Forward" stage has a per-pass set: binding 0 the block "OXBlock" {mat4 ox_matProj;
// vec4 ox_color}, binding 1 the sampled texture "ox_tex".
struct DescriptorTest : test::PipelineFixture {
    IntrusivePtr<scene::Camera> camera{new scene::Camera(nullptr)};
    IntrusivePtr<gfx::DescriptorSetLayout> setLayout;

    DescriptorTest() {
        device.caps().maxTextureSize = 16; // so the device has default textures
        test::addNames(layout, {"OXBlock"}, {"ox_color"});
        gfx::DescriptorSetLayoutInfo info;
        for (const auto &[binding, type] : {std::pair{0U, gfx::DescriptorType::UNIFORM_BUFFER},
                                           std::pair{1U, gfx::DescriptorType::SAMPLER_TEXTURE}}) {
            gfx::DescriptorSetLayoutBinding entry;
            entry.binding = binding;
            entry.descriptorType = type;
            entry.count = 1;
            entry.stageFlags = gfx::ShaderStageFlagBit::ALL;
            info.bindings.push_back(entry);
        }
        setLayout = device.createDescriptorSetLayout(info);

        DescriptorSetData set(alloc);
        set.descriptorSetLayout = setLayout;
        auto &data = set.descriptorSetLayoutData;
        const NameLocalID block{descriptorID("OXBlock")};
        DescriptorBlockData ubo(DescriptorTypeOrder::UNIFORM_BUFFER, gfx::ShaderStageFlagBit::ALL, 1, alloc);
        ubo.descriptors.push_back({block, gfx::Type::UNKNOWN, 1});
        DescriptorBlockData tex(DescriptorTypeOrder::SAMPLER_TEXTURE, gfx::ShaderStageFlagBit::ALL, 1, alloc);
        tex.offset = 1;
        tex.descriptors.push_back({NameLocalID{descriptorID("ox_tex")}, gfx::Type::SAMPLER2D, 1});
        data.descriptorBlocks.push_back(std::move(ubo));
        data.descriptorBlocks.push_back(std::move(tex));
        data.uniformBlocks.emplace(block, gfx::UniformBlock{0, 0, "OXBlock",
                                                            {{"ox_matProj", gfx::Type::MAT4, 1},
                                                             {"ox_color", gfx::Type::FLOAT4, 1}},
                                                            1, 0});
        layout.layouts[forward].descriptorSets.emplace(UpdateFrequency::PER_PASS, std::move(set));

        start();
        pipeline->beginSetup();
        pipeline->addRenderTarget("rt", gfx::Format::RGBA8, 4, 4, ResourceResidency::MANAGED);
    }
    ~DescriptorTest() override {
        pipeline->destroy();
        pipeline.reset();
        setLayout = nullptr;
    }

    std::unique_ptr<BasicRenderPassBuilder> forwardPass() {
        auto pass = own(pipeline->addRenderPass(4, 4, "Forward"));
        pass->addRenderTarget("rt");
        return pass;
    }
    // Something under a queue that needs the sets: a 3D draw of no models.
    void addDraw(RenderQueueBuilder &queue) { queue.addDraw3D(camera.get(), {}); }

    std::vector<gfx::test::CallRecord> frame() {
        device.log().clear();
        pipeline->executeRenderGraph(pipeline->renderGraph);
        auto calls = device.log().take();
        for (const auto &call : calls) {
            if (call.name == "DescriptorSet.bindBuffer") bufferOfSet[call.object] = nthObject(call, 2);
            if (call.name == "DescriptorSet.bindTexture") textureOfSet[call.object] = nthObject(call, 2);
        }
        return calls;
    }
    // The texture the set the frame bound last holds, bound in this frame or an earlier one.
    const void *drawnTexture(const std::vector<gfx::test::CallRecord> &calls) const {
        const void *set = nullptr;
        for (const auto &call : calls) {
            if (call.name == "CommandBuffer.bindDescriptorSet") set = nthObject(call, 2);
        }
        const auto it = textureOfSet.find(set);
        return it == textureOfSet.end() ? nullptr : it->second;
    }
    // What the block of each set the frame bound holds, in bind order: the bytes last uploaded into
    // the buffer bound into the set, in this frame or an earlier one.
    std::vector<std::vector<float>> boundBlocks(const std::vector<gfx::test::CallRecord> &calls) const {
        const auto *cb = static_cast<const gfx::test::RecordingCommandBuffer *>(pipeline->getCommandBuffers()[0]);
        std::vector<std::vector<float>> blocks;
        for (const auto &call : calls) {
            if (call.name != "CommandBuffer.bindDescriptorSet") continue;
            const auto it = bufferOfSet.find(nthObject(call, 2));
            const auto bytes = it == bufferOfSet.end() ? std::vector<uint8_t>{}
                                                       : cb->updatedBytes(static_cast<const gfx::Buffer *>(it->second));
            std::vector<float> floats(bytes.size() / sizeof(float));
            std::memcpy(floats.data(), bytes.data(), floats.size() * sizeof(float));
            blocks.push_back(floats);
        }
        return blocks;
    }
    // The block's floats: the matrix ox_matProj, then the colour.
    static std::vector<float> block(const std::array<float, 4> &colour, float scale = 1) {
        std::vector<float> floats{scale, 0, 0, 0, 0, scale, 0, 0, 0, 0, scale, 0, 0, 0, 0, 1};
        floats.insert(floats.end(), colour.begin(), colour.end());
        return floats;
    }
    std::map<const void *, const void *> bufferOfSet;  // by the sets' bindBuffer calls so far
    std::map<const void *, const void *> textureOfSet; // by their bindTexture calls
    static std::vector<std::string> named(const std::vector<gfx::test::CallRecord> &calls, std::string_view prefix) {
        std::vector<std::string> out;
        for (const auto &call : calls) {
            if (call.name.starts_with(prefix)) out.push_back(call.text());
        }
        return out;
    }
    // The floats of the block's last upload.
    std::vector<float> uploadedBlock(const std::vector<gfx::test::CallRecord> &calls) const {
        const void *buffer = nullptr;
        for (const auto &call : calls) {
            if (call.name == "CommandBuffer.updateBuffer") buffer = findBuffer(call);
        }
        const auto *cb = static_cast<const gfx::test::RecordingCommandBuffer *>(pipeline->getCommandBuffers()[0]);
        const auto bytes = cb->updatedBytes(static_cast<const gfx::Buffer *>(buffer));
        std::vector<float> floats(bytes.size() / sizeof(float));
        std::memcpy(floats.data(), bytes.data(), floats.size() * sizeof(float));
        return floats;
    }
    // The object a call names as its n-th argument (from 1).
    static const void *nthObject(const gfx::test::CallRecord &call, int n) {
        std::stringstream text(call.text());
        std::string word;
        for (int i = 0; i <= n; ++i) text >> word;
        return reinterpret_cast<const void *>(std::stoull(word, nullptr, 16));
    }
    static const void *findBuffer(const gfx::test::CallRecord &call) { return nthObject(call, 1); }
};

TEST_F(DescriptorTest, APassWhoseQueuesDrawNothingGetsNoSet) {
    auto pass = forwardPass();
    auto queue = own(pass->addQueue());
    const auto calls = frame();
    EXPECT_TRUE(named(calls, "DescriptorSet.").empty());
    EXPECT_TRUE(named(calls, "CommandBuffer.bindDescriptorSet").empty());
}

// A queue sharing the pass's layout with no values of its own defers to the pass: one set, bound
// once at the pass, holding identity for the unset matrix, zero for the unset colour, the default
// texture and no sampler.
TEST_F(DescriptorTest, AQueueWithoutValuesDefersToThePassSet) {
    auto pass = forwardPass();
    auto queue = own(pass->addQueue());
    addDraw(*queue);
    const auto calls = frame();
    const auto binds = named(calls, "CommandBuffer.bindDescriptorSet");
    ASSERT_EQ(binds.size(), 1U) << ::testing::PrintToString(binds);
    EXPECT_TRUE(binds[0].starts_with("CommandBuffer.bindDescriptorSet 0 ")) << binds[0];
    const auto textures = named(calls, "DescriptorSet.bindTexture");
    ASSERT_EQ(textures.size(), 1U);
    EXPECT_EQ(textures[0],
              callText("DescriptorSet.bindTexture",
                       {1, pipeline->nativeContext.defaultResource->getTexture(gfx::TextureType::TEX2D), 0, 0}));
    EXPECT_TRUE(named(calls, "DescriptorSet.bindSampler").empty());
    const std::vector<float> expected{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0};
    EXPECT_EQ(uploadedBlock(calls), expected);
}

// Values are found nearest first. A queue with a colour of its own gets a set of its own, bound
// when it begins; a queue without one defers to the pass, whose set then carries the
// pipeline-wide colour.
TEST_F(DescriptorTest, AQueueWithItsOwnValueGetsItsOwnSetNearestValueFirst) {
    pipeline->setVec4("ox_color", Vec4(1, 2, 3, 4));
    auto pass = forwardPass();
    auto valued = own(pass->addQueue());
    valued->setVec4("ox_color", Vec4(5, 6, 7, 8));
    addDraw(*valued);
    auto deferring = own(pass->addQueue());
    addDraw(*deferring);
    const auto calls = frame();

    // Each bound set's colour: set -> its block's buffer -> the bytes uploaded into that buffer.
    const auto *cb = static_cast<const gfx::test::RecordingCommandBuffer *>(pipeline->getCommandBuffers()[0]);
    std::map<const void *, const void *> bufferOfSet;
    for (const auto &call : calls) {
        if (call.name == "DescriptorSet.bindBuffer") bufferOfSet[call.object] = nthObject(call, 2);
    }
    std::vector<std::vector<float>> bound;
    for (const auto &call : calls) {
        if (call.name != "CommandBuffer.bindDescriptorSet") continue;
        const auto bytes = cb->updatedBytes(static_cast<const gfx::Buffer *>(bufferOfSet[nthObject(call, 2)]));
        ASSERT_EQ(bytes.size(), 80U);
        std::vector<float> rgba(4);
        std::memcpy(rgba.data(), bytes.data() + 64, 16);
        bound.push_back(rgba);
    }
    // The pass's set at its begin, then the first queue's own.
    EXPECT_EQ(bound, (std::vector<std::vector<float>>{{1, 2, 3, 4}, {5, 6, 7, 8}}));
}

// A value longer than its member (script can hand any array buffer) fills the member and no more.
TEST_F(DescriptorTest, ALongValueIsCutToItsMember) {
    const uint32_t colour = uniformID("ox_color");
    PmrVector<uint8_t> huge(1024, 0x3F, alloc); // 0x3F3F3F3F as floats
    pipeline->renderGraph.globalRenderData.constants[colour] = huge;
    auto pass = forwardPass();
    auto queue = own(pass->addQueue());
    addDraw(*queue);
    std::vector<gfx::test::CallRecord> calls;
    const std::string out = ox::test::captureStdout([&] { calls = frame(); });
    EXPECT_NE(out.find("Uniform ox_color: 1024 bytes given for 16, cut"), std::string::npos) << out;
    const auto block = uploadedBlock(calls);
    ASSERT_EQ(block.size(), 20U);
    EXPECT_EQ(block[15], 1.F); // the matrix before it untouched
    float marker = 0;
    std::memcpy(&marker, huge.data(), sizeof(marker));
    EXPECT_EQ(block[16], marker);
    EXPECT_EQ(block[19], marker);
}

// Frames that keep the analysis keep what preparation found about the graph's shape, but a queue
// may take another layout between them: a pass that had no set to prepare gets one then.
TEST_F(DescriptorTest, AQueueTakingALayoutWithASetBetweenKeptFramesGetsTheSet) {
    auto pass = own(pipeline->addRenderPass(4, 4, "default"));
    pass->addRenderTarget("rt");
    auto queue = own(pass->addQueue());
    addDraw(*queue);
    EXPECT_TRUE(named(frame(), "CommandBuffer.bindDescriptorSet").empty());
    EXPECT_TRUE(named(frame(), "CommandBuffer.bindDescriptorSet").empty());

    get(QueueTag{}, node(queue), pipeline->renderGraph).passLayoutID = forward;
    const auto binds = named(frame(), "CommandBuffer.bindDescriptorSet");
    ASSERT_EQ(binds.size(), 1U) << ::testing::PrintToString(binds);
    EXPECT_TRUE(binds[0].starts_with("CommandBuffer.bindDescriptorSet 0 ")) << binds[0];
}

// A frame whose values are those of the frame before binds the set it kept as it is: nothing is
// bound into it and no uniform bytes are uploaded again. A changed value is written into the same
// set: the block's bytes once (and drawn), a changed texture into its binding only.
TEST_F(DescriptorTest, AKeptSetIsBoundAsItIsAndAChangedValueIsWrittenIntoIt) {
    pipeline->setVec4("ox_color", Vec4(1, 2, 3, 4));
    auto pass = forwardPass();
    auto queue = own(pass->addQueue());
    addDraw(*queue);
    const auto first = frame();
    const auto firstBinds = named(first, "CommandBuffer.bindDescriptorSet");
    ASSERT_EQ(firstBinds.size(), 1U);

    const auto steady = frame();
    EXPECT_EQ(named(steady, "CommandBuffer.bindDescriptorSet"), firstBinds);
    EXPECT_TRUE(named(steady, "DescriptorSet.").empty()) << ::testing::PrintToString(named(steady, "DescriptorSet."));
    EXPECT_TRUE(named(steady, "CommandBuffer.updateBuffer").empty());

    pipeline->setVec4("ox_color", Vec4(5, 6, 7, 8));
    const auto changed = frame();
    EXPECT_EQ(named(changed, "CommandBuffer.bindDescriptorSet"), firstBinds);
    EXPECT_EQ(named(changed, "CommandBuffer.updateBuffer").size(), 1U);
    const std::vector<float> block = uploadedBlock(changed);
    ASSERT_EQ(block.size(), 20U);
    EXPECT_EQ(std::vector<float>(block.begin() + 16, block.end()), (std::vector<float>{5, 6, 7, 8}));
    EXPECT_TRUE(named(changed, "DescriptorSet.bindTexture").empty());

    IntrusivePtr<gfx::Texture> texture = device.createTexture(
        gfx::TextureInfo{gfx::TextureType::TEX2D, gfx::TextureUsageBit::SAMPLED, gfx::Format::RGBA8, 4, 4});
    pipeline->setTexture("ox_tex", texture.get());
    const auto retextured = frame();
    EXPECT_EQ(named(retextured, "CommandBuffer.bindDescriptorSet"), firstBinds);
    EXPECT_EQ(named(retextured, "DescriptorSet.bindTexture"),
              (std::vector<std::string>{callText("DescriptorSet.bindTexture", {1, texture.get(), 0, 0})}));
    EXPECT_EQ(named(retextured, "DescriptorSet.update").size(), 1U);
    EXPECT_TRUE(named(retextured, "CommandBuffer.updateBuffer").empty());
    pipeline->setTexture("ox_tex", nullptr);
}

// A graph set up again every frame keeps its sets as well, and a vertex that stops needing its own
// set gives it back to the pool at the end of the frame: frames that alternate between two graphs
// make no new sets after the first two.
TEST_F(DescriptorTest, SetsNoLongerNeededGoBackToTheirPool) {
    auto build = [&](bool ownValue) {
        pipeline->beginSetup();
        pipeline->addRenderTarget("rt", gfx::Format::RGBA8, 4, 4, ResourceResidency::MANAGED);
        auto pass = forwardPass();
        auto valued = own(pass->addQueue());
        if (ownValue) valued->setVec4("ox_color", Vec4(5, 6, 7, 8));
        addDraw(*valued);
        auto deferring = own(pass->addQueue());
        addDraw(*deferring);
    };
    auto madeSets = [](const std::vector<gfx::test::CallRecord> &calls) {
        return std::count_if(calls.begin(), calls.end(),
                             [](const gfx::test::CallRecord &c) { return c.name == "DescriptorSet.doInit"; });
    };
    const auto &pool = pipeline->nativeContext.layoutGraphResources[forward].descriptorSetPool;
    for (int i = 0; i < 6; ++i) {
        const bool ownValue = i % 2 == 0;
        build(ownValue);
        const auto calls = frame();
        if (i >= 2) {
            EXPECT_EQ(madeSets(calls), 0) << "frame " << i;
        }
        EXPECT_EQ(named(calls, "CommandBuffer.bindDescriptorSet").size(), ownValue ? 2U : 1U) << "frame " << i;
        EXPECT_EQ(pool.freeDescriptorSets.size(), ownValue ? 0U : 1U) << "frame " << i;
    }
}

// Frames of a graph kept unchanged issue again the commands the frame before recorded, yet each
// prepares its sets afresh: a changed uniform value or texture is written and drawn with, and a
// queue that takes a layout with a set meanwhile is drawn with the set, the pass visited again.
TEST_F(DescriptorTest, FramesIssuingKeptCommandsDrawWithTheirOwnValues) {
    pipeline->setVec4("ox_color", Vec4(1, 2, 3, 4));
    auto pass = forwardPass();
    auto queue = own(pass->addQueue());
    addDraw(*queue);
    auto plain = own(pipeline->addRenderPass(4, 4, "default"));
    plain->addRenderTarget("rt");
    auto plainQueue = own(plain->addQueue());
    addDraw(*plainQueue);
    NativePipeline::FrameStageTimes times;
    pipeline->stageTimes = &times;
    std::vector<gfx::test::CallRecord> calls;
    for (int i = 0; i < 5 && times.reissuedFrames == 0; ++i) calls = frame();
    ASSERT_EQ(times.reissuedFrames, 1U);
    const auto binds = named(calls, "CommandBuffer.bindDescriptorSet");
    ASSERT_EQ(binds.size(), 1U);

    IntrusivePtr<gfx::Texture> texture = device.createTexture(
        gfx::TextureInfo{gfx::TextureType::TEX2D, gfx::TextureUsageBit::SAMPLED, gfx::Format::RGBA8, 4, 4});
    const struct {
        const char *change;
        std::function<void()> apply;
        std::function<void(const std::vector<gfx::test::CallRecord> &)> drawn;
    } changes[] = {
        {"a uniform value", [&] { pipeline->setVec4("ox_color", Vec4(5, 6, 7, 8)); },
         [&](const auto &changed) {
             const std::vector<float> block = uploadedBlock(changed);
             ASSERT_EQ(block.size(), 20U);
             EXPECT_EQ(std::vector<float>(block.begin() + 16, block.end()), (std::vector<float>{5, 6, 7, 8}));
         }},
        {"a texture", [&] { pipeline->setTexture("ox_tex", texture.get()); },
         [&](const auto &changed) {
             EXPECT_EQ(named(changed, "DescriptorSet.bindTexture"),
                       (std::vector<std::string>{callText("DescriptorSet.bindTexture", {1, texture.get(), 0, 0})}));
         }},
    };
    for (const auto &change : changes) {
        const uint32_t before = times.reissuedFrames;
        change.apply();
        const auto changed = frame();
        EXPECT_EQ(times.reissuedFrames, before + 1) << change.change;
        EXPECT_EQ(named(changed, "CommandBuffer.bindDescriptorSet"), binds) << change.change;
        change.drawn(changed);
    }

    get(QueueTag{}, node(plainQueue), pipeline->renderGraph).passLayoutID = forward;
    const auto rebound = named(frame(), "CommandBuffer.bindDescriptorSet");
    EXPECT_EQ(rebound.size(), 2U) << ::testing::PrintToString(rebound);
    pipeline->setTexture("ox_tex", nullptr);
    pipeline->stageTimes = nullptr;
}

// A graph set up again the same each frame issues the commands its frame before kept; one set up
// with another value is still issued again, and draws with the value.
TEST_F(DescriptorTest, AGraphSetUpAgainWithAnotherValueIsIssuedAgainAndDrawsWithIt) {
    NativePipeline::FrameStageTimes times;
    pipeline->stageTimes = &times;
    const auto build = [&](const Vec4 &colour) {
        pipeline->beginSetup();
        pipeline->addRenderTarget("rt", gfx::Format::RGBA8, 4, 4, ResourceResidency::MANAGED);
        auto pass = forwardPass();
        auto queue = own(pass->addQueue());
        queue->setVec4("ox_color", colour);
        addDraw(*queue);
    };
    for (int i = 0; i < 5 && times.reissuedFrames == 0; ++i) {
        build(Vec4(1, 2, 3, 4));
        frame();
    }
    ASSERT_EQ(times.reissuedFrames, 1U);
    build(Vec4(5, 6, 7, 8));
    const auto calls = frame();
    EXPECT_EQ(times.reissuedFrames, 2U);
    const auto blocks = boundBlocks(calls);
    ASSERT_FALSE(blocks.empty());
    EXPECT_EQ(blocks.back(), block({5, 6, 7, 8}));
    pipeline->stageTimes = nullptr;
}

// A graph set up again every frame with the values of the frame before uploads nothing. One value
// changed between such frames, by any setter on any vertex, is uploaded and drawn with (the queue
// draws with its own set, which holds its own colour over the pass's and the pipeline's values),
// and so is the value it had once it returns.
TEST_F(DescriptorTest, AGraphSetUpAgainUploadsEachChangedValueAndOnlyThen) {
    Mat4 doubled;
    Mat4::createScale(2, 2, 2, &doubled);
    using Apply = std::function<void(BasicRenderPassBuilder &, RenderQueueBuilder &)>;
    const struct {
        const char *change;
        Apply apply;
        std::vector<float> drawn;
    } changes[] = {
        {"a vec4 on the queue", [](auto &, auto &q) { q.setVec4("ox_color", Vec4(5, 6, 7, 8)); }, block({5, 6, 7, 8})},
        {"a colour on the queue", [](auto &, auto &q) { q.setColor("ox_color", gfx::Color{5, 6, 7, 8}); },
         block({5, 6, 7, 8})},
        {"a quaternion on the queue", [](auto &, auto &q) { q.setQuaternion("ox_color", Quaternion(5, 6, 7, 8)); },
         block({5, 6, 7, 8})},
        {"a vec2 on the queue", [](auto &, auto &q) { q.setVec2("ox_color", Vec2(5, 6)); }, block({5, 6, 0, 0})},
        {"a float on the queue", [](auto &, auto &q) { q.setFloat("ox_color", 5); }, block({5, 0, 0, 0})},
        {"a mat4 on the pass", [&](auto &p, auto &) { p.setMat4("ox_matProj", doubled); }, block({1, 2, 3, 4}, 2)},
        {"a mat4 of the whole pipeline", [&](auto &, auto &) { pipeline->setMat4("ox_matProj", doubled); },
         block({1, 2, 3, 4}, 2)},
        {"bytes written into the pass's values, past every setter",
         [&](auto &p, auto &) {
             auto &value = pipeline->renderGraph.data[native(p).nodeID].constants[uniformID("ox_matProj")];
             value.resize(sizeof(doubled.m));
             std::memcpy(value.data(), doubled.m, sizeof(doubled.m));
         },
         block({1, 2, 3, 4}, 2)},
    };
    const auto build = [&](const Apply &apply) {
        pipeline->beginSetup();
        pipeline->addRenderTarget("rt", gfx::Format::RGBA8, 4, 4, ResourceResidency::MANAGED);
        auto pass = forwardPass();
        auto queue = own(pass->addQueue());
        queue->setVec4("ox_color", Vec4(1, 2, 3, 4));
        addDraw(*queue);
        if (apply) apply(*pass, *queue);
    };
    const auto uploads = [&](const std::vector<gfx::test::CallRecord> &calls) {
        return named(calls, "CommandBuffer.updateBuffer").size();
    };
    const auto drawnWith = [&](const std::vector<gfx::test::CallRecord> &calls) {
        const auto blocks = boundBlocks(calls);
        return blocks.empty() ? std::vector<float>{} : blocks.back();
    };
    for (const auto &change : changes) {
        SCOPED_TRACE(change.change);
        build(nullptr);
        EXPECT_EQ(drawnWith(frame()), block({1, 2, 3, 4}));
        build(nullptr);
        EXPECT_EQ(uploads(frame()), 0U);
        build(change.apply);
        const auto changed = frame();
        EXPECT_GE(uploads(changed), 1U);
        EXPECT_EQ(drawnWith(changed), change.drawn);
        build(change.apply);
        EXPECT_EQ(uploads(frame()), 0U);
        build(nullptr);
        EXPECT_EQ(drawnWith(frame()), block({1, 2, 3, 4}));
    }
}

// Passes set up again in another order: a pass added before the others or dropped moves every
// later vertex, and each pass is still drawn with its own values.
TEST_F(DescriptorTest, APassAddedOrDroppedLeavesEachPassItsOwnValues) {
    const auto build = [&](const std::vector<float> &reds) {
        pipeline->beginSetup();
        pipeline->addRenderTarget("rt", gfx::Format::RGBA8, 4, 4, ResourceResidency::MANAGED);
        for (const float red : reds) {
            auto pass = forwardPass();
            pass->setVec4("ox_color", Vec4(red, 0, 0, 1));
            auto queue = own(pass->addQueue());
            addDraw(*queue);
        }
    };
    const std::vector<float> frames[] = {{1}, {2, 1}, {2, 1}, {1}, {3, 2, 1}, {3, 1}};
    for (const auto &reds : frames) {
        SCOPED_TRACE(::testing::PrintToString(reds));
        build(reds);
        std::vector<std::vector<float>> expected;
        for (const float red : reds) expected.push_back(block({red, 0, 0, 1}));
        EXPECT_EQ(boundBlocks(frame()), expected);
    }
}

// A graph set up again each frame has its pass's sets written as an earlier frame's walk found
// them while only values change. Another texture, or a value or texture on a vertex that held
// none, makes the pass walked again and drawn with it; the frames after write as that walk found.
TEST_F(DescriptorTest, SetsAreWrittenAsFoundBeforeUntilWhatTheVerticesHoldMoves) {
    NativePipeline::FrameStageTimes times;
    pipeline->stageTimes = &times;
    const auto texture = [&] {
        return device.createTexture(
            gfx::TextureInfo{gfx::TextureType::TEX2D, gfx::TextureUsageBit::SAMPLED, gfx::Format::RGBA8, 4, 4});
    };
    const IntrusivePtr<gfx::Texture> first = texture();
    const IntrusivePtr<gfx::Texture> second = texture();
    struct SetUp {
        Vec4 colour{1, 2, 3, 4};
        gfx::Texture *texture{nullptr};
        std::optional<Vec4> queueColour;
        gfx::Texture *queueTexture{nullptr};
    };
    const auto build = [&](const SetUp &s) {
        pipeline->beginSetup();
        pipeline->addRenderTarget("rt", gfx::Format::RGBA8, 4, 4, ResourceResidency::MANAGED);
        pipeline->setVec4("ox_color", s.colour);
        pipeline->setTexture("ox_tex", s.texture);
        auto pass = forwardPass();
        auto queue = own(pass->addQueue());
        if (s.queueColour) queue->setVec4("ox_color", *s.queueColour);
        if (s.queueTexture) queue->setTexture("ox_tex", s.queueTexture);
        addDraw(*queue);
    };
    // One frame of the set-up: drawn with the colour and texture; whether its sets were written
    // as found before.
    const auto drawn = [&](const SetUp &s, const std::array<float, 4> &colour, const gfx::Texture *tex) {
        build(s);
        const uint32_t before = times.retracedPreparations;
        const auto calls = frame();
        const auto blocks = boundBlocks(calls);
        EXPECT_EQ(blocks.size(), 1U);
        if (!blocks.empty()) {
            EXPECT_EQ(blocks.back(), block(colour));
        }
        EXPECT_EQ(drawnTexture(calls), tex);
        return times.retracedPreparations != before;
    };
    const SetUp base{{1, 2, 3, 4}, first.get(), std::nullopt, nullptr};
    EXPECT_FALSE(drawn(base, {1, 2, 3, 4}, first.get()));
    ASSERT_TRUE(drawn(base, {1, 2, 3, 4}, first.get()));
    const struct {
        const char *change;
        SetUp setUp;
        std::array<float, 4> colour;
        const gfx::Texture *texture;
        bool walked; // what the pass's vertices hold moved
    } changes[] = {
        {"a value", {{5, 6, 7, 8}, first.get(), std::nullopt, nullptr}, {5, 6, 7, 8}, first.get(), false},
        {"another texture", {{1, 2, 3, 4}, second.get(), std::nullopt, nullptr}, {1, 2, 3, 4}, second.get(), true},
        {"a value on the queue", {{1, 2, 3, 4}, first.get(), Vec4(9, 8, 7, 6), nullptr}, {9, 8, 7, 6}, first.get(),
         true},
        {"a texture on the queue", {{1, 2, 3, 4}, first.get(), std::nullopt, second.get()}, {1, 2, 3, 4},
         second.get(), true},
    };
    for (const auto &change : changes) {
        SCOPED_TRACE(change.change);
        EXPECT_EQ(drawn(change.setUp, change.colour, change.texture), !change.walked);
        EXPECT_TRUE(drawn(change.setUp, change.colour, change.texture));
        EXPECT_EQ(drawn(base, {1, 2, 3, 4}, first.get()), !change.walked);
    }
    pipeline->stageTimes = nullptr;
}

// A pass's set samples the window an earlier pass draws into. The window initialised again has
// a new colour texture; the next frame binds it, not the one gone, and so does every frame after.
TEST_F(DescriptorTest, ASampledWindowInitialisedAgainIsBoundInItsPlace) {
    NativePipeline::FrameStageTimes times;
    pipeline->stageTimes = &times;
    services::RenderWindowInfo info;
    info.width = 4;
    info.height = 4;
    info.renderPassInfo.colorAttachments.push_back({gfx::Format::RGBA8});
    IntrusivePtr<scene::RenderWindow> window(new scene::RenderWindow());
    ASSERT_TRUE(window->initialize(&device, info));
    const auto colour = [&] { return window->getFramebuffer()->getColorTextures().front(); };
    const auto build = [&] {
        pipeline->beginSetup();
        pipeline->addRenderTarget("rt", gfx::Format::RGBA8, 4, 4, ResourceResidency::MANAGED);
        pipeline->addRenderWindow("win", gfx::Format::RGBA8, 4, 4, window.get(), "");
        auto first = own(pipeline->addRenderPass(4, 4, "default"));
        first->addRenderTarget("win");
        addDraw(*own(first->addQueue()));
        auto pass = forwardPass();
        pass->addTexture("win", "ox_tex");
        addDraw(*own(pass->addQueue()));
    };
    for (int round = 0; round != 3; ++round) {
        SCOPED_TRACE(round);
        if (round != 0) {
            const gfx::Texture *before = colour();
            ASSERT_TRUE(window->initialize(&device, info));
            ASSERT_NE(colour(), before);
        }
        for (int i = 0; i != 3; ++i) {
            build();
            EXPECT_EQ(drawnTexture(frame()), colour());
        }
    }
    EXPECT_GE(times.retracedPreparations, 4U);
    pipeline->stageTimes = nullptr;
}

// Script may destroy and let go of a texture a kept set holds between two frames; the next graph
// it sets up names another texture (maybe made at the freed one's address) or none, and the set
// binds that one, not the one gone.
TEST_F(DescriptorTest, ATextureDestroyedBetweenFramesIsNotBoundAgain) {
    const auto texture = [&] {
        return device.createTexture(
            gfx::TextureInfo{gfx::TextureType::TEX2D, gfx::TextureUsageBit::SAMPLED, gfx::Format::RGBA8, 4, 4});
    };
    const auto build = [&](gfx::Texture *named) {
        pipeline->beginSetup();
        pipeline->addRenderTarget("rt", gfx::Format::RGBA8, 4, 4, ResourceResidency::MANAGED);
        pipeline->setTexture("ox_tex", named);
        auto pass = forwardPass();
        auto queue = own(pass->addQueue());
        addDraw(*queue);
    };
    const auto bound = [&](const gfx::Texture *t) {
        return std::vector<std::string>{callText("DescriptorSet.bindTexture", {1, t, 0, 0})};
    };
    IntrusivePtr<gfx::Texture> first = texture();
    build(first.get());
    EXPECT_EQ(named(frame(), "DescriptorSet.bindTexture"), bound(first.get()));
    first->destroy();
    first = nullptr;
    IntrusivePtr<gfx::Texture> second = texture();
    build(second.get());
    EXPECT_EQ(named(frame(), "DescriptorSet.bindTexture"), bound(second.get()));
    second->destroy();
    second = nullptr;
    build(nullptr);
    EXPECT_EQ(named(frame(), "DescriptorSet.bindTexture"),
              bound(pipeline->nativeContext.defaultResource->getTexture(gfx::TextureType::TEX2D)));
}

} // namespace
} // namespace ox::render
