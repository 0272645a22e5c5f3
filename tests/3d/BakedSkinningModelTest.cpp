#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "3d/BakedSkinningModel.h"
#include "3d/ModelsFixture.h"
#include "3d/SkinnedRig.h"
#include "script/jswrapper/v8/SeTestSupport.h"
#include "gfx/base/GFXTexture.h"
#include "scene/SubModel.h"

namespace ox::test {
namespace {

// A native Float32Array of the values over a buffer of its own.
Float32Array floats(std::vector<float> values) {
    IntrusivePtr<ArrayBuffer> buffer =
        new ArrayBuffer(reinterpret_cast<const uint8_t *>(values.data()), static_cast<uint32_t>(values.size() * 4));
    return Float32Array(buffer, 0, buffer->byteLength());
}

Uint8Array bytes(std::vector<uint8_t> values) {
    IntrusivePtr<ArrayBuffer> buffer = new ArrayBuffer(values.data(), static_cast<uint32_t>(values.size()));
    return Uint8Array(buffer, 0, buffer->byteLength());
}

class BakedSkinningModelTest : public ModelsTest {
protected:
    void SetUp() override {
        ModelsTest::SetUp();
        rig = makeRig(40);
        model = new BakedSkinningModel();
        model->bindSkeleton(rig.skeleton, rig.root, rig.mesh);
        gfx::BufferInfo info;
        info.usage = gfx::BufferUsageBit::UNIFORM | gfx::BufferUsageBit::TRANSFER_DST;
        info.memUsage = gfx::MemoryUsageBit::DEVICE;
        info.size = 16;
        info.stride = 16;
        animBuffer = device->createBuffer(info);
    }
    void TearDown() override {
        model = nullptr;
        animBuffer = nullptr;
        rig = {};
        ModelsTest::TearDown();
    }
    // A sub-model whose instance data declare "a_jointAnimInfo" as instanced vec4 number index.
    scene::SubModel *instancedSubModel() {
        IntrusivePtr<scene::SubModel> subModel = new scene::SubModel();
        auto &block = subModel->getInstancedAttributeBlock();
        block.attributes.push_back({"a_matWorld0", gfx::Format::RGBA32F, false, 0, true, 0});
        block.attributes.push_back({"a_jointAnimInfo", gfx::Format::RGBA32F, false, 0, true, 1});
        block.views.emplace_back(floats({0, 0, 0, 0}));
        block.views.emplace_back(floats({0, 0, 0, 0}));
        model->subModels.push_back(subModel);
        return subModel;
    }
    static std::vector<float> viewValues(const TypedArray &view) {
        const auto &array = std::get<Float32Array>(view);
        return {array.data(), array.data() + array.length()};
    }

    Rig rig;
    IntrusivePtr<BakedSkinningModel> model;
    IntrusivePtr<gfx::Buffer> animBuffer;
};

TEST_F(BakedSkinningModelTest, FramesRoundToTheNearestBoundsEntry) {
    BakedSkinningModel::BoundsInfo boundsInfo;
    for (int i = 0; i < 5; ++i) boundsInfo.emplace_back(geometry::AABB(static_cast<float>(i) * 10, 0, 0, 1, 1, 1));
    boundsInfo[4].reset(); // a frame without bounds
    rig.root->setPosition({0, 100, 0});
    model->createBoundingShape(Vec3{0, 0, 0}, Vec3{0, 0, 0});
    model->syncDataForJS(boundsInfo, std::nullopt, 0, 0, 0, 0, nullptr, floats({0}));
    model->syncAnimInfoForJS(animBuffer, floats({0, 0, 0, 0}), bytes({0}));
    model->setUploadedAnimForJS(true);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        float frame;
        float centerX; // -1: the world bounds keep the previous frame's box
    };
    const Case cases[] = {{2.5F, 30}, {2.49F, 20}, {-0.4F, 0}, {1.0F, 10}, {-0.6F, -1}, {nan, -1},
                          {5.0F, -1}, {4.0F, -1}, {3e9F, -1}, {-std::numeric_limits<float>::infinity(), -1}};
    float previous = 0;
    uint32_t stamp = 1;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.frame);
        model->worldBounds->center.set(previous, 100, 0);
        float frameValue = c.frame;
        model->syncDataForJS(boundsInfo, std::nullopt, 0, 0, 0, 0, nullptr, floats({frameValue}));
        model->updateTransform(++stamp);
        const float expected = c.centerX < 0 ? previous : c.centerX;
        EXPECT_EQ(model->worldBounds->center, (Vec3{expected, 100, 0}));
        previous = expected;
    }
    // Without the uploaded-animation flag the bounds do not follow the frame.
    model->setUploadedAnimForJS(false);
    model->syncDataForJS(boundsInfo, std::nullopt, 0, 0, 0, 0, nullptr, floats({3}));
    model->updateTransform(++stamp);
    EXPECT_EQ(model->worldBounds->center.x, previous);
}

