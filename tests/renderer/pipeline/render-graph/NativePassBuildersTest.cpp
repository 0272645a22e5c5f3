// Raster and compute pass builders: what a small scripted pass leaves in the render graph.

#include "BuilderFixture.h"
#include "math/Mat4.h"

namespace ox::render {
namespace {

using test::BuilderFixture;
using PassBuilders = BuilderFixture;

// Samplers are stored, never used, by the builders: any distinct address stands for one.
gfx::Sampler *fakeSampler() {
    static int object = 0;
    return reinterpret_cast<gfx::Sampler *>(&object);
}

TEST_F(PassBuilders, PassAttachmentsKeepTheirFirstDeclarationAndCountSlots) {
    auto pass = own(addRenderPass(site(), 640, 480, "Forward"));
    EXPECT_EQ(layoutOf(pass), forward);
    pass->addRenderTarget("A", gfx::LoadOp::CLEAR, gfx::StoreOp::STORE, {1, 0, 0, 1});
    pass->addRenderTarget("A", gfx::LoadOp::DISCARD, gfx::StoreOp::DISCARD, {0, 1, 0, 1});
    pass->addDepthStencil("DS", gfx::LoadOp::LOAD, gfx::StoreOp::STORE, 0.5F, 7, CLEAR_DEPTH_STENCIL);

    const auto &views = payload(RasterPassTag{}, node(pass)).rasterViews;
    ASSERT_EQ(views.size(), 2U);
    const RasterView &a = views.find(std::string_view("A"))->second;
    EXPECT_EQ(a.loadOp, gfx::LoadOp::CLEAR);
    EXPECT_EQ(a.clearColor.x, 1.F);
    EXPECT_EQ(a.slotID, 0U);
    EXPECT_EQ(a.accessType, AccessType::WRITE);
    const RasterView &ds = views.find(std::string_view("DS"))->second;
    EXPECT_EQ(ds.slotID, 1U);
    EXPECT_EQ(ds.attachmentType, AttachmentType::DEPTH_STENCIL);
    EXPECT_EQ(ds.clearColor.x, 0.5F);
    EXPECT_EQ(ds.clearColor.y, 7.F);
    EXPECT_EQ(ds.clearFlags, CLEAR_DEPTH_STENCIL);
}

TEST_F(PassBuilders, SubpassRepeatsOnlyRenameAndThePassKeepsTheFirstView) {
    auto pass = own(addRenderPass(site(), 64, 64, "Forward"));
    auto first = own(pass->addRenderSubpass("opaque"));
    auto second = own(pass->addRenderSubpass(""));
    first->addRenderTarget("A", AccessType::READ, "S", gfx::LoadOp::CLEAR);
    first->addRenderTarget("A", AccessType::WRITE, "T", gfx::LoadOp::DISCARD);
    first->addRenderTarget("A", AccessType::WRITE, "_");
    first->addRenderTarget("A", AccessType::WRITE, "");
    second->addRenderTarget("A", AccessType::WRITE, "U");

    EXPECT_EQ(layoutOf(first), opaque);
    EXPECT_EQ(layoutOf(second), forward); // an unnamed subpass takes its pass's layout
    const RasterPass &p = payload(RasterPassTag{}, node(pass));
    const auto &sub = payload(RasterSubpassTag{}, node(first));
    const auto &record = p.subpassGraph.subpasses[sub.subpassID];
    for (const auto *views : {&sub.rasterViews, &record.rasterViews}) {
        const RasterView &v = views->find(std::string_view("A"))->second;
        EXPECT_EQ(view(v.slotName), "T");
        EXPECT_EQ(v.accessType, AccessType::READ);
        EXPECT_EQ(v.loadOp, gfx::LoadOp::CLEAR);
    }
    EXPECT_EQ(view(p.rasterViews.find(std::string_view("A"))->second.slotName), "S");
    EXPECT_EQ(p.subpassGraph.subpasses.size(), 2U);
    EXPECT_EQ((std::vector<uint32_t>{node(pass), node(first), node(second)}), sorted());
    // The subpass viewport covers the pass.
    EXPECT_EQ(sub.viewport.width, 64U);
}

TEST_F(PassBuilders, TexturesAppendViewsAndRegisterSamplersOnlyForKnownSlots) {
    auto pass = own(addRenderPass(site(), 8, 8, "Forward"));
    pass->addTexture("T", "ox_tex", fakeSampler());
    pass->addTexture("T", "ox_tex", fakeSampler());
    pass->addTexture("U", "unknown_slot", fakeSampler(), 1);
    const auto &views = payload(RasterPassTag{}, node(pass)).computeViews;
    ASSERT_EQ(views.find(std::string_view("T"))->second.size(), 2U);
    EXPECT_EQ(views.find(std::string_view("U"))->second.front().plane, 1U);
    const auto &samplers = graph.data[node(pass)].samplers;
    ASSERT_EQ(samplers.size(), 1U);
    EXPECT_EQ(samplers.begin()->first, descriptorID("ox_tex"));

    pass->setCustomShaderStages("T", gfx::ShaderStageFlagBit::COMPUTE);
    for (const auto &v : views.find(std::string_view("T"))->second) {
        EXPECT_EQ(v.shaderStageFlags, gfx::ShaderStageFlagBit::COMPUTE);
    }
    pass->addMaterialTexture("M", gfx::ShaderStageFlagBit::VERTEX);
    pass->addMaterialTexture("M");
    EXPECT_EQ(payload(RasterPassTag{}, node(pass)).textures.find(std::string_view("M"))->second,
              gfx::ShaderStageFlagBit::VERTEX);
}

TEST_F(PassBuilders, QueuesFindTheirPhaseUnderThePassOrTheNamedStage) {
    struct Case {
        const char *phase;
        const char *passName;
        uint32_t BuilderFixture::*expectedPhase; // null: none
        uint32_t BuilderFixture::*expectedPassLayout;
    };
    // The pass is laid out by "Forward"; a named stage overrides it, an unknown one leaves the top level.
    const Case cases[] = {
        {"default", "", &BuilderFixture::forwardDefault, nullptr},
        {"opaque", "", &BuilderFixture::opaque, nullptr},
        {"default", "default", &BuilderFixture::defaultPhase, &BuilderFixture::defaultStage},
        {"default", "NoSuchStage", &BuilderFixture::defaultStage, nullptr}, // top level: the stage
        {"nope", "", nullptr, nullptr},
    };
    auto pass = own(addRenderPass(site(), 8, 8, "Forward"));
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.phase) + "/" + c.passName);
        auto queue = own(pass->addQueue(static_cast<QueueHint>(2), c.phase, c.passName));
        const RenderQueue &q = payload(QueueTag{}, node(queue));
        EXPECT_EQ(q.phaseID, c.expectedPhase ? this->*c.expectedPhase : NULL_VERTEX);
        EXPECT_EQ(q.passLayoutID, c.expectedPassLayout ? this->*c.expectedPassLayout : NULL_VERTEX);
        EXPECT_EQ(layoutOf(queue), q.phaseID);
        EXPECT_EQ(nameOf(node(queue)), c.phase);
        EXPECT_EQ(parent(node(queue), graph), node(pass));
        EXPECT_EQ(static_cast<int>(q.hint), 2);
    }
}

