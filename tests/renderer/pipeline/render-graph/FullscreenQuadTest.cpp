// A full-screen quad of a frame made by the factory's pipeline over the recording device: its
// material's uniforms reach the device before the render pass that draws the quad opens, since
// a device may copy them through the frame's command buffer, which takes no copy inside a pass.
// The 2D batches of a camera drawn by the same pipeline, each its own range of the buffer they
// share.

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>

#include "core/Root.h"
#include "core/assets/EffectAsset.h"
#include "renderer/pipeline/render-graph/Factory.h"
#include "renderer/pipeline/render-graph/NativePipeline.h"
#include "renderer/pipeline/render-graph/NativeProgramLibrary.h"
#include "scene/Camera.h"
#include "scene/DrawBatch2D.h"
#include "scene/Material.h"
#include "scene/RenderScene.h"
#include "scene/SceneFixture.h"

namespace ox::render {
namespace {

constexpr const char *QUAD_EFFECT = "test/quad-tint";
constexpr const char *QUAD_PROGRAM = "quad-tint|quad-vs:vert|quad-fs:frag";

std::vector<unsigned char> postBlob() {
    std::ifstream in(std::string(OX_LAYOUT_FIXTURES) + "/realistic_device.layoutgraph", std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

constexpr const char *TWO_PASS_EFFECT = "test/quad-tint-twice";

// Passes of the "post" stage with one material block.
IntrusivePtr<EffectAsset> quadEffect(const char *name = QUAD_EFFECT, size_t passes = 1) {
    IShaderInfo s;
    s.name = QUAD_PROGRAM;
    s.hash = 7301;
    s.glsl4 = {"void main() {}\n",
               "layout(set = 1, binding = 0) uniform Constants { vec4 mainColor; };\nvoid main() {}\n", std::nullopt};
    s.attributes = {{"a_position", gfx::Format::RG32F, false, 0, false, 0, {}},
                    {"a_texCoord", gfx::Format::RG32F, false, 0, false, 1, {}}};
    s.blocks.push_back({0, "Constants", {{"mainColor", gfx::Type::FLOAT4, 1}}, gfx::ShaderStageFlagBit::FRAGMENT, {}});
    IDescriptorInfo batch;
    batch.rate = 1;
    batch.blocks = s.blocks;
    s.descriptors = {IDescriptorInfo{}, batch};

    IntrusivePtr<EffectAsset> effect(new EffectAsset());
    effect->setName(name);
    effect->shaders = {s};
    IPassInfoFull pass;
    pass.program = QUAD_PROGRAM;
    pass.pass = "post";
    pass.properties.emplace()["mainColor"] = scene::test::numbers(gfx::Type::FLOAT4, {1, 1, 1, 1});
    ITechniqueInfo technique;
    technique.passes.assign(passes, pass);
    effect->techniques = {technique};
    return effect;
}

class FullscreenQuadTest : public se::test::EngineTest {
protected:
    void SetUp() override {
        se::test::EngineTest::SetUp();
        ASSERT_TRUE(device.initialize(gfx::DeviceInfo{}));
        ASSERT_NE(Factory::init(&device, postBlob()), nullptr);
        effect = quadEffect();
        EffectAsset::registerAsset(effect);
        static_cast<NativeProgramLibrary *>(getProgramLibrary())->addEffect(effect);
        saved = services::renderServices();
        installRenderGraphServices();
        services::renderServices().newBatcher2d = [](Root *) { return new scene::test::NullBatcher(); };
        root = std::make_unique<Root>(&device);
        root->initialize(nullptr);
        ASSERT_TRUE(root->setRenderPipeline(nullptr));
        native = dynamic_cast<NativePipeline *>(root->getPipeline());
        ASSERT_NE(native, nullptr);
        material = new Material();
        IMaterialInfo info;
        info.effectName = QUAD_EFFECT;
        material->initialize(info);
        ASSERT_EQ(material->getPasses()->size(), 1U);
    }
    void TearDown() override {
        material = nullptr;
        root.reset();
        services::renderServices() = saved;
        if (effect) EffectAsset::remove(effect);
        effect = nullptr;
        Factory::destroyAll();
        OXObject::deferredDestroy();
        device.destroy();
        se::test::EngineTest::TearDown();
    }

    // One "post" pass drawing the material's quad into "out".
    void buildQuadGraph() {
        native->beginSetup();
        native->addRenderTarget("out", gfx::Format::RGBA8, 4, 4, ResourceResidency::MANAGED);
        std::unique_ptr<BasicRenderPassBuilder> pass(native->addRenderPass(4, 4, "post"));
        pass->addRenderTarget("out", gfx::LoadOp::CLEAR, gfx::StoreOp::STORE, gfx::Color{});
        std::unique_ptr<RenderQueueBuilder> queue(pass->addQueue(QueueHint::NONE, "default"));
        queue->addFullscreenQuad(material, 0);
        native->endSetup();
    }
    // A frame's tint uploads (the material's 16 bytes), pass begins and draws, in order; `tint`
    // gets the bytes of the last upload.
    std::vector<std::string> quadFrame(std::vector<float> *tint = nullptr) {
        device.log().clear();
        native->executeRenderGraph(native->renderGraph);
        std::vector<std::string> calls;
        for (const auto &record : device.log().take()) {
            const bool isTint = record.name == "Buffer.update" && record.text().ends_with(" 16");
            if (isTint && tint) {
                const auto &bytes = static_cast<const gfx::test::RecordingBuffer *>(record.object)->lastUpdate();
                tint->assign(bytes.size() / sizeof(float), 0.F);
                std::memcpy(tint->data(), bytes.data(), tint->size() * sizeof(float));
            }
            if (isTint || record.name == "CommandBuffer.beginRenderPass" || record.name == "CommandBuffer.draw") {
                calls.push_back(isTint ? "tint" : record.name);
            }
        }
        return calls;
    }

    gfx::test::RecordingDevice device;
    IntrusivePtr<EffectAsset> effect;
    IntrusivePtr<Material> material;
    services::RenderServices saved;
    std::unique_ptr<Root> root;
    NativePipeline *native{nullptr};
};

TEST_F(FullscreenQuadTest, ItsMaterialUniformsAreUploadedBeforeItsRenderPassOpens) {
    material->setPropertyVec4("mainColor", Vec4(0.25F, 0.5F, 0.75F, 1.0F));
    buildQuadGraph();
    // The tint's 16 bytes go to the material's buffer, and only before the pass begins.
    EXPECT_EQ(quadFrame(), (std::vector<std::string>{"tint", "CommandBuffer.beginRenderPass", "CommandBuffer.draw"}));
}

// Frames of a graph kept unchanged issue its last frame's commands again; a tint changed between
// them is still uploaded before the pass opens, and drawn.
TEST_F(FullscreenQuadTest, AKeptGraphUploadsAChangedTintBeforeItsPassOpens) {
    buildQuadGraph();
    NativePipeline::FrameStageTimes times;
    native->stageTimes = &times;
    for (int i = 0; i < 5 && times.reissuedFrames == 0; ++i) quadFrame();
    ASSERT_EQ(times.reissuedFrames, 1U);
    for (const float red : {0.5F, 0.125F}) {
        material->setPropertyVec4("mainColor", Vec4(red, 0, 0, 1));
        std::vector<float> tint;
        const uint32_t before = times.reissuedFrames;
        EXPECT_EQ(quadFrame(&tint),
                  (std::vector<std::string>{"tint", "CommandBuffer.beginRenderPass", "CommandBuffer.draw"}))
            << red;
        EXPECT_EQ(times.reissuedFrames, before + 1) << red;
        EXPECT_EQ(tint, (std::vector<float>{red, 0, 0, 1}));
    }
    native->stageTimes = nullptr;
}

// A frame of one "post" pass drawing the 2D batches given, each a six-index range (from its
// first index) of one shared mesh buffer; the draws recorded, each as vertex count, first
// vertex, index count, first index, ...
struct BatchRange {
    scene::DrawBatch2D *batch;
    uint32_t firstIndex;
};
std::vector<std::string> draw2DFrame(gfx::test::RecordingDevice &device, NativePipeline &native,
                                     const std::vector<BatchRange> &ranges) {
    IntrusivePtr<gfx::Buffer> vertices(
        device.createBuffer(gfx::BufferInfo{gfx::BufferUsageBit::VERTEX, gfx::MemoryUsageBit::DEVICE, 8 * 16, 16}));
    IntrusivePtr<gfx::Buffer> indices(
        device.createBuffer(gfx::BufferInfo{gfx::BufferUsageBit::INDEX, gfx::MemoryUsageBit::DEVICE, 12 * 2, 2}));
    IntrusivePtr<gfx::InputAssembler> ia(device.createInputAssembler(gfx::InputAssemblerInfo{
        {{"a_position", gfx::Format::RG32F, false, 0, false, 0}, {"a_texCoord", gfx::Format::RG32F, false, 0, false, 1}},
        {vertices.get()},
        indices.get()}));
    EXPECT_EQ(ia->getDrawInfo().indexCount, 12U);

    IntrusivePtr<scene::RenderScene> scene(new scene::RenderScene());
    EXPECT_TRUE(scene->initialize({"2d"}));
    IntrusivePtr<scene::Camera> camera(new scene::Camera(&device));
    camera->scene = scene.get();
    camera->visibility = 1U << 25;
    for (const BatchRange &range : ranges) {
        range.batch->setInputAssembler(ia);
        range.batch->setVisFlags(1U << 25);
        range.batch->getDrawInfo().firstIndex = range.firstIndex;
        range.batch->getDrawInfo().indexCount = 6;
        scene->addBatch(range.batch);
    }

    native.beginSetup();
    native.addRenderTarget("out", gfx::Format::RGBA8, 4, 4, ResourceResidency::MANAGED);
    std::unique_ptr<BasicRenderPassBuilder> pass(native.addRenderPass(4, 4, "post"));
    pass->addRenderTarget("out", gfx::LoadOp::CLEAR, gfx::StoreOp::STORE, gfx::Color{});
    std::unique_ptr<RenderQueueBuilder> queue(pass->addQueue(QueueHint::NONE, "default"));
    queue->addDraw2D(camera);
    native.endSetup();
    device.log().clear();
    native.executeRenderGraph(native.renderGraph);
    scene->removeBatches();

    std::vector<std::string> draws;
    for (const auto &record : device.log().take()) {
        if (record.name == "CommandBuffer.draw") draws.push_back(record.text().substr(record.name.size() + 1));
    }
    return draws;
}

// The 2D batcher writes every quad into one mesh buffer and hands each batch the buffer's input
// assembler with its own range: two batches draw their two ranges, not the whole buffer twice.
TEST_F(FullscreenQuadTest, TwoDimensionalBatchesDrawTheirOwnRangesOfTheSharedBuffer) {
    std::vector<IntrusivePtr<scene::DrawBatch2D>> batches;
    std::vector<BatchRange> ranges;
    for (const uint32_t first : {0U, 6U}) {
        auto &batch = batches.emplace_back(new scene::DrawBatch2D());
        batch->fillPass(material, nullptr, 0);
        ranges.push_back({batch, first});
    }
    const std::vector<std::string> draws = draw2DFrame(device, *native, ranges);
    ASSERT_EQ(draws.size(), 2U);
    EXPECT_EQ(draws[0].rfind("0 0 6 0 ", 0), 0U) << draws[0];
    EXPECT_EQ(draws[1].rfind("0 0 6 6 ", 0), 0U) << draws[1];
}

// A batch refilled from a material with fewer passes keeps the earlier material's other passes,
// which have no shader now: only the pass of the material it shows is drawn.
TEST_F(FullscreenQuadTest, ABatchDrawsOnlyThePassesOfTheMaterialItWasLastFilledWith) {
    IntrusivePtr<EffectAsset> twice = quadEffect(TWO_PASS_EFFECT, 2);
    EffectAsset::registerAsset(twice);
    static_cast<NativeProgramLibrary *>(getProgramLibrary())->addEffect(twice);
    IntrusivePtr<Material> two(new Material());
    IMaterialInfo info;
    info.effectName = TWO_PASS_EFFECT;
    two->initialize(info);
    ASSERT_EQ(two->getPasses()->size(), 2U);

    IntrusivePtr<scene::DrawBatch2D> batch(new scene::DrawBatch2D());
    batch->fillPass(two, nullptr, 0);
    batch->fillPass(material, nullptr, 0);
    ASSERT_EQ(batch->getPasses().size(), 2U);
    ASSERT_EQ(batch->getShaders().size(), 1U);
    EXPECT_EQ(draw2DFrame(device, *native, {{batch, 0}}).size(), 1U);
    batch = nullptr;
    two = nullptr;
    EffectAsset::remove(twice);
}

} // namespace
} // namespace ox::render