TEST_F(BakedSkinningModelTest, UniformPathUploadsWhenDirtyOnly) {
    model->subModels.push_back(new scene::SubModel());
    Uint8Array dirty = bytes({1});
    uint8_t *dirtyByte = dirty.data();
    // 8 floats of script data into a 16-byte buffer: the upload stops at the buffer.
    model->syncAnimInfoForJS(animBuffer, floats({7, 1, 2, 3, 4, 5, 6, 7}), std::move(dirty));
    const size_t before = device->log().count("Buffer.update");
    model->updateUBOs(1);
    EXPECT_EQ(device->log().count("Buffer.update"), before + 1);
    EXPECT_EQ(valuesOf<float>(lastUpdate(animBuffer)), (std::vector<float>{7, 1, 2, 3}));
    EXPECT_EQ(*dirtyByte, 0);
    model->updateUBOs(2);
    EXPECT_EQ(device->log().count("Buffer.update"), before + 1);
}

TEST_F(BakedSkinningModelTest, InstancedPathWritesTheFrameIntoEachSubModel) {
    scene::SubModel *first = instancedSubModel();
    scene::SubModel *second = instancedSubModel();
    Uint8Array dirty = bytes({1});
    model->syncAnimInfoForJS(animBuffer, floats({12, 0, 0, 0}), std::move(dirty));
    model->updateInstancedAttributes({}, first);
    ASSERT_EQ(model->getInstancedAnimInfoIndex(), 1);
    model->syncDataForJS({}, std::nullopt, 64, 40, 128.1F, 1.0F / 64, nullptr, floats({12, 0, 0, 0}));
    EXPECT_EQ(viewValues(first->getInstancedAttributeBlock().views[1]), (std::vector<float>{12, 40, 128.1F, 0}));
    const size_t before = device->log().count("Buffer.update");
    model->syncAnimInfoForJS(animBuffer, floats({13}), bytes({1}));
    model->updateUBOs(1);
    EXPECT_EQ(viewValues(second->getInstancedAttributeBlock().views[1])[0], 13.0F);
    EXPECT_EQ(viewValues(second->getInstancedAttributeBlock().views[0]), std::vector<float>(4, 0.0F));
    EXPECT_EQ(device->log().count("Buffer.update"), before) << "the instanced path never uploads the info";
}

