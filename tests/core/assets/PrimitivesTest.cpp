#include <cmath>

#include "MeshFixture.h"
#include "core/assets/MeshGeometry.h"
#include "core/assets/Primitives.h"

namespace ox::test {
namespace {

using PrimitivesTest = ScriptAssetTest;

Vec3 at(const std::vector<float> &list, uint32_t i) { return {list[i * 3], list[i * 3 + 1], list[i * 3 + 2]}; }

TEST(PrimitiveShapes, CountsAndBounds) {
    struct Case {
        PrimitiveType type;
        size_t vertices;
        size_t indices;
        float radius;
    };
    const Case cases[] = {
        {PrimitiveType::BOX, 24, 36, std::sqrt(0.75F)}, {PrimitiveType::SPHERE, 1089, 6144, 0.5F},
        {PrimitiveType::CYLINDER, 196, 384, std::sqrt(1.25F)}, {PrimitiveType::CONE, 131, 288, std::sqrt(0.5F)},
        {PrimitiveType::CAPSULE, 1155, 6144, 1.0F},     {PrimitiveType::TORUS, 1089, 6144, 0.5F},
        {PrimitiveType::PLANE, 121, 600, std::sqrt(200.0F)}, {PrimitiveType::QUAD, 4, 6, 0.70710677F},
        {static_cast<PrimitiveType>(8), 24, 36, std::sqrt(0.75F)},
    };
    for (const auto &c : cases) {
        const IGeometry g = createGeometry(c.type);
        const auto name = static_cast<int>(c.type);
        EXPECT_EQ(g.positions.size() / 3, c.vertices) << name;
        ASSERT_TRUE(g.indices.has_value());
        EXPECT_EQ(g.indices->size(), c.indices) << name;
        EXPECT_FLOAT_EQ(*g.boundingRadius, c.radius) << name;
        for (uint32_t v = 0; v < g.positions.size() / 3; ++v) {
            const Vec3 p = at(g.positions, v);
            for (int axis = 0; axis < 3; ++axis) {
                const float value = axis == 0 ? p.x : axis == 1 ? p.y : p.z;
                const float lo = axis == 0 ? g.minPos->x : axis == 1 ? g.minPos->y : g.minPos->z;
                const float hi = axis == 0 ? g.maxPos->x : axis == 1 ? g.maxPos->y : g.maxPos->z;
                EXPECT_GE(value, lo - 1e-5F) << name << " vertex " << v;
                EXPECT_LE(value, hi + 1e-5F) << name << " vertex " << v;
            }
            if (g.normals) {
                EXPECT_NEAR(at(*g.normals, v).length(), 1.0F, 1e-5F) << name << " vertex " << v;
            }
        }
        for (uint32_t index : *g.indices) {
            EXPECT_LT(index, c.vertices) << name;
        }
    }
    const IGeometry sphere = createGeometry(PrimitiveType::SPHERE);
    EXPECT_EQ(at(sphere.positions, 0), Vec3(0, -0.5F, 0));
    EXPECT_FLOAT_EQ(at(*createGeometry(PrimitiveType::CONE).normals, 0).y * std::sqrt(1 + 0.0625F), 0.25F)
        << "the cone's slope is the squared radius difference over the height";
}

// Front faces wind counter-clockwise seen from where their normals point.
TEST(PrimitiveShapes, WindingAgreesWithNormals) {
    for (uint32_t t = 0; t < 8; ++t) {
        const IGeometry g = createGeometry(static_cast<PrimitiveType>(t));
        ASSERT_TRUE(g.normals.has_value());
        for (size_t i = 0; i + 2 < g.indices->size(); i += 3) {
            const uint32_t a = (*g.indices)[i];
            const uint32_t b = (*g.indices)[i + 1];
            const uint32_t c = (*g.indices)[i + 2];
            Vec3 face;
            Vec3::cross(at(g.positions, b) - at(g.positions, a), at(g.positions, c) - at(g.positions, a), &face);
            if (face.length() < 1e-6F) continue; // poles and cap centres make degenerate triangles
            const Vec3 normal = at(*g.normals, a) + at(*g.normals, b) + at(*g.normals, c);
            EXPECT_GT(face.dot(normal), 0.0F) << "shape " << t << " triangle " << i / 3;
        }
    }
}

// Mend: grids of 0 segments give fractions of 0, not NaN; huge counts are refused.
TEST(PrimitiveShapes, DegenerateAndHugeSegmentCounts) {
    const IGeometry flat = plane(IPlaneOptions{{}, 2, 2, 0, 0});
    ASSERT_EQ(flat.positions.size(), 3U);
    for (float value : flat.positions) {
        EXPECT_FALSE(std::isnan(value));
    }
    EXPECT_TRUE(flat.indices->empty());
    ISphereOptions huge;
    huge.segments = 100000;
    EXPECT_TRUE(sphere(1, huge).positions.empty());
}

TEST(PrimitiveShapes, OptionsOfAnotherKindUseTheDefaults) {
    const IGeometry g = createGeometry(PrimitiveType::SPHERE, PrimitiveOptions{IBoxOptions{}});
    EXPECT_EQ(g.positions.size() / 3, 1089U);
    IBoxOptions wide;
    wide.width = 4;
    EXPECT_EQ(createGeometry(PrimitiveType::BOX, PrimitiveOptions{wide}).maxPos->x, 2.0F);
    IGeometryOptions noUV;
    noUV.includeUV = false;
    EXPECT_FALSE(createGeometry(PrimitiveType::QUAD, PrimitiveOptions{noUV}).uvs.has_value());
}

TEST_F(PrimitivesTest, MeshCreationLaysOutChannelsAndIndices) {
    IGeometry all;
    all.positions.assign(9, 1);
    all.normals = std::vector<float>(9, 0);
    all.uvs = std::vector<float>(6, 0);
    all.tangents = std::vector<float>(12, 0);
    all.colors = std::vector<float>{255, 0, 0, 255, 0, 0, 0, 0, 0, 0, 0, 0};
    all.attributes = std::vector<gfx::Attribute>{attribute("a_color", gfx::Format::RGBA8), attribute("a_color", gfx::Format::R8)};
    all.indices = std::vector<uint32_t>{0, 1, 70000};
    const MeshCreateInfo info = MeshUtils::createMeshInfo(all);
    const auto &view = info.structInfo.vertexBundles[0].view;
    EXPECT_EQ(view.stride, 52U) << "12 + 12 + 8 + 16 + 4 bytes of RGBA8";
    EXPECT_EQ(info.data.data()[48], 255) << "255.0 is stored as byte 255";
    const auto &indexView = *info.structInfo.primitives[0].indexView;
    EXPECT_EQ(indexView.stride, 4U) << "mend: an index past 65,535 makes the list 32-bit";
    uint32_t last = 0;
    std::memcpy(&last, info.data.data() + indexView.offset + 8, 4);
    EXPECT_EQ(last, 70000U);
    EXPECT_FALSE(info.structInfo.minPosition.has_value()) << "bounds only on request";

    IGeometry odd;
    odd.positions.assign(9, 1);
    odd.attributes = std::vector<gfx::Attribute>{attribute("a_position", gfx::Format::RGB8)};
    odd.indices = std::vector<uint32_t>{};
    const MeshCreateInfo oddInfo = MeshUtils::createMeshInfo(odd, ICreateMeshOptions{true});
    EXPECT_EQ(oddInfo.structInfo.primitives[0].indexView->offset, 10U);
    EXPECT_EQ(oddInfo.structInfo.primitives[0].indexView->count, 0U);
    EXPECT_EQ(*oddInfo.structInfo.maxPosition, Vec3(1, 1, 1));

    IGeometry halves;
    halves.positions = {1.5F, -2, 0.25F};
    halves.attributes = std::vector<gfx::Attribute>{attribute("a_position", gfx::Format::RGB16F)};
    const MeshCreateInfo halfInfo = MeshUtils::createMeshInfo(halves);
    _Float16 stored[3];
    std::memcpy(stored, halfInfo.data.data(), 6);
    EXPECT_EQ(static_cast<float>(stored[1]), -2.0F) << "mend: half-float channels hold IEEE halves";
}

TEST_F(PrimitivesTest, PrimitiveAssetRebuildsOnLoad) {
    IntrusivePtr<Primitive> sphere = new Primitive(PrimitiveType::SPHERE);
    sphere->onLoaded();
    EXPECT_EQ(sphere->getStruct().vertexBundles[0].view.count, 1089U);
    EXPECT_EQ(*sphere->getMaxPosition(), Vec3(0.5F, 0.5F, 0.5F));
}

} // namespace
} // namespace ox::test
