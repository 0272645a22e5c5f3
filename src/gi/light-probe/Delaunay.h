#pragma once

#include <cstdint>
#include <vector>

#include "math/Mat3.h"
#include "math/Vec3.h"

namespace ox::gi {

// a × b as a value, for the many cross products of the mesh and the walk.
inline Vec3 cross(const Vec3 &a, const Vec3 &b) {
    Vec3 r;
    Vec3::cross(a, b, &r);
    return r;
}

// One light probe: position, hull normal (zero inside the hull) and nine baked RGB SH
// coefficients (empty before baking).
struct Vertex {
    std::vector<Vec3> coefficients;
    Vec3 position;
    Vec3 normal;

    Vertex() = default;
    explicit Vertex(const Vec3 &pos) : position(pos) {}
};

struct CircumSphere {
    float radiusSquared{0.0F};
    Vec3 center;

    void init(const Vec3 &p0, const Vec3 &p1, const Vec3 &p2, const Vec3 &p3);
};

class Delaunay;

// An inner tetrahedron (vertex3 >= 0) or an open outer cell over one hull face (vertex3 -1, or
// -2 when its cubic degenerates to a quadratic).
struct Tetrahedron {
    bool invalid{false};
    int32_t vertex0{-1};
    int32_t vertex1{-1};
    int32_t vertex2{-1};
    int32_t vertex3{-1};
    int32_t neighbours[4]{-1, -1, -1, -1};
    Mat3 matrix;
    Vec3 offset;
    CircumSphere sphere;

    Tetrahedron() = default;
    Tetrahedron(const Delaunay *delaunay, int32_t v0, int32_t v1, int32_t v2, int32_t v3 = -1);

    bool isInCircumSphere(const Vec3 &point) const {
        const double d = sphere.center.distanceSquared(point);
        return static_cast<double>(sphere.radiusSquared) - 1e-6 > d;
    }
    bool contain(int32_t index) const {
        return vertex0 == index || vertex1 == index || vertex2 == index || vertex3 == index;
    }
    bool isInnerTetrahedron() const { return vertex3 >= 0; }
    bool isOuterCell() const { return vertex3 < 0; }
};

struct Triangle {
    bool invalid{false};
    bool isOuterFace{true};
    int32_t tetrahedron{-1};
    int32_t index{-1};
    int32_t vertex0{-1};
    int32_t vertex1{-1};
    int32_t vertex2{-1};
    int32_t vertex3{-1};
};

struct Edge {
    int32_t tetrahedron{-1};
    int32_t index{-1};
    int32_t vertex0{-1};
    int32_t vertex1{-1};
};

// Delaunay tetrahedralisation of the probe positions (TetGen), closed by one outer cell per
// hull face, with the neighbour links and the per-cell interpolation matrices. Probe sets that
// TetGen cannot take (fewer than four, non-finite, all collinear or coplanar, or any that make
// it fail or crash in its child process) give no cells.
class Delaunay {
public:
    explicit Delaunay(std::vector<Vertex> &probes) : _probes(probes) {}

    std::vector<Tetrahedron> build();
    void reset();

    const std::vector<Vertex> &getProbes() const { return _probes; }
    const std::vector<Tetrahedron> &getTetrahedrons() const { return _tetrahedrons; }

    // Incremental insertion, which build does not use. initTetrahedron appends four helper
    // probes around the probes' bounding box (ten times its largest extent out) and the one
    // tetrahedron they span; addProbe inserts probe `index` Bowyer-Watson style: the tetrahedra
    // whose circumsphere holds it go, and each face of the hole they leave is joined to it.
    // Both log and change nothing for probes they cannot use.
    void initTetrahedron();
    void addProbe(int32_t index);

    // Whether TetGen can be handed these probes; logs why not.
    static bool isTetrahedralizable(const std::vector<Vertex> &probes);

private:
    void tetrahedralize();
    void reorder(const Vec3 &center);
    void computeAdjacency();
    void computeMatrices();
    void computeTetrahedronMatrix(Tetrahedron &tet);
    void computeOuterCellMatrix(Tetrahedron &tet);
    void addTriangle(uint32_t index, int32_t tet, int32_t i, int32_t v0, int32_t v1, int32_t v2, int32_t v3);
    void addEdge(uint32_t index, int32_t tet, int32_t i, int32_t v0, int32_t v1);

    std::vector<Vertex> &_probes;
    std::vector<Tetrahedron> _tetrahedrons;
    std::vector<Triangle> _triangles;
    std::vector<Edge> _edges;
};

} // namespace ox::gi
