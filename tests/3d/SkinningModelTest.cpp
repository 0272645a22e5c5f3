#include <gtest/gtest.h>

#include <limits>

#include "3d/ModelsFixture.h"
#include "3d/SkinnedRig.h"
#include "3d/SkinningModel.h"
#include "core/assets/RenderingSubMesh.h"
#include "math/Quaternion.h"
#include "gfx/base/GFXTexture.h"

namespace ox::test {
namespace {

// The twelve floats of slot s of a data array.
std::vector<float> slot(const std::vector<float> &floats, uint32_t s) {
    return {floats.begin() + s * 12, floats.begin() + s * 12 + 12};
}

const std::vector<float> IDENTITY_JOINT{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0};

class SkinningModelTest : public ModelsTest {
protected:
    IntrusivePtr<SkinningModel> bound(const Rig &rig) {
        IntrusivePtr<SkinningModel> model = new SkinningModel();
        model->bindSkeleton(rig.skeleton, rig.root, rig.mesh);
        return model;
    }
    // Both per-frame calls, as the render scene makes them.
    static void frame(SkinningModel &model, uint32_t stamp) {
        model.updateTransform(stamp);
        model.updateUBOs(stamp);
    }
};

TEST_F(SkinningModelTest, JointCapacityChoosesUniformBuffersOrTheJointTexture) {
    struct Case {
        uint32_t capacity; // 60 for 218 vertex uniform vectors, 256 for 806
        uint32_t joints;
        bool floatTextures;
        bool textureMode;
        uint32_t bufferBytes;
        uint32_t textureWidth;
        gfx::Format format;
    };
    const Case cases[] = {
        {60, 60, true, false, 2880, 0, gfx::Format::UNKNOWN},
        {60, 61, true, true, 0, 256, gfx::Format::RGBA32F},
        {60, 61, false, true, 0, 1024, gfx::Format::RGBA8},
        {256, 256, true, false, 12288, 0, gfx::Format::UNKNOWN},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "C " << c.capacity << ", " << c.joints << " joints");
        setJointCapacity(c.capacity);
        setFloatTextures(c.floatTextures);
        IntrusivePtr<SkinningModel> model = bound(makeRig(c.joints));
        EXPECT_EQ(model->type, 1U);
        EXPECT_EQ(model->isRealTimeTextureMode(), c.textureMode);
        EXPECT_EQ(model->getJoints().size(), c.joints);
        const auto patches = model->getMacroPatches(0);
        ASSERT_GE(patches.size(), 2U);
        EXPECT_EQ(patches[0], (scene::IMacroPatch{"OX_USE_SKINNING", true}));
        EXPECT_EQ(patches[1], (scene::IMacroPatch{"OX_USE_REAL_TIME_JOINT_TEXTURE", c.textureMode}));
        if (c.textureMode) {
            EXPECT_TRUE(model->getJointBuffers().empty());
            ASSERT_EQ(model->getRealTimeJointTextures().size(), 1U);
            const gfx::Texture *texture = model->getRealTimeJointTextures()[0];
            EXPECT_EQ(texture->getWidth(), c.textureWidth);
            EXPECT_EQ(texture->getHeight(), 3U);
            EXPECT_EQ(texture->getFormat(), c.format);
            EXPECT_EQ(model->getDataArrays()[0].size() * 4, 12288U);
        } else {
            ASSERT_EQ(model->getJointBuffers().size(), 1U);
            EXPECT_EQ(model->getJointBuffers()[0]->getSize(), c.bufferBytes);
            EXPECT_EQ(model->getDataArrays()[0].size() * 4, c.bufferBytes);
            EXPECT_TRUE(model->getRealTimeJointTextures().empty());
        }
    }
}

TEST_F(SkinningModelTest, JointMatricesArePackedAsThreeColumnsWithTranslationInW) {
    Mat4 bindpose;
    Mat4::createTranslation(Vec3{-1, 0, 0}, &bindpose);
    Rig rig = makeRig(2, {}, {}, std::nullopt, {std::nullopt}, {bindpose, Mat4::IDENTITY});
    rig.joints[0]->setPosition({5, 6, 7});
    rig.joints[0]->setScale({2, 2, 2});
    IntrusivePtr<SkinningModel> model = bound(rig);
    frame(*model, 1);
    const std::vector<float> uploaded = valuesOf<float>(lastUpdate(model->getJointBuffers()[0]));
    ASSERT_EQ(uploaded.size(), 720U);
    // joint x bind pose: the bind pose's shift is scaled by the joint first.
    EXPECT_EQ(slot(uploaded, 0), (std::vector<float>{2, 0, 0, 3, 0, 2, 0, 6, 0, 0, 2, 7}));
    EXPECT_EQ(slot(uploaded, 1), IDENTITY_JOINT);
    EXPECT_EQ(slot(uploaded, 2), std::vector<float>(12, 0.0F)) << "unused slots stay zero";
}

TEST_F(SkinningModelTest, AJointInTwoMapsIsWrittenToItsSlotInEach) {
    // Joint 2 sits at position 3 of map 0 and position 7 of map 1.
    std::vector<std::vector<uint32_t>> maps{{0, 1, 4, 2}, {0, 1, 3, 4, 5, 6, 7, 2}};
    Rig rig = makeRig(8, {}, {}, maps, {0U, 1U, 5U});
    rig.joints[2]->setPosition({0, 9, 0});
    IntrusivePtr<SkinningModel> model = bound(rig);
    ASSERT_EQ(model->getJointBuffers().size(), 2U);
    EXPECT_EQ(model->getBufferIndices(), (std::vector<int32_t>{0, 1, 5}));
    frame(*model, 1);
    const std::vector<float> first = valuesOf<float>(lastUpdate(model->getJointBuffers()[0]));
    const std::vector<float> second = valuesOf<float>(lastUpdate(model->getJointBuffers()[1]));
    const std::vector<float> moved{1, 0, 0, 0, 0, 1, 0, 9, 0, 0, 1, 0};
    EXPECT_EQ(slot(first, 3), moved);
    EXPECT_EQ(slot(second, 7), moved);
    EXPECT_EQ(slot(first, 2), IDENTITY_JOINT) << "joint 4";
    EXPECT_EQ(slot(second, 2), IDENTITY_JOINT) << "joint 3";

    // Sub-models read their map's buffer; a map index naming no buffer binds nothing.
    gfx::DescriptorSet *set = localSet();
    model->updateLocalDescriptors(1, set);
    EXPECT_EQ(set->getBuffer(3), model->getJointBuffers()[1].get());
    gfx::DescriptorSet *stray = localSet();
    model->updateLocalDescriptors(2, stray);
    model->updateLocalDescriptors(9, stray);
    EXPECT_EQ(stray->getBuffer(3), nullptr);
}

TEST_F(SkinningModelTest, SlotsPastTheCapacityAreSkippedButStillBound) {
    // Position 70 of a map is past the 60 slots of a joint buffer.
    std::vector<uint32_t> map(71, 0);
    for (uint32_t k = 0; k < map.size(); ++k) map[k] = k == 70 ? 1 : 2 + k;
    Rig rig = makeRig(2, {}, {}, std::vector<std::vector<uint32_t>>{map}, {0U});
    rig.joints[1]->setPosition({0, 0, -40});
    IntrusivePtr<SkinningModel> model;
    const std::string log = captureStdout([&] { model = bound(rig); });
    EXPECT_NE(log.find("joint slot 70"), std::string::npos) << log;
    model->createBoundingShape(Vec3{0, 0, 0}, Vec3{1, 1, 1});
    frame(*model, 1);
    EXPECT_EQ(valuesOf<float>(lastUpdate(model->getJointBuffers()[0])), std::vector<float>(720, 0.0F));
    Vec3 low;
    Vec3 high;
    model->getModelBounds()->getBoundary(&low, &high);
    EXPECT_FLOAT_EQ(low.z, -40.0F) << "the unwritten joint still widens the bounds";
}

TEST_F(SkinningModelTest, TextureModeUploadsThreeRowsOfEverySlot) {
    for (const bool floatTextures : {true, false}) {
        SCOPED_TRACE(floatTextures);
        setFloatTextures(floatTextures);
        Rig rig = makeRig(61);
        for (uint32_t i = 0; i < 61; ++i) rig.joints[i]->setPosition({static_cast<float>(i), 10, 20});
        IntrusivePtr<SkinningModel> model = bound(rig);
        device->clearUploads();
        frame(*model, 1);
        ASSERT_EQ(device->allUploads().size(), 1U);
        const auto &upload = device->allUploads()[0];
        const uint32_t width = floatTextures ? 256 : 1024;
        EXPECT_EQ(upload.texture, model->getRealTimeJointTextures()[0]);
        EXPECT_EQ(upload.region.buffOffset, 0U);
        EXPECT_EQ(upload.region.buffStride, width);
        EXPECT_EQ(upload.region.buffTexHeight, 3U);
        EXPECT_EQ(upload.region.texOffset, (gfx::Offset{0, 0, 0}));
        EXPECT_EQ(upload.region.texExtent, (gfx::Extent{width, 3, 1}));
        EXPECT_EQ(upload.region.texSubres, (gfx::TextureSubresLayers{0, 0, 1}));
        const std::vector<float> rows = valuesOf<float>(upload.bytes);
        ASSERT_EQ(rows.size(), 3U * 1024);
        for (uint32_t s : {0U, 37U, 60U}) {
            const auto at = [&](uint32_t row) { return std::vector<float>(&rows[row * 1024 + s * 4], &rows[row * 1024 + s * 4 + 4]); };
            EXPECT_EQ(at(0), (std::vector<float>{1, 0, 0, static_cast<float>(s)})) << s;
            EXPECT_EQ(at(1), (std::vector<float>{0, 1, 0, 10})) << s;
            EXPECT_EQ(at(2), (std::vector<float>{0, 0, 1, 20})) << s;
        }
        EXPECT_EQ(rows[61 * 4], 0.0F);

        gfx::DescriptorSet *set = localSet();
        model->updateLocalDescriptors(0, set);
        EXPECT_EQ(set->getTexture(7), model->getRealTimeJointTextures()[0]);
        EXPECT_NE(set->getSampler(7), nullptr);
        EXPECT_EQ(set->getBuffer(3), nullptr);
    }
}

TEST_F(SkinningModelTest, BoundsHoldEverySkinnedVertex) {
    // A chain of three joints, two vertices each; the bind poses undo the rest pose, so a vertex
    // moves with its joint's motion since rest.
    std::vector<RigVertex> vertices{{{0, 0, 0}, 0}, {{1, 1, 0}, 0}, {{2, 0, 0}, 1},
                                    {{3, 0, 1}, 1}, {{4, -1, 0}, 2}, {{4, 2, 2}, 2}};
    std::vector<Mat4> bindposes(3);
    for (uint32_t i = 0; i < 3; ++i) Mat4::createTranslation(Vec3{-2.0F * static_cast<float>(i), 0, 0}, &bindposes[i]);
    Rig rig = makeRig(3, vertices, {-1, 0, 1}, std::nullopt, {std::nullopt}, bindposes);
    rig.joints[1]->setPosition({2, 0, 0});
    rig.joints[2]->setPosition({2, 0, 0});
    rig.root->setPosition({10, 0, 0});
    IntrusivePtr<SkinningModel> model = bound(rig);
    model->createBoundingShape(Vec3{0, 0, 0}, Vec3{1, 1, 1});

    // Move: quarter turns keep boxes exact.
    Quaternion quarter;
    Quaternion::createFromAxisAngle(Vec3{0, 0, 1}, 1.5707963F, &quarter);
    rig.joints[1]->setRotation(quarter);
    rig.joints[2]->setPosition({3, 1, 0});
    rig.joints[0]->setScale({1, 1, 2});
    frame(*model, 2);

    const float inf = std::numeric_limits<float>::infinity();
    Vec3 low{inf, inf, inf};
    Vec3 high{-inf, -inf, -inf};
    for (const RigVertex &vertex : vertices) {
        Mat4 relative = rig.joints[vertex.joint]->getWorldMatrix();
        Mat4 rootInverse = rig.root->getWorldMatrix().getInversed();
        Mat4 skin = rootInverse * relative * bindposes[vertex.joint];
        Vec3 p;
        Vec3::transformMat4(vertex.position, skin, &p);
        Vec3::min(low, p, &low);
        Vec3::max(high, p, &high);
    }
    Vec3 modelLow;
    Vec3 modelHigh;
    model->getModelBounds()->getBoundary(&modelLow, &modelHigh);
    for (int c = 0; c < 3; ++c) {
        EXPECT_NEAR((&modelLow.x)[c], (&low.x)[c], 1e-4) << c;
        EXPECT_NEAR((&modelHigh.x)[c], (&high.x)[c], 1e-4) << c;
    }
    Vec3 worldLow;
    Vec3 worldHigh;
    model->getWorldBounds()->getBoundary(&worldLow, &worldHigh);
    EXPECT_NEAR(worldLow.x, low.x + 10, 1e-4);
    EXPECT_NEAR(worldHigh.x, high.x + 10, 1e-4);
    EXPECT_TRUE(model->worldBoundsDirty);
}

TEST_F(SkinningModelTest, UnboundModelsKeepTheirBounds) {
    Rig rig = makeRig(2);
    rig.skeleton->setJoints({"missing/a", "missing/b"});
    IntrusivePtr<SkinningModel> model = bound(rig);
    EXPECT_TRUE(model->getJoints().empty());
    model->createBoundingShape(Vec3{-1, -2, -3}, Vec3{1, 2, 3});
    frame(*model, 1);
    EXPECT_EQ(model->getModelBounds()->halfExtents, (Vec3{1, 2, 3}));
    EXPECT_EQ(model->getWorldBounds()->halfExtents, (Vec3{1, 2, 3}));
}

TEST_F(SkinningModelTest, RebindingWithoutAMeshUnbindsButKeepsTheBuffers) {
    Rig rig = makeRig(3);
    IntrusivePtr<SkinningModel> model = bound(rig);
    ASSERT_EQ(model->getJoints().size(), 3U);
    gfx::Buffer *buffer = model->getJointBuffers()[0];
    model->bindSkeleton(rig.skeleton, rig.root, nullptr);
    EXPECT_TRUE(model->getJoints().empty());
    EXPECT_TRUE(model->getBufferIndices().empty());
    ASSERT_EQ(model->getJointBuffers().size(), 1U);
    EXPECT_EQ(model->getJointBuffers()[0].get(), buffer);
    frame(*model, 1); // nothing bound: nothing to write
    model->releaseData();
    EXPECT_TRUE(model->getJointBuffers().empty());
    EXPECT_TRUE(model->getDataArrays().empty());
}

TEST_F(SkinningModelTest, ModelsWithDifferentRootsNeverShareAJointChain) {
    // root -> j0 (10, 0, 0) -> j1 (0, 1, 0); one model skins both joints below root, the other
    // skins j1 below j0. Whichever binds first, each reads j1 relative to its own root.
    for (const bool wholeFirst : {true, false}) {
        SCOPED_TRACE(wholeFirst ? "the model below root binds first" : "the model below j0 binds first");
        Rig whole = makeRig(2, {}, {-1, 0});
        whole.joints[0]->setPosition({10, 0, 0});
        whole.joints[1]->setPosition({0, 1, 0});
        Rig part = makeRig(1);
        part.skeleton->setJoints({"j1"});
        IntrusivePtr<SkinningModel> first = new SkinningModel();
        IntrusivePtr<SkinningModel> second = new SkinningModel();
        const auto bindWhole = [&](SkinningModel &m) { m.bindSkeleton(whole.skeleton, whole.root, whole.mesh); };
        const auto bindPart = [&](SkinningModel &m) { m.bindSkeleton(part.skeleton, whole.joints[0], part.mesh); };
        if (wholeFirst) {
            bindWhole(*first);
            bindPart(*second);
        } else {
            bindPart(*second);
            bindWhole(*first);
        }
        frame(*first, 1);
        frame(*second, 1);
        ASSERT_EQ(first->getJoints().size(), 2U);
        ASSERT_EQ(second->getJoints().size(), 1U);
        const auto at = [](const Mat4 &m) { return Vec3{m.m[12], m.m[13], m.m[14]}; };
        EXPECT_EQ(at(first->getJoints()[0].world), (Vec3{10, 0, 0}));
        EXPECT_EQ(at(first->getJoints()[1].world), (Vec3{10, 1, 0}));
        EXPECT_EQ(at(second->getJoints()[0].world), (Vec3{0, 1, 0}));
        first->destroy();
        second->destroy();
    }
}

TEST_F(SkinningModelTest, JointsMayDieBeforeTheModelUnbinds) {
    Rig rig = makeRig(2);
    IntrusivePtr<SkinningModel> model = bound(rig);
    rig.root = nullptr;
    rig.joints.clear(); // the model holds what it names
    model->bindSkeleton(nullptr, nullptr, nullptr);
    model->destroy();
}

} // namespace
} // namespace ox::test

