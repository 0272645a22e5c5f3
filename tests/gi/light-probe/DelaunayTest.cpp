#include "gi/light-probe/Delaunay.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <limits>
#include <set>
#include <string>

#include "ProbeClouds.h"

namespace ox::gi {
namespace {

using Cell = std::array<int32_t, 4>;

Cell sortedCell(const Tetrahedron &t) {
    Cell c{t.vertex0, t.vertex1, t.vertex2, t.vertex3};
    std::sort(c.begin(), c.end());
    return c;
}

// The Delaunay tetrahedra qhull's qdelaunay finds for the points (triangulated output).
std::set<Cell> qdelaunayCells(const std::vector<Vec3> &points) {
    char path[] = "/tmp/ox_qdelaunay_XXXXXX";
    const int fd = mkstemp(path);
    EXPECT_GE(fd, 0);
    FILE *in = fdopen(fd, "w");
    std::fprintf(in, "3\n%zu\n", points.size());
    for (const Vec3 &p : points) std::fprintf(in, "%.9g %.9g %.9g\n", p.x, p.y, p.z);
    std::fclose(in);
    const std::string command = std::string("qdelaunay Qt i < ") + path;
    FILE *out = popen(command.c_str(), "r");
    std::set<Cell> cells;
    int count = 0;
    if (out && std::fscanf(out, "%d", &count) == 1) {
        for (int i = 0; i < count; ++i) {
            Cell c{};
            if (std::fscanf(out, "%d %d %d %d", &c[0], &c[1], &c[2], &c[3]) != 4) break;
            std::sort(c.begin(), c.end());
            cells.insert(c);
        }
    }
    if (out) pclose(out);
    std::remove(path);
    return cells;
}

// Structural properties every mesh must have: inner cells first, symmetric neighbours, every
// hull face closed by an outer cell whose edge neighbours are outer cells sharing that edge.
void expectSoundMesh(const std::vector<Vertex> &probes, const std::vector<Tetrahedron> &cells) {
    const auto n = static_cast<int32_t>(cells.size());
    int32_t inner = 0;
    while (inner < n && cells[inner].isInnerTetrahedron()) ++inner;
    ASSERT_GT(inner, 0);
    for (int32_t i = inner; i < n; ++i) ASSERT_TRUE(cells[i].isOuterCell()) << i;

    for (int32_t i = 0; i < n; ++i) {
        const Tetrahedron &t = cells[i];
        for (int f = 0; f < 4; ++f) {
            const int32_t j = t.neighbours[f];
            ASSERT_TRUE(j >= 0 && j < n) << "cell " << i << " face " << f;
            const auto &back = cells[j].neighbours;
            EXPECT_NE(std::find(std::begin(back), std::end(back), i), std::end(back)) << i << " -> " << j;
        }
        if (t.isOuterCell()) {
            EXPECT_LT(t.neighbours[3], inner);
            for (int e = 0; e < 3; ++e) EXPECT_TRUE(cells[t.neighbours[e]].isOuterCell());
            // Outward: the owning tetrahedron's fourth probe lies behind the face.
            const Tetrahedron &owner = cells[t.neighbours[3]];
            int32_t apex = -1;
            for (int32_t v : {owner.vertex0, owner.vertex1, owner.vertex2, owner.vertex3}) {
                if (v != t.vertex0 && v != t.vertex1 && v != t.vertex2) apex = v;
            }
            Vec3 normal;
            Vec3::cross(probes[t.vertex1].position - probes[t.vertex0].position,
                        probes[t.vertex2].position - probes[t.vertex0].position, &normal);
            EXPECT_LT(normal.dot(probes[apex].position - probes[t.vertex0].position), 0.0F);
        }
    }
    // Empty circumspheres: no probe strictly inside any inner cell's sphere.
    for (int32_t i = 0; i < inner; ++i) {
        const CircumSphere &s = cells[i].sphere;
        for (size_t p = 0; p < probes.size(); ++p) {
            const double d = s.center.distanceSquared(probes[p].position);
            EXPECT_GE(d, static_cast<double>(s.radiusSquared) * (1.0 - 1e-4)) << "cell " << i << " probe " << p;
        }
    }
}

TEST(Delaunay, UnitTetrahedronGivesOneCellAndFourOuterCells) {
    auto probes = test::toProbes(test::unitTetrahedron());
    auto cells = Delaunay(probes).build();
    ASSERT_EQ(cells.size(), 5U);
    // TetGen names the tetrahedron in its own vertex order; the outer cells follow from it.
    const Tetrahedron &t = cells[0];
    EXPECT_EQ(sortedCell(t), (Cell{0, 1, 2, 3}));
    EXPECT_EQ(std::set<int32_t>(t.neighbours, t.neighbours + 4), (std::set<int32_t>{1, 2, 3, 4}));
    std::set<Cell> outer;
    for (size_t i = 1; i < 5; ++i) {
        const Tetrahedron &c = cells[i];
        EXPECT_EQ(c.vertex3, -1);
        EXPECT_EQ(c.neighbours[3], 0);
        int opposite = 0; // the face of the tetrahedron this cell closes
        const int32_t tv[4] = {t.vertex0, t.vertex1, t.vertex2, t.vertex3};
        while (opposite < 4 && c.contain(tv[opposite])) ++opposite;
        ASSERT_LT(opposite, 4);
        EXPECT_EQ(t.neighbours[opposite], static_cast<int32_t>(i));
        outer.insert({c.vertex0, c.vertex1, c.vertex2, -1});
    }
    // Each hull face runs counter-clockwise seen from outside, starting at its smallest probe.
    EXPECT_EQ(outer, (std::set<Cell>{{1, 2, 3, -1}, {0, 3, 2, -1}, {0, 1, 3, -1}, {0, 2, 1, -1}}));
    const float k = 0.57735F;
    EXPECT_NEAR(probes[0].normal.x, -k, 1e-5F);
    EXPECT_NEAR(probes[0].normal.y, -k, 1e-5F);
    EXPECT_NEAR(probes[0].normal.z, -k, 1e-5F);
    EXPECT_EQ(probes[1].normal, Vec3(1, 0, 0));
    EXPECT_EQ(probes[2].normal, Vec3(0, 1, 0));
    EXPECT_EQ(probes[3].normal, Vec3(0, 0, 1));
    // The face (1, 2, 3) borders the three other outer cells across its edges.
    for (size_t i = 1; i < 5; ++i) {
        if (cells[i].vertex0 != 1) continue;
        std::set<int32_t> around(cells[i].neighbours, cells[i].neighbours + 3);
        EXPECT_EQ(around.size(), 3U);
        EXPECT_EQ(around.count(static_cast<int32_t>(i)), 0U);
        EXPECT_EQ(around.count(0), 0U);
    }
    expectSoundMesh(probes, cells);
}

TEST(Delaunay, RandomCloudsEqualQhullAndAreSound) {
    for (uint32_t seed : {1U, 7U, 42U}) {
        const auto points = test::randomCloud(seed, 60 + seed);
        auto probes = test::toProbes(points);
        auto cells = Delaunay(probes).build();
        std::set<Cell> ours;
        for (const auto &c : cells) {
            if (c.isInnerTetrahedron()) ours.insert(sortedCell(c));
        }
        EXPECT_EQ(ours, qdelaunayCells(points)) << "seed " << seed;
        expectSoundMesh(probes, cells);
    }
}

TEST(Delaunay, GridsAndNegativeCloudsAreSound) {
    std::vector<Vec3> grid;
    for (int x = 0; x < 4; ++x)
        for (int y = 0; y < 3; ++y)
            for (int z = 0; z < 3; ++z) grid.emplace_back(x * 2.0F - 50, y * 2.0F - 50, z * 2.0F - 50);
    auto probes = test::toProbes(grid);
    auto cells = Delaunay(probes).build();
    expectSoundMesh(probes, cells);
    // The first cell is the one whose sphere centre lies nearest the cloud's middle.
    const Vec3 middle(-47.0F, -48.0F, -48.0F);
    for (const auto &c : cells) {
        if (c.isInnerTetrahedron()) {
            EXPECT_LE(cells[0].sphere.center.distanceSquared(middle), c.sphere.center.distanceSquared(middle));
        }
    }
}

TEST(Delaunay, DegenerateSetsGiveNoCellsAndKeepTheProcessAlive) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    struct Case {
        const char *name;
        std::vector<Vec3> points;
        bool meshed;
    };
    const std::vector<Case> cases = {
        {"none", {}, false},
        {"three", {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, false},
        {"four coplanar", {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}}, false},
        {"five on a tilted plane", {{0, 0, 0}, {1, 0, 1}, {0, 1, 1}, {1, 1, 2}, {2, 3, 5}}, false},
        {"collinear", {{0, 0, 0}, {1, 1, 1}, {2, 2, 2}, {3, 3, 3}, {-4, -4, -4}}, false},
        {"one point", {{3, 3, 3}, {3, 3, 3}, {3, 3, 3}, {3, 3, 3}}, false},
        {"NaN", {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, nan}}, false},
        {"infinity", {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, inf}}, false},
        {"duplicates without a valid rest", {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 0, 0}, {0, 1, 0}}, false},
        {"duplicates with a valid rest", {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {1, 0, 0}, {0, 0, 1}}, true},
        // TetGen itself crashes on this spread; it runs in a child process, so only that dies.
        {"coordinates over ten orders of magnitude",
         {{136, 272, -136}, {15, 15, 6.75F}, {1, 3, 0}, {43, 86, -43}, {0, 9, 0.75F}, {0, 1, 2}, {7, 7, 0},
          {8.59089203e9F, -1.19386145e-39F, 0}},
         false},
        {"tiny but solid", {{0, 0, 0}, {1e-6F, 0, 0}, {0, 1e-6F, 0}, {0, 0, 1e-6F}}, true},
    };
    for (const Case &c : cases) {
        auto probes = test::toProbes(c.points);
        auto cells = Delaunay(probes).build();
        EXPECT_EQ(!cells.empty(), c.meshed) << c.name;
        if (c.meshed) {
            for (const auto &t : cells) {
                for (int32_t v : {t.vertex0, t.vertex1, t.vertex2, t.vertex3}) {
                    EXPECT_LT(v, static_cast<int32_t>(probes.size())) << c.name;
                }
            }
        }
    }
}