TEST_F(PassBuilders, MultisamplePassSetsValuesOnThePassAndEverythingElseOnItsSubpass) {
    auto ms = own(addMultisampleRenderPass(site(), 32, 16, 4, 0, "Forward"));
    const uint32_t subpassID = dynamic_cast<const NativeMultisampleRenderPassBuilder &>(*ms).subpassID;
    ASSERT_EQ(sorted().size(), 2U);
    EXPECT_EQ(sorted()[1], subpassID);
    EXPECT_EQ(nameOf(subpassID), "");
    EXPECT_EQ(payload(RasterPassTag{}, node(ms)).count, 4U);
    EXPECT_EQ(payload(RasterSubpassTag{}, subpassID).count, 4U);

    ms->setMat4("ox_matProj", Mat4());
    ms->addTexture("T", "ox_tex", fakeSampler());
    ms->addRenderTarget("C");
    ms->resolveRenderTarget("C", "R");
    ms->resolveDepthStencil("D", "E", gfx::ResolveMode::NONE, gfx::ResolveMode::NONE);
    EXPECT_EQ(graph.data[node(ms)].constants.size(), 1U);
    EXPECT_TRUE(graph.data[node(ms)].samplers.empty());
    EXPECT_EQ(graph.data[subpassID].samplers.size(), 1U);

    const auto &sub = payload(RasterSubpassTag{}, subpassID);
    const auto &record = payload(RasterPassTag{}, node(ms)).subpassGraph.subpasses[0];
    for (const auto *pairs : {&sub.resolvePairs, &record.resolvePairs}) {
        ASSERT_EQ(pairs->size(), 2U);
        EXPECT_EQ((*pairs)[0].resolveFlags, ResolveFlags::COLOR);
        EXPECT_EQ((*pairs)[0].mode, gfx::ResolveMode::AVERAGE);
        EXPECT_EQ((*pairs)[0].mode1, gfx::ResolveMode::NONE);
        EXPECT_EQ((*pairs)[1].resolveFlags, ResolveFlags::NONE);
    }
    EXPECT_TRUE(payload(RasterPassTag{}, node(ms)).rasterViews.count(std::string_view("C")));

    auto queue = own(ms->addQueue());
    EXPECT_EQ(parent(node(queue), graph), subpassID);
    EXPECT_EQ(layoutOf(queue), forwardDefault);
}