namespace ox::test {
namespace {

// Records the vertex buffers the sub-mesh shows while the sub-model is being set up.
class ProbedSkinningModel final : public SkinningModel {
public:
    std::vector<scene::IMacroPatch> getMacroPatches(uint32_t index) override {
        if (probed) seen = probed->iaInfo().vertexBuffers;
        return SkinningModel::getMacroPatches(index);
    }
    RenderingSubMesh *probed{nullptr};
    std::vector<gfx::Buffer *> seen;
};

TEST_F(SkinningModelTest, SubModelsAreBuiltOverTheJointMappedBuffers) {
    Rig rig = makeRig(4, {}, {}, std::vector<std::vector<uint32_t>>{{3, 2, 1, 0}}, {0U});
    rig.mesh->initialize();
    RenderingSubMesh *subMesh = rig.mesh->getRenderingSubMeshes()[0];
    const std::vector<gfx::Buffer *> own = subMesh->iaInfo().vertexBuffers;
    IntrusivePtr<ProbedSkinningModel> model = new ProbedSkinningModel();
    model->bindSkeleton(rig.skeleton, rig.root, rig.mesh);
    model->probed = subMesh;
    captureStdout([&] { model->initSubModel(0, subMesh, nullptr); }); // no material: the sub-model says so
    ASSERT_EQ(model->seen.size(), 1U);
    EXPECT_EQ(model->seen[0], subMesh->getJointMappedBuffers()[0].get());
    EXPECT_NE(model->seen, own);
    EXPECT_EQ(subMesh->iaInfo().vertexBuffers, own) << "the sub-mesh's own buffers come back";
}

} // namespace
} // namespace ox::test