TEST_F(BakedSkinningModelTest, JointTextureInfoFollowsTheTextureAndSkeleton) {
    gfx::TextureInfo info;
    info.usage = gfx::TextureUsageBit::SAMPLED;
    info.format = gfx::Format::RGBA32F;
    info.width = 1024;
    info.height = 4;
    IntrusivePtr<gfx::Texture> texture = device->createTexture(info);
    model->applyJointTexture(new IJointTextureHandle{2048, texture});
    const std::array<float, 4> expected{1024, 40, 2048.1F, 1.0F / 1024};
    EXPECT_EQ(model->getJointTextureInfo(), expected);
    ASSERT_NE(model->getJointTextureInfoBuffer(), nullptr);
    const std::vector<float> uploaded = valuesOf<float>(lastUpdate(model->getJointTextureInfoBuffer()));
    EXPECT_EQ(uploaded, std::vector<float>(expected.begin(), expected.end()));

    model->syncAnimInfoForJS(animBuffer, floats({0}), bytes({0}));
    gfx::DescriptorSet *set = localSet();
    model->updateLocalDescriptors(0, set);
    EXPECT_EQ(set->getBuffer(3), model->getJointTextureInfoBuffer());
    EXPECT_EQ(set->getBuffer(2), animBuffer.get());
    EXPECT_EQ(set->getTexture(7), texture.get());
    EXPECT_NE(set->getSampler(7), nullptr);

    model->destroy();
    EXPECT_EQ(model->getJointTexture(), nullptr);
    EXPECT_EQ(model->getJointTextureInfoBuffer(), nullptr);
}

TEST_F(BakedSkinningModelTest, BindingWithoutARootHoldsButMakesNoBuffer) {
    IntrusivePtr<BakedSkinningModel> fresh = new BakedSkinningModel();
    EXPECT_EQ(fresh->type, 2U);
    fresh->bindSkeleton(rig.skeleton, nullptr, rig.mesh);
    EXPECT_EQ(fresh->getSkeleton(), rig.skeleton.get());
    EXPECT_EQ(fresh->getMesh(), rig.mesh.get());
    EXPECT_EQ(fresh->getJointTextureInfoBuffer(), nullptr);
}

TEST_F(BakedSkinningModelTest, FrameArraysTooShortAreRefused) {
    model->syncAnimInfoForJS(animBuffer, floats({5}), bytes({1}));
    std::string log = captureStdout([&] { model->syncAnimInfoForJS(animBuffer, floats({}), bytes({1})); });
    EXPECT_NE(log.find("ignored"), std::string::npos);
    log = captureStdout([&] { model->syncAnimInfoForJS(animBuffer, floats({6}), bytes({})); });
    EXPECT_NE(log.find("ignored"), std::string::npos);
    model->syncDataForJS({}, std::nullopt, 0, 0, 0, 0, nullptr, floats({}));
    model->subModels.push_back(new scene::SubModel());
    model->updateUBOs(1);
    EXPECT_EQ(valuesOf<float>(lastUpdate(animBuffer)), (std::vector<float>{5})) << "the first arrays stay";
}

// Arrays made by script stay valid while the model holds them, whatever the collector does.
TEST_F(BakedSkinningModelTest, ScriptArraysLiveAsLongAsTheModelHoldsThem) {
    se::Value data = se::test::runScript("new Float32Array([3, 1, 2, 3, 4, 5])").value;
    se::Value dirty = se::test::runScript("globalThis.dirty = new Uint8Array([1]); dirty").value;
    ASSERT_TRUE(data.isObject());
    ASSERT_TRUE(dirty.isObject());
    Float32Array frame;
    frame.setScriptObject(data.toObject());
    Uint8Array flag;
    flag.setScriptObject(dirty.toObject());
    model->syncAnimInfoForJS(animBuffer, std::move(frame), std::move(flag));
    data.setUndefined();
    for (int i = 0; i < 3; ++i) engine().garbageCollect();
    model->subModels.push_back(new scene::SubModel());
    model->updateUBOs(1);
    EXPECT_EQ(valuesOf<float>(lastUpdate(animBuffer)), (std::vector<float>{3, 1, 2, 3}));
    EXPECT_EQ(se::test::runScript("dirty[0]").value.toInt32(), 0) << "script sees the cleared dirty byte";
    // A zero-length script array is refused like a native one.
    Float32Array empty;
    empty.setScriptObject(se::test::runScript("new Float32Array(0)").value.toObject());
    model->syncAnimInfoForJS(animBuffer, std::move(empty), bytes({1}));
    model->updateUBOs(2);
    EXPECT_EQ(valuesOf<float>(lastUpdate(animBuffer))[0], 3.0F);
}

} // namespace
} // namespace ox::test
