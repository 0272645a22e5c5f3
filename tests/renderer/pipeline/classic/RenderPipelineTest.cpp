#include <cmath>
#include <cstring>
#include <limits>

#include "ClassicFixture.h"
#include "gfx/frame-graph/Resource.h"
#include "gfx/base/GFXInputAssembler.h"
#include "gfx/base/GFXRenderPass.h"
#include "shading/layouts/Define.h"
#include "renderer/pipeline/classic/RenderFlow.h"
#include "renderer/pipeline/classic/RenderStage.h"
#include "gfx/support/RecordingObjects.h"

namespace ox::pipeline::test {
namespace {

using PipelineFramework = ClassicFixture;

constexpr float NaN = std::numeric_limits<float>::quiet_NaN();

TEST_F(PipelineFramework, AreasScissorsAndViewportsTruncateAndSaturate) {
    struct Case {
        const char *name;
        uint32_t width, height;
        Rect viewport;
        float scale;
        gfx::Rect area, scissor;
    };
    constexpr uint32_t INT_MAX_ = std::numeric_limits<int32_t>::max();
    constexpr uint32_t UINT_MAX_ = std::numeric_limits<uint32_t>::max();
    const Case cases[] = {
        {"whole window at half scale", 800, 600, {0, 0, 1, 1}, 0.5F, {0, 0, 800, 600}, {0, 0, 400, 300}},
        {"truncated, then truncated again", 1603, 600, {0, 0, 0.25F, 0.5F}, 0.5F, {0, 0, 400, 300}, {0, 0, 200, 150}},
        {"scaled fraction dropped", 802, 600, {0.5F, 0.25F, 0.5F, 0.5F}, 0.5F, {401, 150, 401, 300}, {200, 75, 200, 150}},
        {"NaN viewport and scale", 800, 600, {NaN, 0, NaN, 1}, NaN, {0, 0, 0, 600}, {0, 0, 0, 0}},
        {"huge and negative viewport", 800, 600, {-1e30F, 1e30F, -1, 1e30F}, 1.0F,
         {std::numeric_limits<int32_t>::min(), static_cast<int32_t>(INT_MAX_), 0, UINT_MAX_},
         {std::numeric_limits<int32_t>::min(), static_cast<int32_t>(INT_MAX_), 0, UINT_MAX_}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        IntrusivePtr<scene::Camera> camera = newCamera();
        camera->window = newWindow(c.width, c.height);
        camera->viewport = c.viewport;
        pipeline->setShadingScale(c.scale);
        EXPECT_EQ(RenderPipeline::getRenderArea(camera), c.area);
        EXPECT_EQ(pipeline->getScissor(camera), c.scissor);
        const gfx::Viewport vp = pipeline->getViewport(camera);
        EXPECT_EQ(vp, (gfx::Viewport{c.scissor.x, c.scissor.y, c.scissor.width, c.scissor.height, 0.0F, 1.0F}));
    }
}

TEST_F(PipelineFramework, ClearColourTakesRedGreenBlueOnlyWithTheColourBit) {
    IntrusivePtr<scene::Camera> camera = newCamera();
    camera->clearColor = {0.1F, 0.2F, 0.3F, 0.9F};
    camera->clearFlag = static_cast<gfx::ClearFlagBit>(6); // depth and stencil
    EXPECT_EQ(pipeline->getClearcolor(camera), (gfx::Color{0, 0, 0, 0}));
    camera->clearFlag = static_cast<gfx::ClearFlagBit>(7);
    EXPECT_EQ(pipeline->getClearcolor(camera), (gfx::Color{0.1F, 0.2F, 0.3F, 0.0F}));
}

TEST_F(PipelineFramework, RenderSizeOnlyGrows) {
    IntrusivePtr<scene::Camera> big = newCamera();
    IntrusivePtr<scene::Camera> small = newCamera();
    ox::test::FakeRenderWindow bigWindow(journal);
    bigWindow.width = 1024;
    bigWindow.height = 300;
    big->window = &bigWindow;
    small->window = newWindow(640, 480);
    pipeline->ensureEnoughSize({big, small});
    EXPECT_EQ(pipeline->getWidth(), 1024U);
    EXPECT_EQ(pipeline->getHeight(), 480U);
    pipeline->ensureEnoughSize({small});
    EXPECT_EQ(pipeline->getWidth(), 1024U);
    EXPECT_EQ(pipeline->getHeight(), 480U);
}

TEST_F(PipelineFramework, QuadInputAssemblersAreKeptPerNormalisedArea) {
    pipeline->setSize(800, 600);
    gfx::InputAssembler *whole = pipeline->getIAByRenderArea({0, 0, 800, 600});
    ASSERT_NE(whole, nullptr);
    EXPECT_EQ(pipeline->getIAByRenderArea({0, 0, 800, 600}), whole);
    gfx::InputAssembler *right = pipeline->getIAByRenderArea({400, 0, 400, 600});
    EXPECT_NE(right, whole);
    EXPECT_EQ(pipeline->quadCount(), 2U);

    ASSERT_EQ(right->getVertexBuffers().size(), 1U);
    const auto *vb = static_cast<gfx::test::RecordingBuffer *>(right->getVertexBuffers()[0]);
    ASSERT_EQ(vb->lastUpdate().size(), 64U);
    float quad[16];
    std::memcpy(quad, vb->lastUpdate().data(), sizeof(quad));
    // Positions (-1,-1) (1,-1) (-1,1) (1,1); u over 0.5..1, v over 0..1 with y up.
    const float expected[16] = {-1, -1, 0.5F, 0, 1, -1, 1, 0, -1, 1, 0.5F, 1, 1, 1, 1, 1};
    for (int i = 0; i < 16; ++i) EXPECT_FLOAT_EQ(quad[i], expected[i]) << i;

    // Before any size is known the key is not a number: every request would add an assembler.
    pipeline->setSize(0, 0);
    gfx::InputAssembler *unsized = pipeline->getIAByRenderArea({0, 0, 0, 0});
    EXPECT_EQ(pipeline->getIAByRenderArea({0, 0, 0, 0}), unsized);
    EXPECT_EQ(pipeline->getIAByRenderArea({10, 10, 10, 10}), unsized);
    EXPECT_EQ(pipeline->quadCount(), 2U); // (0, 0, 1, 1) was already there
    EXPECT_EQ(unsized, whole);
}

class NamedStage final : public RenderStage {
public:
    NamedStage(std::string name, uint32_t priority, std::vector<std::string> &order) : _order(order) {
        RenderStageInfo info;
        info.name = std::move(name);
        info.priority = priority;
        initialize(info);
    }
    void render(scene::Camera * /*camera*/) override { _order.push_back(getName()); }

private:
    std::vector<std::string> &_order;
};

IntrusivePtr<RenderFlow> flowOf(const std::vector<IntrusivePtr<RenderStage>> &stages) {
    IntrusivePtr<RenderFlow> flow(new RenderFlow());
    RenderFlowInfo info;
    info.stages = stages;
    flow->initialize(info);
    return flow;
}

TEST_F(PipelineFramework, FlowsRunStagesByPriorityAndNamesResolveFlowByFlow) {
    std::vector<std::string> order;
    IntrusivePtr<RenderStage> a(new NamedStage("a", 30, order));
    IntrusivePtr<RenderStage> b(new NamedStage("shared", 10, order));
    IntrusivePtr<RenderStage> c(new NamedStage("c", 20, order));
    IntrusivePtr<RenderStage> d(new NamedStage("shared", 0, order));
    IntrusivePtr<RenderFlow> first = flowOf({a, b, nullptr, c}); // an empty slot from script
    IntrusivePtr<RenderFlow> second = flowOf({d});
    ASSERT_TRUE(pipeline->initialize({0, {first, nullptr, second}}));
    EXPECT_EQ(pipeline->getRenderstageByName("c"), c.get());
    ASSERT_TRUE(pipeline->activate(nullptr));

    IntrusivePtr<scene::Camera> one = newCamera();
    IntrusivePtr<scene::Camera> two = newCamera();
    pipeline->render({one, nullptr, two});
    EXPECT_EQ(order, (std::vector<std::string>{"shared", "c", "a", "shared", "c", "a", "shared", "shared"}));
    EXPECT_EQ(pipeline->getRenderstageByName("shared"), b.get()); // the first flow's, not the second's
    EXPECT_EQ(pipeline->getRenderstageByName("missing"), nullptr);
    EXPECT_EQ(b->getFlow(), first.get());
    EXPECT_EQ(b->getPipeline(), pipeline.get());
}

TEST_F(PipelineFramework, OnlyThePipelineNamedAsInstanceClearsIt) {
    EXPECT_EQ(RenderPipeline::getInstance(), pipeline.get());
    IntrusivePtr<TestPipeline> newer(new TestPipeline());
    EXPECT_EQ(RenderPipeline::getInstance(), newer.get());
    pipeline = nullptr; // the replaced pipeline goes first
    EXPECT_EQ(RenderPipeline::getInstance(), newer.get());
    newer = nullptr;
    EXPECT_EQ(RenderPipeline::getInstance(), nullptr);
}

TEST_F(PipelineFramework, ConstantMacrosFollowTheDevice) {
    device->caps().maxVertexUniformVectors = 4096;
    device->caps().maxFragmentUniformVectors = 1024;
    SkinningJointCapacity::jointUniformCapacity = 256;
    device->setFormatFeatures(gfx::Format::RGBA32F, gfx::FormatFeatureBit::NONE);
    device->setFeature(static_cast<gfx::Feature>(5), false);
    pipeline->generateConstantMacros();
    EXPECT_EQ(pipeline->getConstantMacros(),
              "\n#define OX_DEVICE_SUPPORT_FLOAT_TEXTURE 0\n#define OX_ENABLE_CLUSTERED_LIGHT_CULLING 0"
              "\n#define OX_DEVICE_MAX_VERTEX_UNIFORM_VECTORS 4096\n#define OX_DEVICE_MAX_FRAGMENT_UNIFORM_VECTORS 1024"
              "\n#define OX_DEVICE_CAN_BENEFIT_FROM_INPUT_ATTACHMENT 0\n#define OX_PLATFORM_ANDROID_AND_WEBGL 0"
              "\n#define OX_ENABLE_WEBGL_HIGHP_STRUCT_VALUES 0\n#define OX_JOINT_UNIFORM_CAPACITY 256\n        ");

    // Sampling alone counts as float-texture support; the other switches show as 1.
    device->setFormatFeatures(gfx::Format::RGBA32F, static_cast<gfx::FormatFeatureBit>(2));
    device->setFeature(static_cast<gfx::Feature>(5), true);
    pipeline->setClusterEnabled(true);
    pipeline->generateConstantMacros();
    const std::string &text = pipeline->getConstantMacros();
    EXPECT_NE(text.find("SUPPORT_FLOAT_TEXTURE 1\n"), std::string::npos);
    EXPECT_NE(text.find("CLUSTERED_LIGHT_CULLING 1\n"), std::string::npos);
    EXPECT_NE(text.find("INPUT_ATTACHMENT 1\n"), std::string::npos);
}

TEST_F(PipelineFramework, DestroyDropsTheServicesOnceAndActivateRebuildsThem) {
    ASSERT_TRUE(pipeline->activate(nullptr));
    EXPECT_NE(pipeline->getDescriptorSet(), nullptr);
    EXPECT_NE(pipeline->getDescriptorSetLayout(), nullptr);
    pipeline->destroy();
    EXPECT_EQ(pipeline->getGlobalDSManager(), nullptr);
    EXPECT_EQ(pipeline->getPipelineUBO(), nullptr);
    EXPECT_EQ(pipeline->getPipelineSceneData(), nullptr);
    EXPECT_EQ(pipeline->getDescriptorSet(), nullptr);
    EXPECT_EQ(RenderPipeline::getInstance(), pipeline.get());
    pipeline->destroy(); // the root's shutdown destroys twice
    ASSERT_TRUE(pipeline->activate(nullptr));
    EXPECT_NE(pipeline->getDescriptorSet(), nullptr);
}

TEST_F(PipelineFramework, EveryEighteenHundredthFrameCollectsPoolsUnusedForThatLong) {
    auto &pool = framegraph::Buffer::Allocator::getInstance();
    const gfx::BufferInfo info{gfx::BufferUsageBit::VERTEX, gfx::MemoryUsageBit::DEVICE, 16, 16};
    auto freeBufferAged = [&](uint32_t ticks) {
        gfx::Buffer *buffer = pool.allocate(info);
        pool.recycle(buffer);
        for (uint32_t i = 0; i < ticks; ++i) pool.advanceAge();
    };
    // Frames until the pool shrinks, or 0 when it does not within `limit` frames.
    auto framesUntilCollected = [&](uint32_t limit) {
        const size_t before = pool.objectCount();
        for (uint32_t frame = 1; frame <= limit; ++frame) {
            RenderPipeline::framegraphGC();
            if (pool.objectCount() < before) return frame;
        }
        return 0U;
    };
    freeBufferAged(1800);
    const uint32_t first = framesUntilCollected(1800); // the frame count is shared and already runs
    EXPECT_GT(first, 0U);
    freeBufferAged(1799); // one tick too young at the next collection
    EXPECT_EQ(framesUntilCollected(1800), 0U);
    pool.advanceAge();
    EXPECT_EQ(framesUntilCollected(1800), 1800U);
}

TEST_F(PipelineFramework, TheRenderPassCacheLetsGoWithAReplacedPipeline) {
    // The root only releases a pipeline it replaces: the cached passes must go with it.
    gfx::RenderPass *pass = device->createRenderPass(gfx::RenderPassInfo{});
    const uint32_t id = pass->getObjectID();
    pipeline->getRenderPasses().emplace(7, pass);
    EXPECT_TRUE(gfx::GFXObject::isLive(pass, gfx::ObjectType::RENDER_PASS, id));
    pipeline = nullptr;
    EXPECT_FALSE(gfx::GFXObject::isLive(pass, gfx::ObjectType::RENDER_PASS, id));
}

TEST_F(PipelineFramework, OcclusionNeedsBoundsOutsideTheCameraAndAZeroResult) {
    IntrusivePtr<scene::Model> model = boxModel({0, 0, -10}, 2.0F);
    IntrusivePtr<scene::SubModel> subModel(new scene::SubModel());
    subModel->setOwner(model);
    gfx::QueryPool *pool = device->getQueryPool();
    pipeline->setQueryPool(pool);
    IntrusivePtr<scene::Camera> outside = newCamera();
    IntrusivePtr<scene::Camera> inside = newCamera({0, 0, -9});

    EXPECT_FALSE(pipeline->isOccluded(outside, subModel)); // no result yet
    device->setQueryResult(subModel->getId(), 0);
    device->getQueryPoolResults(pool);
    EXPECT_TRUE(pipeline->isOccluded(outside, subModel));
    EXPECT_FALSE(pipeline->isOccluded(inside, subModel));
    device->setQueryResult(subModel->getId(), 12);
    device->getQueryPoolResults(pool);
    EXPECT_FALSE(pipeline->isOccluded(outside, subModel));
    model->worldBounds = nullptr;
    device->setQueryResult(subModel->getId(), 0);
    device->getQueryPoolResults(pool);
    EXPECT_FALSE(pipeline->isOccluded(outside, subModel));
}

} // namespace
} // namespace ox::pipeline::test
