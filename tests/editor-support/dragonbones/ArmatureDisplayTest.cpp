#include <gtest/gtest.h>

#include <cmath>

#include "ArmatureSceneFixture.h"
#include "editor-support/dragonbones/OXSlot.h"
#include "editor-support/dragonbones/OXTextureAtlasData.h"
#include "layers/dragonbones/Animation.h"
#include "layers/dragonbones/Armature.h"
#include "layers/dragonbones/Bone.h"
#include "layers/dragonbones/DragonBonesData.h"
#include "layers/dragonbones/EventObject.h"

namespace dragonBones::enginetest {
namespace {

class ArmatureDisplayTest : public ArmatureSceneTest {
protected:
    void SetUp() override {
        ArmatureSceneTest::SetUp();
        display = build();
        ASSERT_NE(display, nullptr);
        armature = display->armature();
    }
    void TearDown() override {
        display = nullptr;
        ArmatureSceneTest::TearDown();
    }
    OXSlot *slot(const char *name) const { return static_cast<OXSlot *>(armature->getSlot(name)); }
    void frame() {
        armature->advanceTime(0);
        resetBuffers();
        display->dbRender();
    }

    OXArmatureDisplay *display{nullptr};
    Armature *armature{nullptr};
};

// The display holds the entity script handed over: that entity's script object may go first.
TEST_F(ArmatureDisplayTest, HoldsTheRenderEntityItDrawsInto) {
    ox::IntrusivePtr<ox::RenderEntity> own(new ox::RenderEntity(ox::RenderEntityType::DYNAMIC));
    display->setRenderEntity(own.get());
    EXPECT_EQ(own->getRefCount(), 2U);
    display->setRenderEntity(entity);
    EXPECT_EQ(own->getRefCount(), 1U);
}

TEST_F(ArmatureDisplayTest, SlotsHoldTheirQuadsAndMeshesReadyForDrawing) {
    armature->advanceTime(0);
    // Image: region (32, 64, 16, 8) of a 128 x 128 texture.
    OXSlot *img = slot("img");
    ASSERT_EQ(img->vertexCount, 4);
    ASSERT_EQ(img->indexCount, 6);
    struct Uv {
        int vertex;
        float u, v;
    };
    for (const Uv &c : {Uv{0, 0.25F, 0.5625F}, Uv{1, 0.375F, 0.5625F}, Uv{2, 0.25F, 0.5F}, Uv{3, 0.375F, 0.5F}}) {
        EXPECT_FLOAT_EQ(img->localVertices[c.vertex].u, c.u) << c.vertex;
        EXPECT_FLOAT_EQ(img->localVertices[c.vertex].v, c.v) << c.vertex;
    }
    EXPECT_EQ(std::vector<uint16_t>(img->indices.get(), img->indices.get() + 6), (std::vector<uint16_t>{0, 1, 2, 1, 3, 2}));

    // Weighted mesh on a rotated region (0, 0, 64, 32): uv (0.25, 0.75) reads (0.25, 0.25).
    OXSlot *cloth = slot("cloth");
    ASSERT_EQ(cloth->vertexCount, 3);
    EXPECT_FLOAT_EQ(cloth->localVertices[2].u, 0.25F * 64 / 128);
    EXPECT_FLOAT_EQ(cloth->localVertices[2].v, 0.25F * 32 / 128);
    // Only the weights place it: the local matrix is the identity with y flipped.
    EXPECT_EQ(cloth->localMatrix.m[12], 0.0F);
    EXPECT_EQ(cloth->localMatrix.m[13], 0.0F);
    EXPECT_EQ(cloth->localMatrix.m[5], -1.0F);
    EXPECT_TRUE(std::signbit(cloth->localMatrix.m[4]));

    // aM 50 gives alpha 127.
    EXPECT_EQ(slot("gem")->color.a, 127);
    EXPECT_EQ(slot("img")->color.a, 255);
}

// Counts read from the data decide allocations and reads: a record claiming more vertices than
// its arrays hold, or more than one mesh buffer takes, or naming a vertex it lacks, is refused
// and the slot keeps what it drew before.
TEST_F(ArmatureDisplayTest, HostileMeshCountsLeaveTheSlotsListsAlone) {
    armature->advanceTime(0);
    OXSlot *cloth = slot("cloth");
    const VerticesData *mesh = cloth->_deformVertices->verticesData;
    ASSERT_NE(mesh, nullptr);
    auto &ints = const_cast<DragonBonesData *>(mesh->data)->intArray;
    const std::vector<int16_t> original = ints;
    struct Case {
        const char *what;
        std::size_t entry;
        int16_t value;
    };
    for (const Case &c : {Case{"vertex count past the floats", 0, 30000}, Case{"negative vertex count", 0, -5},
                          Case{"triangles past the indices", 1, 30000}, Case{"index past the vertices", 4, 3}}) {
        SCOPED_TRACE(c.what);
        ints = original;
        ints[mesh->offset + c.entry] = c.value;
        cloth->_updateFrame();
        EXPECT_EQ(cloth->vertexCount, 3);
        EXPECT_EQ(cloth->indexCount, 3);
    }
    ints = original;
}

TEST_F(ArmatureDisplayTest, WeightedVerticesFollowTheirBones) {
    Bone *arm = armature->getBone("arm");
    arm->offset.x = 20;
    arm->invalidUpdate();
    armature->advanceTime(0);
    OXSlot *cloth = slot("cloth");
    // v0 on root, v1 on the arm (moved to 120), v2 half on each.
    const float expected[3][2] = {{0, 0}, {30, 0}, {10, 10}};
    for (int i = 0; i < 3; ++i) {
        EXPECT_NEAR(cloth->localVertices[i].x, expected[i][0], 1e-4) << i;
        EXPECT_NEAR(cloth->localVertices[i].y, -expected[i][1], 1e-4) << i;
    }
}

TEST_F(ArmatureDisplayTest, WritesWorldVerticesIndicesAndOneDrawInfoPerTextureAndBlendRun) {
    frame();
    const std::vector<Vertex> written = vertices();
    // img 4, cloth 3, glow 4, the gem's shine 4.
    ASSERT_EQ(written.size(), 15U);
    // The image pivots on its centre (8, 4 from the lower left); the shine sits on the arm at 100,
    // under the gem slot's matrix, whose y flip applies on top of the shine slot's own.
    const float quad[4][2] = {{-8, 4}, {8, 4}, {-8, -4}, {8, -4}};
    for (int i = 0; i < 4; ++i) {
        EXPECT_NEAR(written[i].x, quad[i][0], 1e-4) << i;
        EXPECT_NEAR(written[i].y, quad[i][1], 1e-4) << i;
        EXPECT_NEAR(written[11 + i].x, quad[i][0] + 100, 1e-4) << i;
        EXPECT_NEAR(written[11 + i].y, -quad[i][1], 1e-4) << i;
    }
    const float mesh[3][2] = {{0, 0}, {10, 0}, {0, 10}};
    for (int i = 0; i < 3; ++i) {
        EXPECT_NEAR(written[4 + i].x, mesh[i][0], 1e-4) << i;
        EXPECT_NEAR(written[4 + i].y, mesh[i][1], 1e-4) << i;
    }
    EXPECT_FLOAT_EQ(written[0].u, 0.25F);
    EXPECT_FLOAT_EQ(written[0].v, 0.5625F);
    // The child armature walks at the gem slot's alpha, 127 / 255.
    EXPECT_NEAR(written[11].color[3], 127, 1);
    EXPECT_EQ(written[0].color[3], 255);

    EXPECT_EQ(indices(), (std::vector<uint16_t>{0, 1, 2, 1, 3, 2, 4, 5, 6, 7, 8, 9, 8, 10, 9, 11, 12, 13, 12, 14, 13}));
    const std::vector<ox::RenderDrawInfo *> infos = drawInfos();
    ASSERT_EQ(infos.size(), 3U);
    const uint32_t normal = 2U << 16 | 4U, add = 2U << 16 | 1U;
    EXPECT_EQ(blendOf(infos[0]), normal);
    EXPECT_EQ(blendOf(infos[1]), add);
    EXPECT_EQ(blendOf(infos[2]), normal);
    EXPECT_EQ(infos[0]->getMaterial(), infos[2]->getMaterial());
    const uint32_t offsets[3][2] = {{0, 9}, {9, 6}, {15, 6}};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(infos[i]->getIndexOffset(), offsets[i][0]) << i;
        EXPECT_EQ(infos[i]->getIbCount(), offsets[i][1]) << i;
        EXPECT_EQ(infos[i]->getMeshBuffer(), meshBuffer()->getUIMeshBuffer()) << i;
    }
}

TEST_F(ArmatureDisplayTest, NodeColourAndPremultipliedAlphaScaleTheSlotColour) {
    display->setColor(255, 255, 255, 128);
    frame();
    EXPECT_EQ(vertices()[0].color[0], 255);
    EXPECT_EQ(vertices()[0].color[3], 128);
    display->setOpacityModifyRGB(true);
    frame();
    EXPECT_EQ(vertices()[0].color[0], 128);
    EXPECT_EQ(vertices()[0].color[3], 128);
    // Premultiplied add blends (one, one).
    EXPECT_EQ(blendOf(drawInfos()[1]), 1U << 16 | 1U);
}

TEST_F(ArmatureDisplayTest, ChildArmaturesTakeTheParentSlotsBlendModeAndDrawOnlyThroughIt) {
    OXSlot *gem = slot("gem");
    Armature *child = gem->getChildArmature();
    ASSERT_NE(child, nullptr);
    gem->_blendMode = BlendMode::Screen;
    gem->_updateBlendMode();
    EXPECT_EQ(child->getSlots()[0]->_blendMode, BlendMode::Screen);
    frame();
    EXPECT_EQ(blendOf(drawInfos().back()), 1U << 16 | 8U);

    resetBuffers();
    entity->clearDynamicRenderDrawInfos();
    static_cast<OXArmatureDisplay *>(child->getDisplay())->setRenderEntity(entity);
    static_cast<OXArmatureDisplay *>(child->getDisplay())->dbRender();
    EXPECT_TRUE(vertices().empty());
    EXPECT_TRUE(drawInfos().empty());
}

TEST_F(ArmatureDisplayTest, EventsReachTheCallbackOnlyForListenedTypes) {
    std::vector<std::string> heard;
    display->setDBEventCallback([&heard](EventObject *event) { heard.push_back(event->type); });
    display->addDBEventListener(EventObject::START, nullptr);
    display->addDBEventListener(EventObject::START, nullptr);
    display->removeDBEventListener(EventObject::FADE_IN, nullptr);
    factory->add(armature);
    armature->getAnimation()->play("idle", 1);
    for (int i = 0; i < 5; ++i) {
        factory->update(0.05F);
    }
    EXPECT_EQ(heard, (std::vector<std::string>{EventObject::START}));
    display->addDBEventListener(EventObject::COMPLETE, nullptr);
    armature->getAnimation()->play("idle", 1);
    for (int i = 0; i < 5; ++i) {
        factory->update(0.05F);
    }
    EXPECT_EQ(heard, (std::vector<std::string>{EventObject::START, EventObject::START, EventObject::COMPLETE}));
}

TEST_F(ArmatureDisplayTest, DebugBonesRecoverAfterAnOverflowingFrame) {
    display->setDebugBonesEnabled(true);
    frame();
    std::vector<float> debug = floatsOf(display->getDebugData());
    ASSERT_GE(debug.size(), 9U);
    EXPECT_EQ(debug[0], 8.0F);
    // The arm (length 20) at (100, 0): its line ends 20 along x.
    EXPECT_FLOAT_EQ(debug[5], 100.0F);
    EXPECT_FLOAT_EQ(debug[7], 120.0F);
    // A frame that overflowed leaves the flag set; the next frame still reports its bones.
    display->debugArray()->setOutRange(true);
    frame();
    EXPECT_EQ(floatsOf(display->getDebugData())[0], 8.0F);
}

TEST_F(ArmatureDisplayTest, BoneMatricesGoToTheAttachBufferAfterTheOffsetScriptReads) {
    display->setAttachEnabled(true);
    auto *attach = ox::middleware::MiddlewareManager::getInstance()->getAttachInfoMgr().getBuffer();
    armature->advanceTime(0);
    resetBuffers();
    attach->writeFloat32(0);
    attach->writeFloat32(0);
    display->dbRender();
    uint8_t *bytes = nullptr;
    size_t length = 0;
    ASSERT_TRUE(display->getSharedBufferOffset()->getTypedArrayData(&bytes, &length));
    EXPECT_EQ(*reinterpret_cast<uint32_t *>(bytes), 2U);
    ASSERT_EQ(attach->getCurPos(), 8U + 2 * 64);
    const float *arm = reinterpret_cast<const float *>(attach->getBuffer() + 8 + 64);
    EXPECT_FLOAT_EQ(arm[12], 100.0F);
    EXPECT_FLOAT_EQ(arm[0], 1.0F);
}

} // namespace
} // namespace dragonBones::enginetest
