#include "gi/light-probe/Delaunay.h"

#include <algorithm>
#include <cmath>
#include <cerrno>
#include <climits>
#include <cstring>
#include <unordered_map>

#include "base/KeyHash.h"
#include "base/Log.h"
#include "gi/light-probe/TetGenProcess.h"

namespace ox::gi {
namespace {

// Faces and hull edges pair up through their sorted probe indices.
struct IndexKey {
    int32_t a, b, c;
    bool operator==(const IndexKey &o) const { return a == o.a && b == o.b && c == o.c; }
};
struct IndexKeyHash {
    size_t operator()(const IndexKey &k) const { return hashAll(k.a, k.b, k.c); }
};

struct DVec {
    double x, y, z;
};
DVec dsub(const Vec3 &a, const Vec3 &b) { return {double(a.x) - b.x, double(a.y) - b.y, double(a.z) - b.z}; }
DVec dcross(const DVec &a, const DVec &b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
double ddot(const DVec &a, const DVec &b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
double dlen(const DVec &a) { return std::sqrt(ddot(a, a)); }

// The probes' axis-aligned bounding box, from the largest finite float inwards.
void boundsOf(const std::vector<Vertex> &probes, Vec3 *minPos, Vec3 *maxPos) {
    minPos->set(3.4028235e38F, 3.4028235e38F, 3.4028235e38F);
    maxPos->set(-3.4028235e38F, -3.4028235e38F, -3.4028235e38F);
    for (const Vertex &probe : probes) {
        const Vec3 &p = probe.position;
        minPos->set(std::min(minPos->x, p.x), std::min(minPos->y, p.y), std::min(minPos->z, p.z));
        maxPos->set(std::max(maxPos->x, p.x), std::max(maxPos->y, p.y), std::max(maxPos->z, p.z));
    }
}

// Probes closer than this share of the cloud's diagonal are one point to TetGen: copies a
// rounding error apart would make sliver cells whose matrix cannot be inverted.
constexpr double COINCIDENT = 1e-6;

// The first probe of every group of near-coincident probes, in order. Probes are bucketed in
// cubes much larger than the tolerance, so a probe looks into a neighbouring cube only when it
// lies that close to the face between them.
std::vector<int32_t> distinctProbes(const std::vector<Vertex> &probes, const Vec3 &minPos, const Vec3 &maxPos) {
    const double tolerance = dlen(dsub(maxPos, minPos)) * COINCIDENT;
    const double cube = tolerance * 64.0;
    std::vector<int32_t> kept;
    kept.reserve(probes.size());
    std::unordered_map<IndexKey, int32_t, IndexKeyHash> firstInCube; // then along nextInCube
    firstInCube.reserve(probes.size());
    std::vector<int32_t> nextInCube(probes.size(), -1);
    for (size_t i = 0; i < probes.size(); ++i) {
        const Vec3 &p = probes[i].position;
        const double offset[3] = {(double(p.x) - minPos.x) / cube, (double(p.y) - minPos.y) / cube,
                                  (double(p.z) - minPos.z) / cube};
        int32_t cell[3];
        int32_t lo[3];
        int32_t hi[3];
        for (int axis = 0; axis < 3; ++axis) {
            cell[axis] = static_cast<int32_t>(std::floor(offset[axis]));
            const double inside = offset[axis] - cell[axis];
            lo[axis] = cell[axis] - (inside * cube <= tolerance ? 1 : 0);
            hi[axis] = cell[axis] + ((1.0 - inside) * cube <= tolerance ? 1 : 0);
        }
        bool near = false;
        for (int32_t x = lo[0]; x <= hi[0] && !near; ++x) {
            for (int32_t y = lo[1]; y <= hi[1] && !near; ++y) {
                for (int32_t z = lo[2]; z <= hi[2] && !near; ++z) {
                    auto found = firstInCube.find({x, y, z});
                    for (int32_t other = found == firstInCube.end() ? -1 : found->second; other >= 0 && !near;
                         other = nextInCube[other]) {
                        near = dlen(dsub(probes[other].position, p)) <= tolerance;
                    }
                }
            }
        }
        if (near) continue;
        auto [slot, inserted] = firstInCube.try_emplace({cell[0], cell[1], cell[2]}, static_cast<int32_t>(i));
        if (!inserted) {
            nextInCube[i] = slot->second;
            slot->second = static_cast<int32_t>(i);
        }
        kept.push_back(static_cast<int32_t>(i));
    }
    return kept;
}

} // namespace

void CircumSphere::init(const Vec3 &p0, const Vec3 &p1, const Vec3 &p2, const Vec3 &p3) {
    auto rhs = [&](const Vec3 &p) {
        return ((p.x - p0.x) * (p.x + p0.x) + (p.y - p0.y) * (p.y + p0.y) + (p.z - p0.z) * (p.z + p0.z)) * 0.5F;
    };
    // Rows p_i - p0, stored column-major.
    Mat3 m(p1.x - p0.x, p2.x - p0.x, p3.x - p0.x, p1.y - p0.y, p2.y - p0.y, p3.y - p0.y, p1.z - p0.z, p2.z - p0.z,
           p3.z - p0.z);
    m.inverse();
    center.transformMat3(Vec3(rhs(p1), rhs(p2), rhs(p3)), m);
    radiusSquared = p0.distanceSquared(center);
}

Tetrahedron::Tetrahedron(const Delaunay *delaunay, int32_t v0, int32_t v1, int32_t v2, int32_t v3)
: vertex0(v0), vertex1(v1), vertex2(v2), vertex3(v3) {
    if (v3 < 0 || !delaunay) return;
    const auto &probes = delaunay->getProbes();
    const auto n = static_cast<int64_t>(probes.size());
    OX_FAIL_IF(std::max({v0, v1, v2, v3}) >= n || std::min({v0, v1, v2}) < 0, ,
               "Tetrahedron: probe index out of range (%d probes); no circumsphere", static_cast<int>(n));
    sphere.init(probes[v0].position, probes[v1].position, probes[v2].position, probes[v3].position);
}

bool Delaunay::isTetrahedralizable(const std::vector<Vertex> &probes) {
    OX_WARN_FAIL_IF(probes.size() < 4, false, "Delaunay: %zu probes, at least 4 are needed; no cells", probes.size());
    OX_WARN_FAIL_IF(probes.size() > static_cast<size_t>(INT32_MAX / 4), false,
                    "Delaunay: %zu probes are too many; no cells", probes.size());
    double extent = 0.0;
    const Vec3 &p0 = probes[0].position;
    for (const auto &p : probes) {
        const Vec3 &q = p.position;
        OX_WARN_FAIL_IF(!std::isfinite(q.x) || !std::isfinite(q.y) || !std::isfinite(q.z), false,
                        "Delaunay: a probe position is not finite; no cells");
        extent = std::max(extent, dlen(dsub(q, p0)));
    }
    // All probes in one point, on one line or in one plane, measured against the cloud's size.
    const double eps = extent * 1e-9;
    size_t i1 = 0;
    double best = 0.0;
    for (size_t i = 0; i < probes.size(); ++i) {
        double d = dlen(dsub(probes[i].position, p0));
        if (d > best) best = d, i1 = i;
    }
    OX_WARN_FAIL_IF(best <= eps, false, "Delaunay: the probes all lie in one point; no cells");
    const DVec axis = dsub(probes[i1].position, p0);
    size_t i2 = 0;
    best = 0.0;
    for (size_t i = 0; i < probes.size(); ++i) {
        double d = dlen(dcross(axis, dsub(probes[i].position, p0))) / dlen(axis);
        if (d > best) best = d, i2 = i;
    }
    OX_WARN_FAIL_IF(best <= eps, false, "Delaunay: the probes are collinear; no cells");
    const DVec n = dcross(axis, dsub(probes[i2].position, p0));
    best = 0.0;
    for (const auto &p : probes) best = std::max(best, std::abs(ddot(n, dsub(p.position, p0))) / dlen(n));
    OX_WARN_FAIL_IF(best <= eps, false, "Delaunay: the probes are coplanar; no cells");
    return true;
}

std::vector<Tetrahedron> Delaunay::build() {
    reset();
    tetrahedralize();
    computeAdjacency();
    computeMatrices();
    return std::move(_tetrahedrons);
}

void Delaunay::reset() {
    _tetrahedrons.clear();
    _triangles.clear();
    _edges.clear();
}

void Delaunay::tetrahedralize() {
    if (!isTetrahedralizable(_probes)) return;
    Vec3 minPos;
    Vec3 maxPos;
    boundsOf(_probes, &minPos, &maxPos);
    const Vec3 center = (minPos + maxPos) * 0.5F;
    const std::vector<int32_t> kept = distinctProbes(_probes, minPos, maxPos);
    OX_WARN_FAIL_IF(kept.size() < 4, , "Delaunay: %zu distinct probes, at least 4 are needed; no cells", kept.size());
    std::vector<double> points;
    points.reserve(kept.size() * 3);
    for (int32_t index : kept) {
        const Vec3 &p = _probes[index].position;
        points.insert(points.end(), {p.x, p.y, p.z});
    }

    std::vector<int> tets;
    if (!runTetGen(points, tets)) return;
    const auto keptCount = static_cast<int64_t>(kept.size());
    _tetrahedrons.reserve(tets.size() / 2);
    for (size_t i = 0; i + 3 < tets.size(); i += 4) {
        const int *t = tets.data() + i;
        if (std::min({t[0], t[1], t[2], t[3]}) < 0 || std::max({t[0], t[1], t[2], t[3]}) >= keptCount) {
            OX_LOGE("Delaunay: TetGen returned a probe index out of range; no cells");
            _tetrahedrons.clear();
            return;
        }
        _tetrahedrons.emplace_back(this, kept[t[0]], kept[t[1]], kept[t[2]], kept[t[3]]);
    }
    reorder(center);
}

void Delaunay::initTetrahedron() {
    OX_WARN_FAIL_IF(_probes.empty() || _probes.size() > static_cast<size_t>(INT32_MAX) - 4, ,
                    "Delaunay: %zu probes cannot be enclosed", _probes.size());
    Vec3 minPos;
    Vec3 maxPos;
    boundsOf(_probes, &minPos, &maxPos);
    const Vec3 center = (minPos + maxPos) * 0.5F;
    const Vec3 extent = maxPos - minPos;
    const float k = 10.0F * std::max({extent.x, extent.y, extent.z});
    OX_WARN_FAIL_IF(!std::isfinite(k) || !std::isfinite(center.x) || !std::isfinite(center.y) ||
                    !std::isfinite(center.z), ,
                    "Delaunay: the probes' bounds are not finite; no enclosing tetrahedron");
    const auto first = static_cast<int32_t>(_probes.size());
    for (const Vec3 &corner : {Vec3(0, k, 0), Vec3(-k, -k, -k), Vec3(-k, -k, k), Vec3(k, -k, 0)}) {
        _probes.emplace_back(center + corner);
    }
    _tetrahedrons.emplace_back(this, first, first + 1, first + 2, first + 3);
}

void Delaunay::addProbe(int32_t index) {
    OX_FAIL_IF(index < 0 || static_cast<size_t>(index) >= _probes.size(), ,
               "Delaunay: probe %d is not among the %zu probes", index, _probes.size());
    const Vec3 &point = _probes[index].position;
    // The faces of the removed tetrahedra; a face two of them share is inside the hole.
    std::unordered_map<IndexKey, int32_t, IndexKeyHash> faceCount;
    std::vector<IndexKey> faces;
    for (Tetrahedron &tet : _tetrahedrons) {
        if (tet.isOuterCell() || !tet.isInCircumSphere(point)) continue;
        tet.invalid = true;
        const int32_t v[4] = {tet.vertex0, tet.vertex1, tet.vertex2, tet.vertex3};
        for (int opposite = 0; opposite < 4; ++opposite) {
            int32_t f[3];
            for (int i = 0, j = 0; i < 4; ++i) {
                if (i != opposite) f[j++] = v[i];
            }
            std::sort(f, f + 3);
            const IndexKey key{f[0], f[1], f[2]};
            if (faceCount[key]++ == 0) faces.push_back(key);
        }
    }
    _tetrahedrons.erase(std::remove_if(_tetrahedrons.begin(), _tetrahedrons.end(),
                                       [](const Tetrahedron &t) { return t.invalid; }),
                        _tetrahedrons.end());
    for (const IndexKey &face : faces) {
        if (faceCount[face] == 1) _tetrahedrons.emplace_back(this, face.a, face.b, face.c, index);
    }
}

void Delaunay::reorder(const Vec3 &center) {
    std::sort(_tetrahedrons.begin(), _tetrahedrons.end(), [&](const Tetrahedron &a, const Tetrahedron &b) {
        return a.sphere.center.distanceSquared(center) < b.sphere.center.distanceSquared(center);
    });
}

void Delaunay::addTriangle(uint32_t index, int32_t tet, int32_t i, int32_t v0, int32_t v1, int32_t v2, int32_t v3) {
    int32_t v[3] = {v0, v1, v2};
    std::sort(v, v + 3);
    Triangle tri{false, true, tet, i, v[0], v[1], v[2], v3};
    if (index < _triangles.size()) {
        _triangles[index] = tri;
    } else {
        _triangles.push_back(tri);
    }
}

void Delaunay::addEdge(uint32_t index, int32_t tet, int32_t i, int32_t v0, int32_t v1) {
    Edge edge{tet, i, std::min(v0, v1), std::max(v0, v1)};
    if (index < _edges.size()) {
        _edges[index] = edge;
    } else {
        _edges.push_back(edge);
    }
}

void Delaunay::computeAdjacency() {
    const auto n = static_cast<int32_t>(_tetrahedrons.size());
    _triangles.reserve(static_cast<size_t>(n) * 4);
    for (int32_t i = 0; i < n; ++i) {
        const Tetrahedron &t = _tetrahedrons[i];
        const uint32_t base = 4U * static_cast<uint32_t>(i);
        addTriangle(base, i, 0, t.vertex1, t.vertex3, t.vertex2, t.vertex0);
        addTriangle(base + 1, i, 1, t.vertex0, t.vertex2, t.vertex3, t.vertex1);
        addTriangle(base + 2, i, 2, t.vertex0, t.vertex3, t.vertex1, t.vertex2);
        addTriangle(base + 3, i, 3, t.vertex0, t.vertex1, t.vertex2, t.vertex3);
    }

    // A face seen twice joins its two tetrahedra; a face seen once is on the hull.
    std::unordered_map<IndexKey, int32_t, IndexKeyHash> firstFace;
    firstFace.reserve(_triangles.size());
    for (size_t k = 0; k < _triangles.size(); ++k) {
        Triangle &tri = _triangles[k];
        auto [it, inserted] = firstFace.try_emplace({tri.vertex0, tri.vertex1, tri.vertex2}, static_cast<int32_t>(k));
        if (inserted) continue;
        Triangle &other = _triangles[it->second];
        if (!other.isOuterFace) continue; // a third copy cannot occur in a tetrahedralisation
        _tetrahedrons[tri.tetrahedron].neighbours[tri.index] = other.tetrahedron;
        _tetrahedrons[other.tetrahedron].neighbours[other.index] = tri.tetrahedron;
        tri.isOuterFace = false;
        other.isOuterFace = false;
    }

    for (const Triangle &tri : _triangles) {
        if (!tri.isOuterFace) continue;
        int32_t v1 = tri.vertex1;
        int32_t v2 = tri.vertex2;
        const Vec3 &p0 = _probes[tri.vertex0].position;
        const Vec3 &p1 = _probes[tri.vertex1].position;
        const Vec3 &p2 = _probes[tri.vertex2].position;
        const Vec3 &p3 = _probes[tri.vertex3].position;
        Vec3 normal = cross(p1 - p0, p2 - p0);
        if (normal.dot(p3 - p0) > 0.0F) {
            normal = -normal;
            std::swap(v1, v2);
        }
        _probes[tri.vertex0].normal += normal;
        _probes[tri.vertex1].normal += normal;
        _probes[tri.vertex2].normal += normal;

        const auto cell = static_cast<int32_t>(_tetrahedrons.size());
        Tetrahedron outer(this, tri.vertex0, v1, v2, -1);
        outer.neighbours[3] = tri.tetrahedron;
        _tetrahedrons.push_back(outer);
        _tetrahedrons[tri.tetrahedron].neighbours[tri.index] = cell;
    }

    const auto total = static_cast<int32_t>(_tetrahedrons.size());
    _edges.reserve(static_cast<size_t>(total - n) * 3);
    for (int32_t c = n; c < total; ++c) {
        const Tetrahedron &t = _tetrahedrons[c];
        const uint32_t base = 3U * static_cast<uint32_t>(c - n);
        addEdge(base, c, 0, t.vertex1, t.vertex2);
        addEdge(base + 1, c, 1, t.vertex2, t.vertex0);
        addEdge(base + 2, c, 2, t.vertex0, t.vertex1);
    }
    // Each hull edge is shared by exactly two outer cells.
    std::unordered_map<IndexKey, int32_t, IndexKeyHash> firstEdge;
    firstEdge.reserve(_edges.size());
    for (size_t e = 0; e < _edges.size(); ++e) {
        const Edge &edge = _edges[e];
        auto [it, inserted] = firstEdge.try_emplace({edge.vertex0, edge.vertex1, 0}, static_cast<int32_t>(e));
        if (inserted) continue;
        const Edge &other = _edges[it->second];
        _tetrahedrons[other.tetrahedron].neighbours[other.index] = edge.tetrahedron;
        _tetrahedrons[edge.tetrahedron].neighbours[edge.index] = other.tetrahedron;
    }

    for (Vertex &probe : _probes) {
        if (probe.normal != Vec3::ZERO) probe.normal.normalize();
    }
}

void Delaunay::computeMatrices() {
    for (Tetrahedron &tet : _tetrahedrons) {
        if (tet.vertex3 < 0) {
            computeOuterCellMatrix(tet);
        } else {
            computeTetrahedronMatrix(tet);
        }
    }
}

void Delaunay::computeTetrahedronMatrix(Tetrahedron &tet) {
    const Vec3 &p0 = _probes[tet.vertex0].position;
    const Vec3 &p1 = _probes[tet.vertex1].position;
    const Vec3 &p2 = _probes[tet.vertex2].position;
    const Vec3 &p3 = _probes[tet.vertex3].position;
    tet.matrix.set(p0.x - p3.x, p1.x - p3.x, p2.x - p3.x, p0.y - p3.y, p1.y - p3.y, p2.y - p3.y, p0.z - p3.z,
                   p1.z - p3.z, p2.z - p3.z);
    tet.matrix.inverse();
    tet.matrix.transpose();
}

void Delaunay::computeOuterCellMatrix(Tetrahedron &tet) {
    const Vec3 &p0 = _probes[tet.vertex0].position;
    const Vec3 &p1 = _probes[tet.vertex1].position;
    const Vec3 &p2 = _probes[tet.vertex2].position;
    const Vec3 &n0 = _probes[tet.vertex0].normal;
    const Vec3 &n1 = _probes[tet.vertex1].normal;
    const Vec3 &n2 = _probes[tet.vertex2].normal;

    const Vec3 a = p0 - p2;
    const Vec3 b = p1 - p2;
    const Vec3 ap = n0 - n2;
    const Vec3 bp = n1 - n2;
    const Vec3 cp = -n2;
    const Vec3 u = cross(ap, bp);
    const Vec3 v = cross(a, bp) + cross(ap, b);
    const Vec3 w = cross(a, b);

    float values[12] = {u.x, v.x, w.x, u.y, v.y, w.y, u.z, v.z, w.z,
                        v.dot(cp) - p2.dot(u), w.dot(cp) - p2.dot(v), -p2.dot(w)};
    const float k = u.dot(cp);
    if (std::abs(static_cast<double>(k)) > 1e-6) {
        for (float &x : values) x /= k;
    } else {
        tet.vertex3 = -2;
    }
    tet.matrix.set(values);
    tet.offset.set(values[9], values[10], values[11]);
}

} // namespace ox::gi