TEST_F(PassBuilders, ComputeSubpassesCountAfterRasterSubpassesAndReadTargets) {
    auto pass = own(addRenderPass(site(), 8, 8, "Forward"));
    pass->addRenderTarget("A", gfx::LoadOp::CLEAR);
    auto raster = own(pass->addRenderSubpass("opaque"));
    auto c1 = own(pass->addComputeSubpass("opaque"));
    auto c2 = own(pass->addComputeSubpass());
    EXPECT_EQ(payload(ComputeSubpassTag{}, node(c1)).subpassID, 1U);
    EXPECT_EQ(payload(ComputeSubpassTag{}, node(c2)).subpassID, 2U);
    EXPECT_EQ(layoutOf(c1), opaque);
    EXPECT_EQ(layoutOf(c2), NULL_VERTEX); // an unnamed compute subpass names no layout
    EXPECT_EQ((std::vector<uint32_t>{node(pass), node(raster), node(c1), node(c2)}), sorted());

    c1->addRenderTarget("A", "in");
    const RasterView &mine = payload(ComputeSubpassTag{}, node(c1)).rasterViews.find(std::string_view("A"))->second;
    EXPECT_EQ(mine.accessType, AccessType::READ);
    EXPECT_EQ(mine.loadOp, gfx::LoadOp::LOAD);
    EXPECT_EQ(mine.clearFlags, gfx::ClearFlagBit::NONE);
    const RasterView &passView =
        payload(RasterPassTag{}, node(pass)).rasterViews.find(std::string_view("A"))->second;
    EXPECT_EQ(passView.accessType, AccessType::WRITE);

    auto subQueue = own(c1->addQueue());
    EXPECT_EQ(static_cast<int>(payload(QueueTag{}, node(subQueue)).hint), 1);
}

TEST_F(PassBuilders, ComputePassesKeepViewsMaterialTexturesAndQueues) {
    auto pass = own(addComputePass(site(), "Forward"));
    pass->addStorageBuffer("B", AccessType::READ_WRITE, "b0");
    pass->addStorageImage("B", AccessType::WRITE, "b1");
    pass->setCustomShaderStages("B", gfx::ShaderStageFlagBit::FRAGMENT);
    pass->addMaterialTexture("M");
    pass->addMaterialTexture("M", gfx::ShaderStageFlagBit::VERTEX);
    const ComputePass &p = payload(ComputePassTag{}, node(pass));
    const auto &views = p.computeViews.find(std::string_view("B"))->second;
    ASSERT_EQ(views.size(), 2U);
    for (const auto &v : views) EXPECT_EQ(v.shaderStageFlags, gfx::ShaderStageFlagBit::FRAGMENT);
    EXPECT_EQ(p.textures.find(std::string_view("M"))->second, gfx::ShaderStageFlagBit::COMPUTE);

    auto queue = own(pass->addQueue());
    EXPECT_EQ(nameOf(node(queue)), "default");
    EXPECT_EQ(payload(QueueTag{}, node(queue)).phaseID, forwardDefault);
    EXPECT_EQ(static_cast<int>(payload(QueueTag{}, node(queue)).hint), 0);
}

TEST_F(PassBuilders, TransferPassesCopyOrMoveTheirPairs) {
    addResolvePass(graph, {});
    std::vector<UploadPair> uploads;
    uploads.emplace_back(std::vector<uint8_t>{1, 2, 3}, "T", 1, 1, 0, 0, 0, alloc);
    addUploadPass(graph, uploads);
    addMovePass(graph, {MovePair("a", "b", 1, 1, 0, 0, 0, alloc)});

    EXPECT_TRUE(uploads.empty());
    ASSERT_EQ(sorted().size(), 3U);
    EXPECT_EQ(nameOf(0), "Resolve");
    EXPECT_TRUE(payload(ResolvePassTag{}, 0).resolvePairs.empty());
    EXPECT_EQ(nameOf(1), "Upload");
    const CopyPass &upload = payload(CopyPassTag{}, 1);
    ASSERT_EQ(upload.uploadPairs.size(), 1U);
    EXPECT_EQ(upload.uploadPairs[0].source.size(), 3U);
    EXPECT_TRUE(upload.copyPairs.empty());
    EXPECT_EQ(view(payload(MovePassTag{}, 2).movePairs[0].target), "b");
}

} // namespace
} // namespace ox::render
