#include "MeshFixture.h"
#include "core/assets/MeshUtils.h"

namespace ox::test {
namespace {

using MeshDynamicTest = DeviceAssetTest;

template <typename T>
TypedArrayTemp<T> scriptArray(const std::vector<T> &values, se::Object::TypedArrayType type) {
    IntrusivePtr<ArrayBuffer> buffer =
        new ArrayBuffer(reinterpret_cast<const uint8_t *>(values.data()), static_cast<uint32_t>(values.size() * sizeof(T)));
    TypedArrayTemp<T> array;
    bindScriptView(array, type, buffer.get(), 0, buffer->byteLength());
    return array;
}

Float32Array floats(const std::vector<float> &values) { return scriptArray(values, se::Object::TypedArrayType::FLOAT32); }

IDynamicGeometry triangles(uint32_t vertexCount) {
    IDynamicGeometry geometry;
    std::vector<float> positions(size_t{vertexCount} * 3);
    for (size_t i = 0; i < positions.size(); ++i) positions[i] = static_cast<float>(i);
    geometry.positions = floats(positions);
    std::vector<uint16_t> indices(vertexCount);
    for (uint16_t i = 0; i < vertexCount; ++i) indices[i] = i;
    geometry.indices16 = scriptArray(indices, se::Object::TypedArrayType::UINT16);
    return geometry;
}

TEST_F(MeshDynamicTest, LayoutForCapacities) {
    const auto info = MeshUtils::createDynamicMeshInfo(triangles(3), std::nullopt);
    const auto &s = info.structInfo;
    ASSERT_EQ(s.vertexBundles.size(), 1U);
    EXPECT_EQ(s.vertexBundles[0].view.length, 12288U);
    EXPECT_EQ(s.primitives[0].indexView->offset, 12288U);
    EXPECT_EQ(s.primitives[0].indexView->length, 2048U);
    EXPECT_EQ(info.data.byteLength(), 14336U);

    IDynamicGeometry colored;
    colored.positions = floats({0, 0, 0});
    colored.normals = floats({0, 1, 0});
    colored.uvs = floats({});
    colored.colors = floats({1, 1, 1, 1});
    const auto many = MeshUtils::createDynamicMeshInfo(colored, ICreateDynamicMeshOptions{2, 100, 0});
    std::vector<uint32_t> offsets;
    std::vector<uint32_t> streams;
    for (const auto &bundle : many.structInfo.vertexBundles) {
        offsets.push_back(bundle.view.offset);
        streams.push_back(bundle.attributes[0].stream);
    }
    EXPECT_EQ(offsets, (std::vector<uint32_t>{0, 1200, 2400, 4000, 5200, 6400}));
    EXPECT_EQ(streams, (std::vector<uint32_t>{0, 1, 2, 0, 1, 2})) << "an empty uv list takes no stream";
    EXPECT_EQ(many.data.byteLength(), 8000U);
}

TEST_F(MeshDynamicTest, UpdateWritesDataBuffersAndDrawCounts) {
    IntrusivePtr<Mesh> mesh = MeshUtils::createDynamicMesh(0, triangles(30));
    ASSERT_EQ(mesh->getSubMeshCount(), 1U);
    const auto &subMesh = mesh->getRenderingSubMeshes()[0];
    EXPECT_EQ(subMesh->getDrawInfo()->vertexCount, 30U);
    EXPECT_EQ(subMesh->getDrawInfo()->indexCount, 30U);
    EXPECT_EQ(recorded(subMesh->getVertexBuffers()[0].get())->lastUpdate().size(), 360U);
    EXPECT_EQ(std::get<Float32Array>(mesh->readAttribute(0, "a_position")).data()[89], 89.0F) << "data mirrors the GPU";
    mesh->updateSubMesh(0, triangles(3));
    EXPECT_EQ(mesh->getStruct().vertexBundles[0].view.count, 3U);
    float beyond = 0;
    std::memcpy(&beyond, mesh->getData().data() + 36, 4);
    EXPECT_EQ(beyond, 9.0F) << "bytes past the new geometry stay";
}

TEST_F(MeshDynamicTest, BoundsCoverTheUpdatedSubMeshes) {
    IntrusivePtr<Mesh> mesh = MeshUtils::createDynamicMesh(0, triangles(3), nullptr, ICreateDynamicMeshOptions{3, 16, 16});
    auto boxed = [](float lo, float hi) {
        IDynamicGeometry g = triangles(3);
        g.minPos = Vec3(lo, lo, lo);
        g.maxPos = Vec3(hi, hi, hi);
        return g;
    };
    mesh->updateSubMesh(0, boxed(-1, 0));
    mesh->updateSubMesh(1, boxed(2, 3));
    EXPECT_EQ(*mesh->getMinPosition(), Vec3(-1, -1, -1));
    EXPECT_EQ(*mesh->getMaxPosition(), Vec3(3, 3, 3));
    const auto hash = mesh->getStruct().vertexBundles[0].view.count;
    mesh->updateSubMesh(-1, boxed(-9, 9));
    mesh->updateSubMesh(3, boxed(-9, 9));
    EXPECT_EQ(*mesh->getMaxPosition(), Vec3(3, 3, 3));
    EXPECT_EQ(mesh->getStruct().vertexBundles[0].view.count, hash);
}

// Mend: geometry beyond the capacities, or not matching the bundles, is refused whole.
TEST_F(MeshDynamicTest, UpdatesBeyondCapacityAreRefused) {
    IntrusivePtr<Mesh> mesh = MeshUtils::createDynamicMesh(0, triangles(3), nullptr, ICreateDynamicMeshOptions{1, 8, 8});
    struct Case {
        const char *name;
        IDynamicGeometry geometry;
    };
    IDynamicGeometry tooManyIndices = triangles(3);
    tooManyIndices.indices16 = scriptArray(std::vector<uint16_t>(9, 0), se::Object::TypedArrayType::UINT16);
    IDynamicGeometry extraNormals = triangles(3);
    extraNormals.normals = floats({0, 1, 0, 0, 1, 0, 0, 1, 0});
    Case cases[] = {{"vertices", triangles(9)}, {"indices", std::move(tooManyIndices)}, {"attributes", std::move(extraNormals)}};
    for (auto &c : cases) {
        const std::string log = logOf([&] { mesh->updateSubMesh(0, c.geometry); });
        EXPECT_NE(log.find("nothing is written"), std::string::npos) << c.name;
        EXPECT_EQ(mesh->getRenderingSubMeshes()[0]->getDrawInfo()->vertexCount, 3U) << c.name;
    }
    // Mend: a layout replaced after the upload cannot steer writes outside the data.
    MeshStruct moved = mesh->getStruct();
    moved.vertexBundles[0].view.offset = 0x7FFFFFF0U;
    mesh->setStruct(moved);
    const std::string movedLog = logOf([&] { mesh->updateSubMesh(0, triangles(3)); });
    EXPECT_NE(movedLog.find("nothing is written"), std::string::npos);

    IDynamicGeometry empty;
    empty.positions = floats({0, 0, 0});
    empty.customAttributes = std::vector<DynamicCustomAttribute>(1);
    const std::string log = logOf([&] { EXPECT_EQ(MeshUtils::createDynamicMesh(0, empty), nullptr); });
    EXPECT_NE(log.find("no size"), std::string::npos) << "a zero-size custom attribute";
    EXPECT_EQ(MeshUtils::createDynamicMesh(0, triangles(3), nullptr, ICreateDynamicMeshOptions{70000, 70000, 0}), nullptr);
}

} // namespace
} // namespace ox::test
