#include <functional>

#include "2d/Batcher2d.h"
#include "2d/RenderDrawInfo.h"
#include "2d/RenderEntity.h"
#include "2d/Services2d.h"
#include "2d/UIMeshBuffer.h"
#include "TwoDFixture.h"
#include "core/assets/BuiltinResMgr.h"
#include "core/assets/RenderingSubMesh.h"
#include "core/scene-graph/Scene.h"
#include "scene/DrawBatch2D.h"
#include "scene/RenderScene.h"
#include "scene/Model.h"
#include "scene/SceneServices.h"
#include "scene/SubModel.h"
#include "support/CaptureStdout.h"

namespace ox::twod::test {
namespace {

constexpr uint32_t QUAD_VERTICES = 4;
constexpr uint32_t QUAD_INDICES = 6;
constexpr uint32_t STRIDE = 9;

class Batcher2dTest : public TwoDFixture {
public: // the case tables build through the fixture
    void SetUp() override {
        TwoDFixture::SetUp();
        scene::installSceneServices();
        resources = std::make_unique<BuiltinResMgr>();
        resources->addAsset("default-clear-stencil", clearMaterial = material());
        mat = material();
        batcher = std::make_unique<Batcher2d>(root.get());
        mb = new UIMeshBuffer();
        mb->initialize(std::vector<gfx::Attribute>(Batcher2d::defaultAttributes()), true);
        mb->setVData(scriptBytes(std::vector<float>(STRIDE * 4 * 64, 0.0F)));
        mb->setIData(scriptBytes(std::vector<uint16_t>(6 * 64, 0)));
        mb->setByteOffset(STRIDE * 4 * 64 * 4);
        batcher->syncMeshBuffersToNative(0, {mb.get()});
        top = new Scene();
        top->sharedBlock().stateBits |= Node::ACTIVE_IN_HIERARCHY_BIT;
        batcher->syncRootNodesToNative({top.get()});
        StencilManager::getInstance()->setMaskStackSize(0);
        StencilManager::getInstance()->setStencilStage(StencilStage::DISABLED);
        Batcher2d::setSorting2DCount(0);
    }
    void TearDown() override {
        Batcher2d::setSorting2DCount(0);
        batcher.reset();
        // A node and its entity hold each other until the node is destroyed (as script does it);
        // the tests' nodes are simply dropped, so their entities let go of them first.
        for (const IntrusivePtr<RenderEntity> &entity : entities) entity->setNode(nullptr);
        entities.clear();
        top = nullptr;
        mb = nullptr;
        mat = clearMaterial = nullptr;
        resources.reset();
        TwoDFixture::TearDown();
    }

    // A node under parent with an enabled dynamic entity drawing one quad with the hash.
    Node *quad(Node *parent, uint32_t hash, uint8_t maskMode = 0, uint32_t layer = 1) {
        Node *node = child(parent, layer);
        IntrusivePtr<RenderEntity> entity = newEntity();
        entity->block().maskMode = maskMode;
        entity->setNode(node);
        entity->addDynamicRenderDrawInfo(component(hash, quadsMade++));
        return node;
    }
    IntrusivePtr<RenderEntity> newEntity() {
        IntrusivePtr<RenderEntity> entity(new RenderEntity(RenderEntityType::DYNAMIC));
        entity->setEnabled(true);
        entities.push_back(entity);
        return entity;
    }
    Node *child(Node *parent, uint32_t layer = 1) {
        IntrusivePtr<Node> node(new Node());
        node->sharedBlock().stateBits |= Node::ACTIVE_IN_HIERARCHY_BIT;
        node->sharedBlock().layer = layer;
        parent->addChild(node);
        return node;
    }
    IntrusivePtr<RenderDrawInfo> component(uint32_t hash, uint32_t slot) {
        IntrusivePtr<RenderDrawInfo> drawInfo(new RenderDrawInfo());
        drawInfo->setStride(STRIDE);
        drawInfo->setVbCount(QUAD_VERTICES);
        drawInfo->setIbCount(QUAD_INDICES);
        drawInfo->setDataHash(hash);
        drawInfo->setMaterial(mat);
        drawInfo->setMeshBuffer(mb);
        drawInfo->setVbBuffer(scriptBytes(std::vector<float>(STRIDE * QUAD_VERTICES, 0.0F)));
        drawInfo->setRender2dBufferToNative(scriptBytes(std::vector<float>(STRIDE * QUAD_VERTICES, 1.0F)));
        const auto base = static_cast<uint16_t>(slot * QUAD_VERTICES);
        drawInfo->setIbBuffer(scriptBytes<uint16_t>({base, uint16_t(base + 1), uint16_t(base + 2), uint16_t(base + 1),
                                                      uint16_t(base + 2), uint16_t(base + 3)}));
        return drawInfo;
    }
    static RenderEntity *entityOf(Node *node) { return static_cast<RenderEntity *>(node->getUserData()); }
    static RenderDrawInfo *drawInfoOf(Node *node) { return entityOf(node)->getDynamicRenderDrawInfo(0); }

