#pragma once
// A classic pipeline over the scene fixture's recording device and root: the test runtime hands
// its scene data to the render scenes, so a scene activated here culls through the pipeline's
// octree. Helpers make cameras looking down -z, models with boxes, and sub-models with passes of
// the stand-in effect.

#include <memory>
#include <string>
#include <vector>

#include "core/assets/RenderingSubMesh.h"
#include "core/geometry/AABB.h"
#include "core/geometry/Frustum.h"
#include "core/scene-graph/ServiceDoubles.h"
#include "base/Object.h"
#include "math/Mat4.h"
#include "math/Quaternion.h"
#include "renderer/pipeline/classic/CSMLayers.h"
#include "renderer/pipeline/classic/PipelineSceneData.h"
#include "renderer/pipeline/classic/RenderPipeline.h"
#include "scene/Camera.h"
#include "scene/LODGroup.h"
#include "scene/Model.h"
#include "scene/Octree.h"
#include "scene/RenderScene.h"
#include "scene/SceneFixture.h"
#include "scene/SubModel.h"

namespace ox::pipeline::test {

class TestPipeline final : public RenderPipeline {
public:
    TestPipeline() { _pipelineSceneData = new PipelineSceneData(); }
    using RenderPipeline::generateConstantMacros;
    void setSize(uint32_t width, uint32_t height) {
        _width = width;
        _height = height;
    }
    void setCommandBuffer(gfx::CommandBuffer *cmdBuff) { _commandBuffers = {cmdBuff}; }
    void setQueryPool(gfx::QueryPool *pool) { _queryPools = {pool}; }
    size_t quadCount() const { return _quadIA.size(); }
    // The device's own objects are not the pipeline's to destroy.
    bool destroy() override {
        _commandBuffers.clear();
        _queryPools.clear();
        return RenderPipeline::destroy();
    }
};

class ClassicFixture : public scene::test::SceneFixture {
protected:
    void SetUp() override {
        scene::test::SceneFixture::SetUp();
        pipeline = new TestPipeline();
        data = pipeline->getPipelineSceneData();
        runtime->sceneData = data;
        renderScene = new scene::RenderScene();
        ASSERT_TRUE(renderScene->initialize({"scene"}));
        renderScene->activate();
    }
    void TearDown() override {
        renderScene->destroy();
        renderScene = nullptr;
        subMesh = nullptr;
        window.reset();
        if (pipeline) pipeline->destroy();
        pipeline = nullptr;
        OXObject::deferredDestroy();
        data = nullptr;
        scene::test::SceneFixture::TearDown();
    }

    // At `position`, looking down -z, a 90-degree perspective from 1 to 100.
    IntrusivePtr<scene::Camera> newCamera(const Vec3 &position = {}) {
        IntrusivePtr<scene::Camera> camera(new scene::Camera(device));
        camera->name = "eye";
        camera->scene = renderScene;
        camera->position = position;
        camera->forward = Vec3(0.0F, 0.0F, -1.0F);
        Mat4 transform;
        Mat4::fromRT(Quaternion(), position, &transform);
        geometry::Frustum::createPerspective(camera->frustum, 1.5707964F, 1.0F, 1.0F, 100.0F, transform);
        camera->visibility = 0xFFFFFFFFU;
        return camera;
    }
    services::RenderWindow *newWindow(uint32_t width, uint32_t height) {
        window = std::make_unique<ox::test::FakeRenderWindow>(journal);
        window->width = width;
        window->height = height;
        return window.get();
    }
    // Enabled, seen through its visibility flags, with a node at the box's centre.
    IntrusivePtr<scene::Model> boxModel(const Vec3 &center, float half = 1.0F) {
        IntrusivePtr<scene::Model> model(new scene::Model());
        model->enabled = true;
        model->visFlags = 1;
        model->node = new Node("model");
        model->node->setPosition(center);
        model->transform = model->node;
        model->worldBounds = new geometry::AABB(center.x, center.y, center.z, half, half, half);
        return model;
    }
    CSMLayers &layers() const { return *data->getCSMLayers(); }
    // Two level-of-detail levels of one box each at (0, 0, -10), seen by an orthographic camera
    // near enough for level 0 only, so the scene's update drops level 1.
    struct TwoLevelLod {
        IntrusivePtr<scene::LODGroup> group;
        std::vector<IntrusivePtr<scene::Model>> levels;
        IntrusivePtr<scene::Camera> camera;
    };
    TwoLevelLod addTwoLevelLod(bool castShadow) {
        TwoLevelLod lod;
        lod.group = new scene::LODGroup();
        lod.group->node = new Node("group");
        for (float threshold : {0.5F, 0.25F}) {
            IntrusivePtr<scene::LODData> level(new scene::LODData());
            level->screenUsagePercentage = threshold;
            IntrusivePtr<scene::Model> model = boxModel({0, 0, -10});
            model->castShadow = castShadow;
            level->addModel(model);
            lod.levels.push_back(model);
            lod.group->insertLOD(lod.group->getLodCount(), level);
            renderScene->addModel(model);
        }
        lod.camera = newCamera();
        lod.camera->projectionType = scene::CameraProjection::ORTHO;
        lod.camera->matProj.m[5] = 2.0F; // near enough for level 0 only
        lod.camera->node = new Node("eye");
        renderScene->addCamera(lod.camera);
        renderScene->addLODGroup(lod.group);
        renderScene->update(0);
        return lod;
    }
    // Turns the scene data's octree on over a wide box and puts every bounded model of the scene in it.
    void enableOctree() {
        scene::OctreeInfo info;
        info.enabled = true;
        info.minPos = {-1100, -1100, -1100};
        info.maxPos = {1100, 1100, 1100};
        info.depth = 8;
        data->getOctree()->initialize(info);
        for (const auto &model : renderScene->getModels()) {
            if (model->getWorldBounds()) data->getOctree()->insert(model);
        }
    }

    // A stand-in pass: blended or not, in that phase, of that priority, instanced when asked.
    IntrusivePtr<scene::Pass> standinPass(bool blend, const std::string &phase = "default", int32_t priority = 128,
                                          bool instancing = false) {
        IPassInfoFull info = description(0);
        (*info.blendState->targets)[0].blend = blend;
        info.phase = phase;
        info.priority = priority;
        if (instancing) info.defines["USE_INSTANCING"] = true;
        return makePass(info);
    }
    // A sub-model of the model over the passes, listed last in the model.
    scene::SubModel *addSubModel(scene::Model &model, const std::vector<IntrusivePtr<scene::Pass>> &passes) {
        if (!subMesh) {
            gfx::Attribute position;
            position.name = "a_position";
            position.format = gfx::Format::RGB32F;
            subMesh = new RenderingSubMesh({}, {position}, gfx::PrimitiveMode::TRIANGLE_LIST);
        }
        auto list = std::make_shared<std::vector<IntrusivePtr<scene::Pass>>>(passes);
        IntrusivePtr<scene::SubModel> sub(new scene::SubModel());
        EXPECT_TRUE(sub->initialize(subMesh, list, {}));
        sub->setOwner(&model);
        model.subModels.push_back(sub);
        return sub;
    }

    IntrusivePtr<RenderingSubMesh> subMesh;

    IntrusivePtr<TestPipeline> pipeline;
    PipelineSceneData *data{nullptr};
    IntrusivePtr<scene::RenderScene> renderScene;
    ox::test::Journal journal;
    std::unique_ptr<ox::test::FakeRenderWindow> window;
};

} // namespace ox::pipeline::test