TEST(Delaunay, EqualHullNormalsDegenerateTheCubicToAQuadratic) {
    // A pyramid over a 5x5 floor grid: the inner floor probes all get the normal (0, 0, -1), so
    // floor faces between them have equal normals and a vanishing t³ coefficient.
    std::vector<Vec3> points{{2, 2, 3}};
    for (int x = 0; x < 5; ++x)
        for (int y = 0; y < 5; ++y) points.emplace_back(x, y, 0);
    auto probes = test::toProbes(points);
    auto cells = Delaunay(probes).build();
    int degenerate = 0;
    for (const auto &c : cells) {
        const bool equalNormals = probes[c.vertex0].normal == probes[c.vertex1].normal &&
                                  probes[c.vertex1].normal == probes[c.vertex2].normal;
        if (c.isOuterCell() && equalNormals) {
            EXPECT_EQ(c.vertex3, -2);
        }
        degenerate += c.vertex3 == -2;
    }
    EXPECT_GT(degenerate, 0);
    EXPECT_EQ(probes[7].normal, Vec3(0, 0, -1)); // grid (1, 1)
}

// Inserting the probes one by one into the enclosing tetrahedron gives a Delaunay mesh: it fills
// the enclosing volume, no probe lies inside a cell's circumsphere, and the cells among the
// probes alone are qhull's.
TEST(Delaunay, IncrementalInsertionBuildsADelaunayMesh) {
    const auto points = test::randomCloud(5, 40);
    auto probes = test::toProbes(points);
    Delaunay delaunay(probes);
    delaunay.initTetrahedron();
    ASSERT_EQ(probes.size(), points.size() + 4);
    ASSERT_EQ(delaunay.getTetrahedrons().size(), 1U);
    auto volume = [&](const Tetrahedron &t) {
        auto d = [&](int32_t v) {
            const Vec3 &p = probes[v].position;
            return std::array<double, 3>{p.x, p.y, p.z};
        };
        const auto a = d(t.vertex0), b = d(t.vertex1), c = d(t.vertex2), e = d(t.vertex3);
        const double ux = a[0] - e[0], uy = a[1] - e[1], uz = a[2] - e[2];
        const double vx = b[0] - e[0], vy = b[1] - e[1], vz = b[2] - e[2];
        const double wx = c[0] - e[0], wy = c[1] - e[1], wz = c[2] - e[2];
        return std::abs(ux * (vy * wz - vz * wy) - uy * (vx * wz - vz * wx) + uz * (vx * wy - vy * wx)) / 6.0;
    };
    const double enclosing = volume(delaunay.getTetrahedrons()[0]);
    for (int32_t i = 0; i < static_cast<int32_t>(points.size()); ++i) delaunay.addProbe(i);

    double total = 0.0;
    std::set<Cell> amongProbes;
    const auto helpers = static_cast<int32_t>(points.size());
    for (const Tetrahedron &t : delaunay.getTetrahedrons()) {
        EXPECT_FALSE(t.invalid);
        total += volume(t);
        for (size_t v = 0; v < probes.size(); ++v) {
            if (t.contain(static_cast<int32_t>(v))) continue;
            const double d = t.sphere.center.distanceSquared(probes[v].position);
            EXPECT_GE(d, t.sphere.radiusSquared * (1.0 - 1e-4)) << "probe " << v << " inside a circumsphere";
        }
        if (std::max({t.vertex0, t.vertex1, t.vertex2, t.vertex3}) < helpers) amongProbes.insert(sortedCell(t));
    }
    EXPECT_NEAR(total, enclosing, enclosing * 1e-4);
    const std::set<Cell> reference = qdelaunayCells(points);
    EXPECT_GT(amongProbes.size(), reference.size() / 2);
    for (const Cell &c : amongProbes) EXPECT_TRUE(reference.count(c)) << c[0] << " " << c[1] << " " << c[2] << " " << c[3];

    // Indices outside the list and empty or non-finite probe sets change nothing.
    const size_t cells = delaunay.getTetrahedrons().size();
    for (int32_t bad : {-1, static_cast<int32_t>(probes.size()), INT32_MAX}) delaunay.addProbe(bad);
    EXPECT_EQ(delaunay.getTetrahedrons().size(), cells);
    std::vector<Vertex> empty;
    Delaunay nothing(empty);
    nothing.initTetrahedron();
    EXPECT_TRUE(empty.empty());
    EXPECT_TRUE(nothing.getTetrahedrons().empty());
    std::vector<Vertex> infinite = test::toProbes({{0, 0, 0}, {std::numeric_limits<float>::infinity(), 0, 0}});
    Delaunay unbounded(infinite);
    unbounded.initTetrahedron();
    EXPECT_EQ(infinite.size(), 2U);
}

} // namespace
} // namespace ox::gi
