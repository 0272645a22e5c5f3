#include <gtest/gtest.h>

#include "script/jswrapper/v8/ScriptEngine.h"
#include "core/assets/MeshGeometry.h"
#include "core/assets/Primitives.h"
#include "core/geometry/Ray.h"
#include "scene/Model.h"
#include "scene/ModelRaycast.h"
#include "scene/SceneTestSupport.h"

namespace ox::scene {
namespace {

using test::PipelineFixture;

TEST_F(PipelineFixture, RayModelCastsInTheNodesSpace) {
    se::ScriptEngine engine; // mesh data lives in script array buffers; outlives the mesh below
    engine.start();
    ASSERT_TRUE(engine.isValid());
    IntrusivePtr<Mesh> box = MeshUtils::createMesh(createGeometry(PrimitiveType::BOX));
    box->initialize();
    IntrusivePtr<Node> node(new Node("scaled"));
    node->setScale(Vec3(2, 2, 2));
    IntrusivePtr<Model> model(new Model());
    model->initialize();
    model->setNode(node);
    model->initSubModel(0, nullptr, nullptr); // the slot; drawing needs passes, casting does not
    model->setSubModelMesh(0, box->getRenderingSubMeshes()[0]);

    const geometry::Ray ray(0.1F, 0.2F, 5, 0, 0, -1);
    geometry::IRayMeshOptions options;
    options.mode = geometry::RaycastMode::CLOSEST;
    options.hits.emplace();
    options.subMeshIndices.emplace();
    EXPECT_FLOAT_EQ(geometry::rayModel(ray, model.get(), &options), 4.0F) << "the face of the doubled box at z = 1";
    EXPECT_EQ(*options.subMeshIndices, std::vector<uint32_t>{0});
    EXPECT_EQ(geometry::rayModel(geometry::Ray(3, 0, 5, 0, 0, -1), model.get()), 0.0F) << "passes beside it";
    model->setWorldBounds(new geometry::AABB(50, 0, 0, 1, 1, 1));
    EXPECT_EQ(geometry::rayModel(ray, model.get()), 0.0F) << "world bounds elsewhere reject the ray";
    model->destroy();
}

} // namespace
} // namespace ox::scene