    std::vector<uint32_t> indexCounts() const {
        std::vector<uint32_t> counts;
        for (const auto *batch : batcher->getBatches()) counts.push_back(batch->getDrawInfo().indexCount);
        return counts;
    }
    std::vector<uint32_t> layers() const {
        std::vector<uint32_t> out;
        for (const auto *batch : batcher->getBatches()) out.push_back(batch->getVisFlags());
        return out;
    }
    void frame() {
        batcher->reset();
        batcher->update();
    }

    std::unique_ptr<BuiltinResMgr> resources;
    IntrusivePtr<Material> clearMaterial;
    IntrusivePtr<Material> mat;
    std::unique_ptr<Batcher2d> batcher;
    IntrusivePtr<UIMeshBuffer> mb;
    IntrusivePtr<Scene> top;
    uint32_t quadsMade{0};
    std::vector<IntrusivePtr<RenderEntity>> entities; // every entity the test made, let go at the end
};

TEST_F(Batcher2dTest, WalkMergesRunsAndSkipsWhatIsInvisible) {
    struct Case {
        const char *name;
        std::function<void(Batcher2dTest &)> build;
        std::vector<uint32_t> counts;
    };
    const Case cases[] = {
        {"same hash and material merge", [](Batcher2dTest &t) { t.quad(t.top, 7), t.quad(t.top, 7); }, {12}},
        {"hash 0 never merges", [](Batcher2dTest &t) { t.quad(t.top, 0), t.quad(t.top, 0); }, {6, 6}},
        {"another hash starts a batch", [](Batcher2dTest &t) { t.quad(t.top, 7), t.quad(t.top, 8); }, {6, 6}},
        {"alpha 0 hides the entity and its subtree",
         [](Batcher2dTest &t) {
             Node *hidden = t.quad(t.top, 7);
             entityOf(hidden)->block().colorA = 0;
             t.quad(hidden, 7);
             t.quad(t.top, 9);
         },
         {6}},
        {"a node without entity at opacity 0 walks children, which draw nothing",
         [](Batcher2dTest &t) {
             Node *faded = t.child(t.top);
             faded->sharedBlock().localOpacity = 0.0F;
             t.quad(faded, 7);
         },
         {}},
        {"an inactive node is skipped",
         [](Batcher2dTest &t) {
             t.quad(t.top, 7)->sharedBlock().stateBits &= static_cast<uint8_t>(~Node::ACTIVE_IN_HIERARCHY_BIT);
         },
         {}},
    };
    for (const Case &c : cases) {
        top->removeAllChildren();
        c.build(*this);
        frame();
        EXPECT_EQ(indexCounts(), c.counts) << c.name;
        auto *renderScene = static_cast<scene::RenderScene *>(top->getRenderScene());
        ASSERT_NE(renderScene, nullptr);
        EXPECT_EQ(renderScene->getBatches().size(), c.counts.size()) << c.name;
        renderScene->removeBatches();
        batcher->uploadBuffers();
    }
}

TEST_F(Batcher2dTest, ComponentsCopyTransformedPositionsColourAndIndices) {
    Node *node = quad(top, 7);
    node->setPosition(Vec3(10, 20, 0));
    node->sharedBlock().localOpacity = 0.5F;
    entityOf(node)->block().colorR = 51;
    entityOf(node)->block().colorA = 51;
    frame();
    const SharedBytes &vb = drawInfoOf(node)->getVbBuffer();
    EXPECT_EQ(vb.get<float>(0), 11.0F);
    EXPECT_EQ(vb.get<float>(1), 21.0F);
    EXPECT_FLOAT_EQ(vb.get<float>(5), 0.2F);
    EXPECT_FLOAT_EQ(vb.get<float>(8), 0.1F) << "opacity: local 0.5 times alpha 0.2";
    EXPECT_FLOAT_EQ(node->sharedBlock().finalOpacity, 0.1F);
    EXPECT_FALSE(drawInfoOf(node)->getVertDirty());
    EXPECT_EQ(node->sharedBlock().stateBits & Node::COLOR_DIRTY_BIT, 0) << "the walk clears the opacity-changed bit";
    EXPECT_FALSE(entityOf(node)->getColorDirty());
    EXPECT_EQ(mb->getIndexOffset(), 6U);
    EXPECT_EQ(mb->getIData().get<uint16_t>(5), 3);
    batcher->uploadBuffers();
    EXPECT_EQ(mb->getIndexOffset(), 0U);
}

TEST_F(Batcher2dTest, HostileCountsAndOffsetsSkipTheDrawInfoWithOneLinePerFrame) {
    struct Case {
        const char *name;
        std::function<void(Batcher2dTest &, RenderDrawInfo &)> spoil;
        size_t batches; // of the spoilt quad and a sound one after it
        bool logged;
    };
    const Case cases[] = {
        {"index count past its index list", [](Batcher2dTest &, RenderDrawInfo &d) { d.setIbCount(1000); }, 1, true},
        {"index count wrapping 32 bits", [](Batcher2dTest &, RenderDrawInfo &d) { d.setIbCount(0xFFFFFFFFU); }, 1, true},
        {"index offset at the end of the mesh buffer's indices",
         [](Batcher2dTest &t, RenderDrawInfo &) { t.mb->setIndexOffset(6 * 64 - 2); }, 0, true},
        {"an index naming a vertex not in the mesh buffer",
         [](Batcher2dTest &t, RenderDrawInfo &d) { d.setIbBuffer(t.scriptBytes<uint16_t>({0, 1, 2, 1, 2, 256})); }, 1,
         true},
        {"vertex count past the local positions", [](Batcher2dTest &, RenderDrawInfo &d) { d.setVbCount(5); }, 1, true},
        {"stride below a position", [](Batcher2dTest &, RenderDrawInfo &d) { d.setStride(2); }, 1, true},
        {"stride 3 skips the colour fill but draws", [](Batcher2dTest &, RenderDrawInfo &d) { d.setStride(3); }, 2,
         false},
        {"no mesh buffer", [](Batcher2dTest &, RenderDrawInfo &d) { d.setMeshBuffer(nullptr); }, 1, true},
    };
    for (const Case &c : cases) {
        top->removeAllChildren();
        mb->reset();
        Node *node = quad(top, 7);
        quad(top, 8);
        c.spoil(*this, *drawInfoOf(node));
        const auto lines = se::test::logLines([&] { frame(); });
        EXPECT_EQ(batcher->getBatches().size(), c.batches) << c.name;
        size_t skipped = 0;
        for (const auto &line : lines) skipped += line.find("skipped a draw info") != std::string::npos ? 1 : 0;
        EXPECT_EQ(skipped, c.logged ? 1U : 0U) << c.name;
        // Four vertices of stride 3 fill floats 0-11; a colour fill would have put red at float 14.
        EXPECT_EQ(drawInfoOf(node)->getVbBuffer().get<float>(14), 0.0F) << c.name;
        batcher->uploadBuffers();
    }
    // An index at the end of what the mesh buffer's byte offset says was written.
    top->removeAllChildren();
    quad(top, 7);
    mb->setByteOffset(36 * 3);
    se::test::logLines([&] { frame(); });
    EXPECT_TRUE(batcher->getBatches().empty()) << "index 3 names a fourth vertex of three written";
}

// What each batch's first pass does to the stencil, by the depth whose bit it works on: OFF (no
// test), ZERO or SET the level's bit, or TEST all open levels.
std::string stencilOf(const scene::DrawBatch2D &batch) {
    const gfx::DepthStencilState &s = *batch.getPasses().front()->getDepthStencilState();
    const char *names[] = {"OFF", "ZERO", "SET", "TEST"};
    for (int32_t depth = 0; depth < 4; ++depth) {
        for (uint8_t stage = 0; stage < 4; ++stage) {
            StencilManager manager;
            manager.setMaskStackSize(depth);
            const gfx::DepthStencilState &e = *manager.getDepthStencilState(static_cast<StencilStage>(stage));
            if (e.stencilTestFront == s.stencilTestFront && e.stencilFuncFront == s.stencilFuncFront &&
                e.stencilFailOpFront == s.stencilFailOpFront && e.stencilReadMaskFront == s.stencilReadMaskFront &&
                e.stencilWriteMaskFront == s.stencilWriteMaskFront && e.stencilRefFront == s.stencilRefFront &&
                (stage != 0 || depth == 0)) {
                return std::string(names[stage]) + "@" + std::to_string(stage == 0 ? 0 : depth);
            }
        }
    }
    return "?";
}

TEST_F(Batcher2dTest, NestedAndInvertedMasksClearEnterAndTestTheirLevels) {
    Node *outer = quad(top, 0, 1);
    quad(outer, 0);
    Node *inner = quad(outer, 0, 2);
    quad(inner, 0);
    quad(top, 0);
    // The inverted level is cleared by setting its bit and entered by zeroing it where the mask draws.
    const std::vector<std::string> expected{"ZERO@1", "SET@1", "TEST@1", "SET@2", "ZERO@2", "TEST@2", "OFF@0"};
    for (int frameNo = 0; frameNo < 2; ++frameNo) {
        frame();
        std::vector<std::string> stages;
        for (const auto *batch : batcher->getBatches()) stages.push_back(stencilOf(*batch));
        EXPECT_EQ(stages, expected) << "frame " << frameNo;
        EXPECT_EQ(StencilManager::getInstance()->getMaskStackSize(), 0);
        EXPECT_EQ(StencilManager::getInstance()->getStencilStage(), StencilStage::DISABLED);
        batcher->uploadBuffers();
    }
}

// Batches draw with passes the batcher keeps per material pass and stencil stage: a frame like
// the last copies nothing, and every change of the material's pass or of the stencil state a
// batch draws with reaches the pass it is drawn with.
TEST_F(Batcher2dTest, KeepsEachPassUntilItsSourceOrStencilStateChanges) {
    Node *mask = quad(top, 7, 1);
    quad(mask, 8);
    quad(top, 9);
    quad(top, 10);
    const scene::BatchPassCache &cache = batcher->getPassCache();
    // What the last frame's batches drew with, and the copies made before it.
    const auto passes = [&] {
        std::vector<const scene::Pass *> out;
        for (const auto *batch : batcher->getBatches()) out.push_back(batch->getPasses().front());
        return out;
    };
    frame();
    const std::vector<const scene::Pass *> first = passes();
    ASSERT_EQ(first.size(), 5U) << "the mask's clear, the mask, its content and two quads";
    EXPECT_EQ(first[3], first[4]) << "the unmasked quads share one pass";
    EXPECT_NE(first[2], first[3]) << "the masked quad has its own";
    EXPECT_EQ(stencilOf(*batcher->getBatches()[2]), "TEST@1");
    EXPECT_EQ(stencilOf(*batcher->getBatches()[3]), "OFF@0");
    const uint64_t copies = cache.copies();
    scene::Pass *source = mat->getPasses()->front();
    for (int again = 0; again < 2; ++again) {
        source->setRootBufferDirty(true);
        frame();
        EXPECT_EQ(passes(), first);
        EXPECT_EQ(cache.copies(), copies) << "nothing changed: nothing copied again";
        EXPECT_FALSE(source->isRootBufferDirty()) << "the material's uniforms still go up every frame";
    }

    gfx::BlendState blending;
    blending.targets[0].blend = 1;
    struct Change {
        const char *name;
        std::function<void()> make;
        std::function<bool(const scene::Pass &)> seen;
    };
    const Change changes[] = {
        {"priority", [&] { source->setPriority(77); }, [](const scene::Pass &p) { return p.getPriority() == 77; }},
        {"blend state",
         [&] {
             source->setState(blending, *source->getDepthStencilState(), *source->getRasterizerState(),
                              source->getDescriptorSet());
         },
         [](const scene::Pass &p) { return p.isBlend(); }},
        {"defines", [&] { source->getDefines()["KEPT_PASS_PROBE"] = true; },
         [](const scene::Pass &p) { return p.getDefines().count("KEPT_PASS_PROBE") == 1; }},
        {"hash", [&] { source->updatePassHash(); }, [](const scene::Pass &) { return true; }},
    };
    for (const Change &c : changes) {
        const uint64_t before = cache.copies();
        c.make();
        frame();
        EXPECT_GT(cache.copies(), before) << c.name;
        for (const scene::Pass *pass : passes()) {
            if (pass->getDepthStencilState()->stencilTestFront != 0 && pass != passes()[2]) continue; // the clear
            EXPECT_TRUE(c.seen(*pass)) << c.name;
            const uint32_t stage = pass == passes()[2] ? static_cast<uint32_t>(StencilStage::ENABLED) << 8U | 1U : 0U;
            EXPECT_EQ(pass->getHash() ^ source->getHash(), stage) << c.name;
        }
    }

    // The mask gone, its content draws unmasked with the other quads' pass; the stage's pass goes.
    entityOf(mask)->block().maskMode = 0;
    frame();
    const std::vector<const scene::Pass *> unmasked = passes();
    ASSERT_EQ(unmasked.size(), 4U);
    for (const scene::Pass *pass : unmasked) EXPECT_EQ(pass, unmasked.front());
    EXPECT_EQ(stencilOf(*batcher->getBatches().front()), "OFF@0");
    frame();
    EXPECT_EQ(cache.size(), 1U) << "the passes no batch asks for any more are let go of";
}

TEST_F(Batcher2dTest, MaskEntityClosesEveryLevelItOpened) {
    Node *mask = quad(top, 0, 1);
    entityOf(mask)->addDynamicRenderDrawInfo(component(0, 40));
    Node *outer = quad(top, 0, 1);
    Node *content = quad(outer, 0);
    (void)content;
    frame();
    EXPECT_EQ(StencilManager::getInstance()->getMaskStackSize(), 0) << "two levels opened, two closed";
    frame();
    EXPECT_EQ(StencilManager::getInstance()->getMaskStackSize(), 0);
    EXPECT_EQ(stencilOf(*batcher->getBatches().back()), "TEST@1") << "the next mask starts at level 1 again";
}

TEST_F(Batcher2dTest, SortingHandlesEntitiesByUnsignedPriorityKeepingWalkOrder) {
    struct Case {
        std::vector<uint32_t> priorities;
        std::vector<uint32_t> layers;
    };
    const Case cases[] = {
        {{5, 1, 1}, {2, 3, 1}},
        {{0x80000000U, 7}, {2, 1}},
    };
    Batcher2d::setSorting2DCount(1);
    for (const Case &c : cases) {
        top->removeAllChildren();
        for (uint32_t i = 0; i < c.priorities.size(); ++i) entityOf(quad(top, 0, 0, i + 1))->block().priority = c.priorities[i];
        frame();
        EXPECT_EQ(layers(), c.layers) << c.priorities.size();
        batcher->uploadBuffers();
    }
}

TEST_F(Batcher2dTest, SubNodeOnTheWalkPathIsNotWalkedAgain) {
    Node *node = quad(top, 0);
    IntrusivePtr<RenderDrawInfo> loop(new RenderDrawInfo());
    loop->setDrawInfoType(3);
    loop->setSubNode(top);
    entityOf(node)->addDynamicRenderDrawInfo(loop);
    IntrusivePtr<RenderDrawInfo> self(new RenderDrawInfo());
    self->setDrawInfoType(3);
    self->setSubNode(node);
    entityOf(node)->addDynamicRenderDrawInfo(self);
    Node *aside = quad(child(top), 0);
    aside->getParent()->sharedBlock().stateBits &= static_cast<uint8_t>(~Node::ACTIVE_IN_HIERARCHY_BIT);
    IntrusivePtr<RenderDrawInfo> reach(new RenderDrawInfo());
    reach->setDrawInfoType(3);
    reach->setSubNode(aside);
    entityOf(node)->addDynamicRenderDrawInfo(reach);
    frame();
    EXPECT_EQ(indexCounts(), (std::vector<uint32_t>{6, 6})) << "the quad, then the node reached only through the sub-node";
}

TEST_F(Batcher2dTest, MiddlewareRunsMergeWhenContiguousAndNeverWithLocalData) {
    struct Case {
        const char *name;
        uint32_t secondOffset;
        bool useLocal;
        std::vector<uint32_t> counts;
    };
    const Case cases[] = {
        {"contiguous ranges merge", 6, false, {12}},
        {"a gap splits", 7, false, {6, 6}},
        {"use-local never merges", 6, true, {6, 6}},
    };
    for (const Case &c : cases) {
        top->removeAllChildren();
        mb->reset();
        Node *node = child(top);
        IntrusivePtr<RenderEntity> entity = newEntity();
        entity->setUseLocal(c.useLocal);
        entity->setNode(node);
        for (uint32_t offset : {0U, c.secondOffset}) {
            IntrusivePtr<RenderDrawInfo> drawInfo(new RenderDrawInfo());
            drawInfo->setDrawInfoType(2);
            drawInfo->setMaterial(mat);
            drawInfo->setMeshBuffer(mb);
            drawInfo->setIndexOffset(offset);
            drawInfo->setIbCount(6);
            entity->addDynamicRenderDrawInfo(drawInfo);
        }
        frame();
        EXPECT_EQ(indexCounts(), c.counts) << c.name;
        EXPECT_EQ(mb->getIndexOffset(), c.secondOffset + 6) << c.name;
        batcher->uploadBuffers();
    }
}

TEST_F(Batcher2dTest, ModelDrawInfoClosesTheRunAndDrawsEverySubModel) {
    quad(top, 7);
    Node *holder = child(top, 4);
    IntrusivePtr<RenderEntity> entity = newEntity();
    entity->setNode(holder);
    IntrusivePtr<scene::Model> model(new scene::Model());
    IntrusivePtr<gfx::Buffer> vb(device->createBuffer({gfx::BufferUsageBit::VERTEX, gfx::MemoryUsageBit::DEVICE, 48, 12}));
    IntrusivePtr<RenderingSubMesh> mesh(new RenderingSubMesh({vb.get()}, {{"a_position", gfx::Format::RGB32F}},
                                                             gfx::PrimitiveMode::TRIANGLE_LIST));
    model->initSubModel(0, mesh, mat);
    IntrusivePtr<RenderDrawInfo> drawInfo(new RenderDrawInfo());
    drawInfo->setDrawInfoType(1);
    drawInfo->setMaterial(mat);
    drawInfo->setModel(model);
    entity->addDynamicRenderDrawInfo(drawInfo);
    quad(top, 7);
    frame();
    ASSERT_EQ(batcher->getBatches().size(), 3U) << "the quads around the model do not merge across it";
    EXPECT_EQ(batcher->getBatches()[1]->getModel(), model.get());
    EXPECT_EQ(batcher->getBatches()[1]->getVisFlags(), 4U);
    EXPECT_EQ(batcher->getBatches()[1]->getInputAssembler(), model->getSubModels()[0]->getInputAssembler());
}

TEST_F(Batcher2dTest, SortedSubNodesLeadingBackAreLeftOut) {
    // In sorting mode entities are handled after the walk, off its path: a sub-node leading to an
    // ancestor of an entity already handled, or two entities reaching each other, must still end.
    auto subNodeTo = [](Node *from, Node *to) {
        IntrusivePtr<RenderDrawInfo> link(new RenderDrawInfo());
        link->setDrawInfoType(3);
        link->setSubNode(to);
        entityOf(from)->addDynamicRenderDrawInfo(link);
    };
    Batcher2d::setSorting2DCount(1);
    Node *outer = quad(top, 0);
    Node *inner = quad(outer, 0);
    subNodeTo(inner, outer);
    Node *left = quad(top, 0);
    Node *right = quad(top, 0);
    subNodeTo(left, right);
    subNodeTo(right, left);
    frame();
    // outer, inner (its way back to outer left out), left, right, then what each reached through
    // the other: right again and left again, whose links back are left out.
    EXPECT_EQ(batcher->getBatches().size(), 6U);
}

TEST_F(Batcher2dTest, PoolGrowsTenAtATimeAndKeepsItsBatches) {
    for (int i = 0; i < 25; ++i) quad(top, 0);
    frame();
    EXPECT_EQ(batcher->getBatches().size(), 25U);
    EXPECT_EQ(batcher->getPooledBatchCount(), 30U);
    batcher->uploadBuffers();
    batcher->reset();
    EXPECT_EQ(batcher->getPooledBatchCount(), 30U);

    // A frame without batches uploads nothing and leaves the index offsets alone.
    top->removeAllChildren();
    mb->setIndexOffset(42);
    frame();
    batcher->uploadBuffers();
    EXPECT_EQ(mb->getIndexOffset(), 42U);
}

TEST_F(Batcher2dTest, DescriptorSetCacheHoldsItsTextureUntilReleased) {
    gfx::Sampler *sampler = device->getSampler({});
    IntrusivePtr<gfx::Texture> texture(device->createTexture(
        gfx::TextureInfo{gfx::TextureType::TEX2D, gfx::TextureUsageBit::SAMPLED, gfx::Format::RGBA8, 4, 4}));
    Node *node = quad(top, 0);
    drawInfoOf(node)->setTexture(texture);
    drawInfoOf(node)->setSampler(sampler);
    frame();
    ASSERT_EQ(batcher->getBatches().size(), 1U);
    gfx::DescriptorSet *set = batcher->getBatches()[0]->getDescriptorSet();
    drawInfoOf(node)->setTexture(nullptr);
    const uint32_t held = texture->getRefCount();
    EXPECT_GE(held, 2U) << "the cache holds the texture its set binds";
    batcher->releaseDescriptorSetCache(texture, sampler);
    EXPECT_EQ(texture->getRefCount(), held - 1);
    (void)set;
}

TEST_F(Batcher2dTest, RootMakesThisBatcherOnceInstalled) {
    install2dServices();
    std::unique_ptr<services::Batcher2d> made(services::renderServices().newBatcher2d(root.get()));
    auto *batcher2d = dynamic_cast<Batcher2d *>(made.get());
    ASSERT_NE(batcher2d, nullptr);
    EXPECT_EQ(batcher2d->getDevice(), device);
    EXPECT_TRUE(batcher2d->initialize());
}

TEST(Batcher2dWithoutRoot, SkipsItsFrameSteps) {
    ASSERT_EQ(Root::getInstance(), nullptr);
    Batcher2d batcher;
    IntrusivePtr<Node> node(new Node());
    node->sharedBlock().stateBits |= Node::ACTIVE_IN_HIERARCHY_BIT;
    node->sharedBlock().localOpacity = 0.5F;
    IntrusivePtr<RenderEntity> entity(new RenderEntity(RenderEntityType::DYNAMIC));
    entity->setEnabled(true);
    entity->setNode(node);
    batcher.syncRootNodesToNative({node.get()});
    batcher.update();
    batcher.uploadBuffers();
    batcher.reset();
    EXPECT_TRUE(batcher.getBatches().empty());
    EXPECT_EQ(node->sharedBlock().finalOpacity, 1.0F) << "no walk ran";
    EXPECT_EQ(batcher.getDevice(), nullptr);
}

} // namespace
} // namespace ox::twod::test
