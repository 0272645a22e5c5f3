#include <cstdint>
#include <vector>

#include "GeometryTestSupport.h"
#include "math/Math.h"
#include "core/geometry/Ray.h"
#include "core/geometry/Raycast.h"
#include "math/Mat4.h"

namespace ox::geometry::test {
namespace {

// Unit quads facing +z at z = 0, -2 and -5 (two counter-clockwise triangles each), so a ray
// down -z from z = 10 hits at 10, 12 and 15.
const std::vector<float> POSITIONS = {
    -1, -1, 0,  1, -1, 0,  1, 1, 0,  -1, 1, 0,
    -1, -1, -2, 1, -1, -2, 1, 1, -2, -1, 1, -2,
    -1, -1, -5, 1, -1, -5, 1, 1, -5, -1, 1, -5,
};
const std::vector<uint32_t> QUAD_LIST = {0, 1, 2, 0, 2, 3, 4, 5, 6, 4, 6, 7, 8, 9, 10, 8, 10, 11};

template <typename Index>
GeometricInfoView view(const std::vector<Index> &indices, IndexKind kind, TrianglePrimitive mode = TrianglePrimitive::LIST) {
    GeometricInfoView g;
    g.positions = POSITIONS.data();
    g.positionCount = POSITIONS.size();
    g.indices = indices.data();
    g.indexCount = indices.size();
    g.indexKind = kind;
    g.boundsMin = Vec3(-1, -1, -5);
    g.boundsMax = Vec3(1, 1, 0);
    g.primitiveMode = static_cast<uint32_t>(mode);
    return g;
}

const Ray DOWN(0.5F, -0.25F, 10, 0, 0, -1);

TEST(RaycastTest, ModesOverThreeIndexWidths) {
    const std::vector<uint8_t> u8(QUAD_LIST.begin(), QUAD_LIST.end());
    const std::vector<uint16_t> u16(QUAD_LIST.begin(), QUAD_LIST.end());
    const GeometricInfoView views[] = {view(u8, IndexKind::U8), view(u16, IndexKind::U16), view(QUAD_LIST, IndexKind::U32)};
    for (const GeometricInfoView &g : views) {
        IRaySubMeshOptions all;
        all.mode = RaycastMode::ALL;
        all.hits.emplace();
        EXPECT_FLOAT_EQ(rayGeometry(DOWN, g, &all), 15);
        ASSERT_EQ(all.hits->size(), 3U);
        EXPECT_FLOAT_EQ((*all.hits)[0].distance, 10);
        EXPECT_EQ((*all.hits)[1].vertex0, 4U);
        EXPECT_EQ((*all.hits)[1].vertex1, 5U);
        EXPECT_EQ((*all.hits)[1].vertex2, 6U);

        IRaySubMeshOptions any;
        any.hits.emplace();
        EXPECT_FLOAT_EQ(rayGeometry(DOWN, g, &any), 10);
        EXPECT_EQ(any.hits->size(), 1U);

        IRaySubMeshOptions closest;
        closest.mode = RaycastMode::CLOSEST;
        closest.hits.emplace(2); // two stale entries: the first is overwritten, the rest kept
        const Ray up(0.5F, -0.25F, -10, 0, 0, 1);
        closest.doubleSided = true;
        EXPECT_FLOAT_EQ(rayGeometry(up, g, &closest), 5);
        EXPECT_FLOAT_EQ(closest.hits->front().distance, 5);
        EXPECT_EQ(closest.hits->front().vertex0, 8U);
        EXPECT_EQ(closest.hits->size(), 2U);
        closest.doubleSided = false;
        EXPECT_EQ(rayGeometry(up, g, &closest), 0); // back faces only
    }
    EXPECT_FLOAT_EQ(rayGeometry(DOWN, views[2], nullptr), 10);
}

TEST(RaycastTest, DistanceBoundAndBoundsPretest) {
    const GeometricInfoView g = view(QUAD_LIST, IndexKind::U32);
    IRaySubMeshOptions opt;
    opt.mode = RaycastMode::ALL;
    opt.hits.emplace();
    opt.distance = 12;
    EXPECT_FLOAT_EQ(rayGeometry(DOWN, g, &opt), 12); // a hit at exactly the bound counts, 15 does not
    EXPECT_EQ(opt.hits->size(), 2U);

    // Bounds that the ray misses hide the triangles.
    GeometricInfoView elsewhere = g;
    elsewhere.boundsMin = Vec3(5, 5, 5);
    elsewhere.boundsMax = Vec3(6, 6, 6);
    EXPECT_EQ(rayGeometry(DOWN, elsewhere, nullptr), 0);
}

TEST(RaycastTest, StripsFansAndShortLists) {
    // Strip 0 1 3 2: triangles (0 1 3) and (3 1 2), the second with its first two swapped so
    // that both face +z.
    const std::vector<uint16_t> strip = {0, 1, 3, 2};
    IRaySubMeshOptions all;
    all.mode = RaycastMode::ALL;
    all.hits.emplace();
    const Ray diagonal(0.5F, 0.25F, 10, 0, 0, -1); // inside the second triangle only
    EXPECT_FLOAT_EQ(rayGeometry(diagonal, view(strip, IndexKind::U16, TrianglePrimitive::STRIP), &all), 10);
    ASSERT_EQ(all.hits->size(), 1U);
    EXPECT_EQ(all.hits->front().vertex0, 3U);
    EXPECT_EQ(all.hits->front().vertex1, 1U);
    EXPECT_EQ(all.hits->front().vertex2, 2U);

    // Fan 0 1 2 3: triangles (0 1 2) and (0 2 3); this ray crosses the second.
    const Ray upperLeft(-0.5F, 0.25F, 10, 0, 0, -1);
    const std::vector<uint16_t> fan = {0, 1, 2, 3};
    all.hits->clear();
    EXPECT_FLOAT_EQ(rayGeometry(upperLeft, view(fan, IndexKind::U16, TrianglePrimitive::FAN), &all), 10);
    ASSERT_EQ(all.hits->size(), 1U);
    EXPECT_EQ(all.hits->front().vertex0, 0U);
    EXPECT_EQ(all.hits->front().vertex1, 2U);
    EXPECT_EQ(all.hits->front().vertex2, 3U);

    // Five indices make one triangle, (0 2 3); the leftover pair is ignored.
    const std::vector<uint16_t> five = {0, 2, 3, 0, 1};
    EXPECT_FLOAT_EQ(rayGeometry(upperLeft, view(five, IndexKind::U16), nullptr), 10);
    EXPECT_EQ(rayGeometry(DOWN, view(five, IndexKind::U16), nullptr), 0);
    const std::vector<uint16_t> two = {0, 1};
    EXPECT_EQ(rayGeometry(diagonal, view(two, IndexKind::U16, TrianglePrimitive::STRIP), nullptr), 0);
    EXPECT_EQ(rayGeometry(diagonal, view(QUAD_LIST, IndexKind::UNSUPPORTED), nullptr), 0);
    EXPECT_EQ(rayGeometry(diagonal, view(QUAD_LIST, IndexKind::U32, static_cast<TrianglePrimitive>(1)), nullptr), 0);
}

TEST(RaycastTest, HostileIndicesAndMissingIndexList) {
    // Triangles naming vertices past the positions are skipped; the rest are still tested.
    const std::vector<uint32_t> bad = {0, 1, 99, 0xFFFFFFFF, 2, 3, 4, 5, 6};
    IRaySubMeshOptions all;
    all.mode = RaycastMode::ALL;
    all.hits.emplace();
    EXPECT_FLOAT_EQ(rayGeometry(DOWN, view(bad, IndexKind::U32), &all), 12);
    EXPECT_EQ(all.hits->size(), 1U);

    // Without an index list the vertices are taken in order; four vertices make one triangle.
    GeometricInfoView plain = view(bad, IndexKind::NONE);
    plain.indices = nullptr;
    plain.indexCount = 0;
    plain.positionCount = 12;
    all.hits->clear();
    EXPECT_FLOAT_EQ(rayGeometry(DOWN, plain, &all), 10);
    ASSERT_EQ(all.hits->size(), 1U);
    EXPECT_EQ(all.hits->front().vertex2, 2U);
    EXPECT_EQ(rayGeometry(Ray(-0.5F, 0.25F, 10, 0, 0, -1), plain, nullptr), 0);

    // A position list that is not a whole number of vertices drops the partial one.
    plain.positionCount = 8;
    EXPECT_EQ(rayGeometry(DOWN, plain, nullptr), 0);
}

TEST(RaycastTest, MeshAccumulation) {
    // Three sub-meshes hit at these distances (0 is a miss).
    const float distances[] = {7, 0, 3};
    auto cast = [&](size_t k, IRaySubMeshOptions &opt) {
        if (distances[k] != 0 && opt.hits) opt.hits->push_back({distances[k], static_cast<uint32_t>(k), 0, 0});
        return distances[k];
    };
    IRayMeshOptions closest;
    closest.mode = RaycastMode::CLOSEST;
    closest.hits.emplace();
    closest.subMeshIndices.emplace();
    EXPECT_FLOAT_EQ(accumulateSubMeshCasts(3, &closest, cast), 3);
    ASSERT_EQ(closest.hits->size(), 1U);
    EXPECT_FLOAT_EQ(closest.hits->front().distance, 3);
    EXPECT_EQ(*closest.subMeshIndices, std::vector<uint32_t>{2});

    IRayMeshOptions all;
    all.mode = RaycastMode::ALL;
    all.subMeshIndices.emplace();
    EXPECT_FLOAT_EQ(accumulateSubMeshCasts(3, &all, cast), 3);
    EXPECT_EQ(*all.subMeshIndices, (std::vector<uint32_t>{0, 2}));

    IRayMeshOptions any;
    any.subMeshIndices.emplace();
    EXPECT_FLOAT_EQ(accumulateSubMeshCasts(3, &any, cast), 7);
    EXPECT_EQ(*any.subMeshIndices, std::vector<uint32_t>{0});

    EXPECT_EQ(accumulateSubMeshCasts(0, nullptr, cast), 0);
}

TEST(RaycastTest, LocalRayKeepsWorldDistances) {
    // Geometry under a node scaled by 2: the local ray is half as long per unit, so the
    // distance stays that of the world-space hit on the scaled quad.
    Mat4 world;
    Mat4::createScale(2, 2, 2, &world);
    const Ray local = rayToLocal(Ray(1, -0.5F, 10, 0, 0, -1), world);
    const std::vector<uint32_t> quad = {0, 1, 2, 0, 2, 3};
    EXPECT_FLOAT_EQ(rayGeometry(local, view(quad, IndexKind::U32), nullptr), 10);
}

} // namespace
} // namespace ox::geometry::test
