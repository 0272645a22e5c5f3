#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <limits>
#include <vector>

#include "script/jswrapper/v8/ScriptEngine.h"
#include "core/assets/Texture2D.h"
#include "core/scene-graph/Scene.h"
#include "gfx/base/GFXBuffer.h"
#include "gfx/support/RecordingObjects.h"
#include "scene/Model.h"
#include "scene/Octree.h"
#include "scene/SceneTestSupport.h"
#include "scene/SubModel.h"

namespace ox::scene {
namespace {

using test::PipelineFixture;

std::vector<uint8_t> bytesOf(const std::vector<float> &floats) {
    std::vector<uint8_t> out(floats.size() * sizeof(float));
    std::memcpy(out.data(), floats.data(), out.size());
    return out;
}

const std::vector<uint8_t> &uploaded(gfx::Buffer *buffer) {
    return static_cast<gfx::test::RecordingBuffer *>(buffer)->lastUpdate();
}

class ModelTest : public PipelineFixture {
protected:
    void TearDown() override {
        setReflectionProbeLookup(nullptr);
        PipelineFixture::TearDown();
    }
    IntrusivePtr<Model> makeModel() {
        IntrusivePtr<Model> model(new Model());
        model->initialize();
        model->setTransform(transform);
        return model;
    }
    IntrusivePtr<Node> transform{new Node("t")};
};

std::vector<std::string> names(const std::vector<IMacroPatch> &patches) {
    std::vector<std::string> out;
    for (const auto &p : patches) out.push_back(p.name);
    return out;
}

TEST_F(ModelTest, MacroPatchesFollowTheFlagsAndTheSceneSettings) {
    IntrusivePtr<Model> model = makeModel();
    const std::vector<IMacroPatch> fresh = model->getMacroPatches(0);
    ASSERT_EQ(names(fresh), (std::vector<std::string>{"OX_RECEIVE_SHADOW", "OX_USE_REFLECTION_PROBE",
                                                       "OX_DISABLE_DIRECTIONAL_LIGHT"}));
    EXPECT_EQ(fresh[0].value, MacroValue(true));
    EXPECT_EQ(fresh[1].value, MacroValue(int32_t{0}));
    EXPECT_EQ(fresh[2].value, MacroValue(false));

    IntrusivePtr<Scene> scene(new Scene("s"));
    IntrusivePtr<SceneGlobals> globals(new SceneGlobals());
    globals->bakedWithStationaryMainLight = true;
    globals->bakedWithHighpLightmap = true;
    scene->setSceneGlobals(globals);
    IntrusivePtr<Node> owner(new Node("owner"));
    owner->setParent(scene);
    Node::setScene(scene);
    Node::setScene(owner);
    model->setNode(owner);
    model->initLightingmap(new Texture2D(), {});
    model->useLightProbe = true;
    model->receiveDirLight = false;
    model->reflectionProbeType = 3;
    const std::vector<IMacroPatch> full = model->getMacroPatches(0);
    ASSERT_EQ(names(full), (std::vector<std::string>{"OX_RECEIVE_SHADOW", "OX_USE_LIGHT_PROBE", "OX_USE_REFLECTION_PROBE",
                                                      "OX_USE_LIGHTMAP", "OX_LIGHT_MAP_VERSION",
                                                      "OX_DISABLE_DIRECTIONAL_LIGHT"}));
    EXPECT_EQ(full[2].value, MacroValue(int32_t{3}));
    EXPECT_EQ(full[3].value, MacroValue(int32_t{2}));
    EXPECT_EQ(full[5].value, MacroValue(true));

    globals->bakedWithStationaryMainLight = false;
    model->updateLightingmap(nullptr, {}); // binds the built-in texture but keeps no lightmap
    EXPECT_EQ(model->lightmap, nullptr);
    EXPECT_EQ(names(model->getMacroPatches(0)).size(), 4U);
}

TEST_F(ModelTest, ScriptKindsRaiseEventsAndRunNativelyOnlyWhenCalledBack) {
    IntrusivePtr<Model> model = makeModel();
    model->type = 3;
    std::vector<uint32_t> heard;
    model->on<ModelEvent::UpdateUBO>([&](Model *, uint32_t stamp) { heard.push_back(stamp); });
    model->updateUBOs(5);
    EXPECT_EQ(heard, std::vector<uint32_t>{5});
    EXPECT_EQ(model->updateStamp, 0U);

    model->setCalledFromJS(true);
    model->updateUBOs(5);
    EXPECT_EQ(model->updateStamp, 5U);
    EXPECT_TRUE(model->calledFromJS);
    EXPECT_EQ(heard.size(), 1U);

    // A handler that calls back: its nested call runs natively, the outer call clears the flag.
    model->setCalledFromJS(false);
    model->on<ModelEvent::UpdateTransform>([](Model *m, uint32_t stamp) {
        m->setCalledFromJS(true);
        m->updateUBOs(stamp);
    });
    model->updateTransform(9);
    EXPECT_EQ(model->updateStamp, 9U);
    EXPECT_FALSE(model->calledFromJS);

    model->on<ModelEvent::GetMacroPatches>([](Model *, uint32_t index, std::vector<IMacroPatch> *out) {
        out->push_back({"FROM_SCRIPT", static_cast<int32_t>(index)});
    });
    const std::vector<IMacroPatch> patches = model->getMacroPatches(7);
    ASSERT_EQ(patches.size(), 1U);
    EXPECT_EQ(patches[0].value, MacroValue(int32_t{7}));
}

TEST_F(ModelTest, SubModelSlotsGrowWithGapsThatEveryLoopSkips) {
    IntrusivePtr<Model> model = makeModel();
    model->initSubModel(3, nullptr, nullptr);
    ASSERT_EQ(model->subModels.size(), 4U);
    EXPECT_EQ(model->subModels[1], nullptr);
    EXPECT_NE(model->subModels[3], nullptr);
    EXPECT_EQ(model->subModels[3]->getOwner(), model.get());

    model->initSubModel(0xFFFFFFFFU, nullptr, nullptr); // would grow the list to 2^32 entries
    model->initSubModel(Model::MAX_SUB_MODELS, nullptr, nullptr);
    EXPECT_EQ(model->subModels.size(), 4U);

    // None of these may touch the empty slots.
    model->setReflectionProbeType(2);
    model->onGlobalPipelineStateChanged();
    model->onGeometryChanged();
    model->setSubModelMaterial(1, nullptr);
    model->setSubModelMesh(2, nullptr);
    model->updateAttributesAndBinding(9);
    transform->setPosition({1, 2, 3});
    model->updateTransform(1);
    model->updateUBOs(1);
    model->updateLightingmap(nullptr, {});
    EXPECT_EQ(model->subModels[3]->getReflectionProbeType(), 2);
    model->destroy();
    EXPECT_TRUE(model->subModels.empty());
    EXPECT_EQ(model->localBuffer, nullptr);
}

TEST_F(ModelTest, LocalBlockIsWrittenByteForByte) {
    IntrusivePtr<Model> model = makeModel();
    model->initSubModel(0, nullptr, nullptr); // one sub-model drawn without instancing
    ASSERT_NE(model->localBuffer, nullptr);
    ASSERT_EQ(model->localBuffer->getSize(), Model::LOCAL_BLOCK_SIZE);
    transform->setPosition({1, 2, 3});
    transform->setScale({2, 4, 8});
    model->lightmapUVParam = {0.5F, 0.25F, 0.125F, 1.0F};
    model->setReflectionProbeId(4);
    model->setReflectionProbeBlendId(6);
    model->reflectionProbeType = 3;
    model->reflectionProbeBlendWeight = 0.75F;
    setReflectionProbeLookup([](int32_t id, ReflectionProbeSample *out) {
        if (id != 4 && id != 6) return false;
        out->position = {10.0F * static_cast<float>(id), 1, 2};
        out->size = {3, 4, 5};
        out->rgbe = id == 4;
        out->cubeMipmapLevel = id == 4 ? 7U : 1U;
        return true;
    });
    model->updateUBOs(1);

    const std::vector<float> expected{
        2, 0, 0, 0, 0, 4, 0, 0, 0, 0, 8, 0, 1, 2, 3, 1,                                // world
        0.5F, 0, 0, 0, 0, 0.25F, 0, 0, 0, 0, 0.125F, 0, 0, 0, 0, 1,                    // normal matrix
        0.5F, 0.25F, 0.125F, 1.0F,                                                     // lightmap UV
        0, 0, 4, 6,                                                                    // shadow bias, probe ids
        40, 1, 2, 0, 3, 4, 5, 1007,                                                    // probe
        60, 1, 2, 0.75F, 3, 4, 5, 1,                                                   // blend probe
    };
    ASSERT_EQ(expected.size() * 4, Model::LOCAL_BLOCK_SIZE);
    EXPECT_EQ(uploaded(model->localBuffer), bytesOf(expected));
    // Planar shadows force the block even when every sub-model is instanced.
    model->subModels[0]->setInstancedWorldMatrixIndex(0);
    model->invalidateLocalData();
    device->log().clear();
    model->updateUBOs(2);
    EXPECT_EQ(device->log().count("Buffer.update"), 0U);
    EXPECT_FALSE(model->localDataUpdated);
    data.planarShadows = true;
    model->invalidateLocalData();
    model->updateUBOs(3);
    EXPECT_EQ(device->log().count("Buffer.update"), 1U);
}

TEST_F(ModelTest, WorldBoundBlockAndBoxes) {
    IntrusivePtr<Model> model = makeModel();
    model->createBoundingShape(Vec3{-1, -2, -3}, Vec3{1, 2, 3});
    model->createBoundingShape(std::nullopt, Vec3{9, 9, 9}); // needs both corners
    ASSERT_NE(model->worldBounds, nullptr);
    EXPECT_EQ(model->worldBounds->halfExtents, Vec3(1, 2, 3));

    transform->setPosition({10, 0, 0});
    transform->setScale({2, 2, 2});
    model->updateTransform(1);
    EXPECT_EQ(model->worldBounds->center, Vec3(10, 0, 0));
    EXPECT_EQ(model->worldBounds->halfExtents, Vec3(2, 4, 6));
    EXPECT_EQ(model->modelBounds->halfExtents, Vec3(1, 2, 3));

    model->initWorldBoundDescriptors(0);
    ASSERT_EQ(model->worldBoundBuffer->getSize(), Model::WORLD_BOUND_BLOCK_SIZE);
    model->updateWorldBoundUBOs();
    EXPECT_EQ(uploaded(model->worldBoundBuffer), bytesOf({10, 0, 0, 0, 2, 4, 6, 1}));

    model->setBounds(nullptr); // refused
    EXPECT_NE(model->worldBounds, nullptr);
}

TEST_F(ModelTest, SHBlockUploadsNoMoreThanItsSizeWhateverArrayScriptHandsIn) {
    se::ScriptEngine engine; // the SH array is shared with script; outlives everything below
    engine.start();
    ASSERT_TRUE(engine.isValid());
    IntrusivePtr<Model> model = makeModel();
    model->useLightProbe = true;
    model->initSubModel(0, nullptr, nullptr);
    ASSERT_NE(model->localSHBuffer, nullptr);
    device->log().clear();
    ASSERT_EQ(model->getLocalSHData().length(), Model::SH_FLOATS);
    for (uint32_t i = 0; i < Model::SH_FLOATS; ++i) model->getLocalSHData().data()[i] = static_cast<float>(i);
    model->updateSHBuffer();
    std::vector<float> expected(Model::SH_FLOATS);
    for (uint32_t i = 0; i < Model::SH_FLOATS; ++i) expected[i] = static_cast<float>(i);
    EXPECT_EQ(uploaded(model->localSHBuffer), bytesOf(expected));

    // A four-float array from script: the rest of the block goes up as zeros, nothing is over-read.
    IntrusivePtr<ArrayBuffer> shortBuffer(new ArrayBuffer(16));
    model->getLocalSHData() = Float32Array(shortBuffer, 0, 16);
    for (int i = 0; i < 4; ++i) model->getLocalSHData().data()[i] = 1.0F;
    model->updateSHBuffer();
    std::vector<float> padded(Model::SH_FLOATS, 0.0F);
    std::fill_n(padded.begin(), 4, 1.0F);
    EXPECT_EQ(uploaded(model->localSHBuffer), bytesOf(padded));

    model->clearSHUBOs();
    EXPECT_EQ(uploaded(model->localSHBuffer), bytesOf(std::vector<float>(Model::SH_FLOATS, 0.0F)));

    // A buffer smaller than the block gets nothing.
    gfx::BufferInfo small{gfx::BufferUsageBit::UNIFORM, gfx::MemoryUsageBit::DEVICE, 16, 16};
    IntrusivePtr<gfx::Buffer> tooSmall(device->createBuffer(small));
    model->setLocalSHBuffer(tooSmall);
    model->updateSHBuffer();
    EXPECT_EQ(device->log().count("Buffer.update"), 3U);
}

TEST_F(ModelTest, MovedModelsReachTheSceneOctreeOnce) {
    IntrusivePtr<Model> model = makeModel();
    IntrusivePtr<ox::test::FakeRenderScene> scene(new ox::test::FakeRenderScene(journal));
    model->attachToScene(scene);
    EXPECT_TRUE(model->localDataUpdated);
    model->updateOctree();
    model->updateOctree(); // the flag is cleared by the first
    EXPECT_EQ(std::count(journal.calls.begin(), journal.calls.end(), "scene.updateOctree"), 1);
}

} // namespace
} // namespace ox::scene
