#include "MeshFixture.h"
#include "core/assets/MeshGeometry.h"

namespace ox::test {
namespace {

using SubMeshCachesTest = DeviceAssetTest;

IntrusivePtr<Mesh> meshOf(std::vector<float> positions, gfx::Format format, std::optional<std::vector<uint32_t>> indices = {}) {
    IGeometry g;
    g.positions = std::move(positions);
    g.attributes = std::vector<gfx::Attribute>{attribute("a_position", format)};
    g.indices = std::move(indices);
    IntrusivePtr<Mesh> mesh = MeshUtils::createMesh(g);
    mesh->initialize();
    return mesh;
}

TEST_F(SubMeshCachesTest, GeometricInfoByPositionFormat) {
    struct Case {
        const char *name;
        std::vector<float> stored;
        gfx::Format format;
        std::vector<float> positions;
        Vec3 min;
        Vec3 max;
    };
    const Case cases[] = {
        {"RGB32F", {1, 2, 3, -1, 5, 0}, gfx::Format::RGB32F, {1, 2, 3, -1, 5, 0}, {-1, 2, 0}, {1, 5, 3}},
        {"RG32F", {1, 2, 3, -4}, gfx::Format::RG32F, {1, 2, 3, -4}, {1, -4, 0}, {3, 2, 0}},
        {"RGBA32F", {1, 2, 3, 9, 4, 0, -1, 9}, gfx::Format::RGBA32F, {1, 2, 3, 4, 0, -1}, {1, 0, -1}, {4, 2, 3}},
        {"RGBA16F", {1, 2, 3, 9, 4, 0, -1, 9}, gfx::Format::RGBA16F, {1, 2, 3, 4, 0, -1}, {1, 0, -1}, {4, 2, 3}},
    };
    for (const auto &c : cases) {
        auto mesh = meshOf(c.stored, c.format, std::vector<uint32_t>{0, 1, 1});
        const IGeometricInfo &info = mesh->getRenderingSubMeshes()[0]->getGeometricInfo();
        EXPECT_EQ(std::vector<float>(info.positions.data(), info.positions.data() + info.positions.length()), c.positions)
            << c.name;
        EXPECT_EQ(info.boundingBox.min, c.min) << c.name;
        EXPECT_EQ(info.boundingBox.max, c.max) << c.name;
        ASSERT_TRUE(info.indices.has_value());
        EXPECT_EQ(std::get<Uint16Array>(*info.indices).length(), 3U) << c.name;
        EXPECT_EQ(&mesh->getRenderingSubMeshes()[0]->getGeometricInfo(), &info) << "cached";
    }
    auto bytes = meshOf({1, 2, 3}, gfx::Format::RGB8);
    const IGeometricInfo &none = bytes->getRenderingSubMeshes()[0]->getGeometricInfo();
    EXPECT_EQ(none.positions.length(), 0U);
    EXPECT_FALSE(none.indices.has_value());
}

TEST_F(SubMeshCachesTest, FlatBuffersWriteVerticesInIndexOrder) {
    auto mesh = meshOf({0, 0, 0, 1, 1, 1, 2, 2, 2}, gfx::Format::RGB32F, std::vector<uint32_t>{2, 0, 2, 1});
    auto &subMesh = *mesh->getRenderingSubMeshes()[0];
    subMesh.genFlatBuffers();
    ASSERT_EQ(subMesh.getFlatBuffers().size(), 1U);
    const IFlatBuffer &flat = subMesh.getFlatBuffers()[0];
    EXPECT_EQ(flat.count, 4U);
    EXPECT_EQ(flat.stride, 12U);
    std::vector<float> values(12);
    std::memcpy(values.data(), flat.buffer.data(), 48);
    EXPECT_EQ(values, (std::vector<float>{2, 2, 2, 0, 0, 0, 2, 2, 2, 1, 1, 1}));
}

TEST_F(SubMeshCachesTest, JointsAreRemappedThroughTheJointMap) {
    IGeometry g;
    g.positions = {0, 0, 0, 1, 1, 1};
    g.customAttributes = std::vector<CustomAttribute>{{attribute("a_joints", gfx::Format::RGBA8UI), {7, 3, 9, 0, 3, 3, 3, 3}}};
    MeshCreateInfo info = MeshUtils::createMeshInfo(g);
    info.structInfo.jointMaps = std::vector<std::vector<uint32_t>>{{0, 3, 7}};
    info.structInfo.primitives[0].jointMapIndex = 0;
    IntrusivePtr<Mesh> mesh = new Mesh();
    mesh->reset(std::move(info));
    auto &subMesh = *mesh->getRenderingSubMeshes()[0];
    const auto &mapped = subMesh.getJointMappedBuffers();
    ASSERT_EQ(mapped.size(), 1U);
    EXPECT_NE(mapped[0].get(), subMesh.getVertexBuffers()[0].get());
    const auto &uploaded = recorded(mapped[0].get())->lastUpdate();
    ASSERT_EQ(uploaded.size(), 32U);
    EXPECT_EQ(std::vector<uint8_t>(uploaded.begin() + 12, uploaded.begin() + 16), (std::vector<uint8_t>{2, 1, 255, 0}))
        << "9 is not in the map: -1 in one byte";
    EXPECT_EQ(mesh->getData().data()[12], 7) << "the mesh data keeps the stored joints";
    EXPECT_EQ(&subMesh.getJointMappedBuffers(), &mapped);
}

} // namespace
} // namespace ox::test
