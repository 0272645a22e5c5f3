#include "MeshFixture.h"
#include "core/assets/MeshGeometry.h"
#include "core/assets/MeshRaycast.h"
#include "core/assets/Primitives.h"
#include "core/geometry/Ray.h"

namespace ox::test {
namespace {

using MeshRaycastTest = DeviceAssetTest;
using geometry::Ray;
using geometry::RaycastMode;

TEST_F(MeshRaycastTest, BoxPrimitive) {
    IntrusivePtr<Mesh> box = MeshUtils::createMesh(createGeometry(PrimitiveType::BOX));
    const Ray straight(0.1F, 0.2F, 5, 0, 0, -1);
    EXPECT_FLOAT_EQ(geometry::rayMesh(straight, box.get()), 4.5F);
    geometry::IRayMeshOptions all;
    all.mode = RaycastMode::ALL;
    all.doubleSided = true;
    all.hits.emplace();
    all.subMeshIndices.emplace();
    EXPECT_FLOAT_EQ(geometry::rayMesh(straight, box.get(), &all), 5.5F) << "the last hit in triangle order";
    EXPECT_EQ(all.hits->size(), 2U) << "front and back faces";
    EXPECT_EQ(geometry::rayMesh(Ray(3, 3, 5, 0, 0, -1), box.get()), 0.0F) << "misses the bounds";
    geometry::IRaySubMeshOptions nearOnly;
    nearOnly.distance = 4.0F;
    EXPECT_EQ(geometry::raySubMesh(straight, box->getRenderingSubMeshes()[0].get(), &nearOnly), 0.0F);
}

// Mend: the kept hit of a CLOSEST cast names the nearest triangle's vertices, even when a later
// sub-mesh is hit farther away.
TEST_F(MeshRaycastTest, ClosestKeepsTheNearestTrianglesVertices) {
    std::vector<float> positions{-1, -1, 1, 1, -1, 1, 0, 1, 1, -1, -1, -1, 1, -1, -1, 0, 1, -1};
    std::vector<uint8_t> bytes;
    appendValues(bytes, positions);
    appendValues(bytes, std::vector<uint16_t>{0, 1, 2, 3, 4, 5});
    MeshCreateInfo info;
    info.structInfo.vertexBundles = {bundle({0, 72, 6, 12}, {attribute("a_position", gfx::Format::RGB32F)})};
    info.structInfo.primitives = {primitive({0}, IMeshBufferView{72, 6, 3, 2}), primitive({0}, IMeshBufferView{78, 6, 3, 2})};
    info.data = bytesArray(bytes);
    IntrusivePtr<Mesh> mesh = new Mesh();
    mesh->reset(std::move(info));
    geometry::IRayMeshOptions closest;
    closest.mode = RaycastMode::CLOSEST;
    closest.hits.emplace();
    closest.subMeshIndices.emplace();
    EXPECT_FLOAT_EQ(geometry::rayMesh(Ray(0, 0, 5, 0, 0, -1), mesh.get(), &closest), 4.0F);
    ASSERT_EQ(closest.hits->size(), 1U);
    EXPECT_EQ(closest.hits->front().distance, 4.0F);
    EXPECT_EQ(closest.hits->front().vertex0, 0U);
    EXPECT_EQ(*closest.subMeshIndices, std::vector<uint32_t>{0});
}

} // namespace
} // namespace ox::test
