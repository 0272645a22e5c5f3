#include "gi/light-probe/Delaunay.h"

#include <algorithm>
#include <cmath>
#include <cerrno>
#include <cstring>
#include <unordered_map>

#include <sys/wait.h>
#include <unistd.h>

#include <tetgen.h>

#include "base/Log.h"

namespace ox::gi {
namespace {

// Faces and hull edges pair up through their sorted probe indices.
struct IndexKey {
    int32_t a, b, c;
    bool operator==(const IndexKey &o) const { return a == o.a && b == o.b && c == o.c; }
};
struct IndexKeyHash {
    size_t operator()(const IndexKey &k) const {
        uint64_t h = static_cast<uint32_t>(k.a);
        h = h * 0x9E3779B97F4A7C15ULL ^ static_cast<uint32_t>(k.b);
        h = h * 0x9E3779B97F4A7C15ULL ^ static_cast<uint32_t>(k.c);
        return static_cast<size_t>(h ^ (h >> 29));
    }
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

bool writeAll(int fd, const void *data, size_t size) {
    const auto *bytes = static_cast<const uint8_t *>(data);
    while (size > 0) {
        const ssize_t n = ::write(fd, bytes, size);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        bytes += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

// TetGen aborts or crashes on some inputs no cheap test foresees (coordinates spread over many
// orders of magnitude, for one), and probe sets come from script; so it runs in a child process
// that hands back the tetrahedra through a pipe. Plain Delaunay tetrahedralisation, quiet.
bool runTetGen(tetgenio &in, std::vector<int> &tets) {
    int fds[2];
    if (::pipe(fds) != 0) {
        OX_LOGE("Delaunay: no pipe for TetGen (errno %d); no cells", errno);
        return false;
    }
    const pid_t pid = ::fork();
    if (pid < 0) {
        OX_LOGE("Delaunay: no process for TetGen (errno %d); no cells", errno);
        ::close(fds[0]);
        ::close(fds[1]);
        return false;
    }
    if (pid == 0) {
        ::close(fds[0]);
        tetgenio out;
        tetgenbehavior behavior;
        behavior.quiet = 1;
        int code = 0;
        try {
            ::tetrahedralize(&behavior, &in, &out, nullptr, nullptr);
        } catch (int thrown) {
            code = thrown;
        }
        const int32_t count = code == 0 ? out.numberoftetrahedra : -1 - code;
        bool ok = writeAll(fds[1], &count, sizeof(count));
        if (ok && count > 0) ok = writeAll(fds[1], out.tetrahedronlist, sizeof(int) * 4 * static_cast<size_t>(count));
        ::_exit(ok ? 0 : 1);
    }
    ::close(fds[1]);
    std::vector<uint8_t> received;
    uint8_t chunk[1 << 16];
    for (;;) {
        const ssize_t n = ::read(fds[0], chunk, sizeof(chunk));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        received.insert(received.end(), chunk, chunk + n);
    }
    ::close(fds[0]);
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    int32_t count = 0;
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0 || received.size() < sizeof(count)) {
        OX_LOGW("Delaunay: TetGen failed on these probes; no cells");
        return false;
    }
    std::memcpy(&count, received.data(), sizeof(count));
    if (count < 0) {
        OX_LOGW("Delaunay: TetGen failed with code %d; no cells", -1 - count);
        return false;
    }
    if (received.size() != sizeof(count) + sizeof(int) * 4 * static_cast<size_t>(count)) {
        OX_LOGE("Delaunay: TetGen's answer was cut short; no cells");
        return false;
    }
    tets.resize(4 * static_cast<size_t>(count));
    std::memcpy(tets.data(), received.data() + sizeof(count), sizeof(int) * tets.size());
    return true;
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
    if (std::max({v0, v1, v2, v3}) >= n || std::min({v0, v1, v2}) < 0) {
        OX_LOGE("Tetrahedron: probe index out of range (%d probes); no circumsphere", static_cast<int>(n));
        return;
    }
    sphere.init(probes[v0].position, probes[v1].position, probes[v2].position, probes[v3].position);
}

bool Delaunay::isTetrahedralizable(const std::vector<Vertex> &probes) {
    if (probes.size() < 4) {
        OX_LOGW("Delaunay: %zu probes, at least 4 are needed; no cells", probes.size());
        return false;
    }
    if (probes.size() > static_cast<size_t>(INT32_MAX / 4)) {
        OX_LOGW("Delaunay: %zu probes are too many; no cells", probes.size());
        return false;
    }
    double extent = 0.0;
    const Vec3 &p0 = probes[0].position;
    for (const auto &p : probes) {
        const Vec3 &q = p.position;
        if (!std::isfinite(q.x) || !std::isfinite(q.y) || !std::isfinite(q.z)) {
            OX_LOGW("Delaunay: a probe position is not finite; no cells");
            return false;
        }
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
    if (best <= eps) {
        OX_LOGW("Delaunay: the probes all lie in one point; no cells");
        return false;
    }
    const DVec axis = dsub(probes[i1].position, p0);
    size_t i2 = 0;
    best = 0.0;
    for (size_t i = 0; i < probes.size(); ++i) {
        double d = dlen(dcross(axis, dsub(probes[i].position, p0))) / dlen(axis);
        if (d > best) best = d, i2 = i;
    }
    if (best <= eps) {
        OX_LOGW("Delaunay: the probes are collinear; no cells");
        return false;
    }
    const DVec n = dcross(axis, dsub(probes[i2].position, p0));
    best = 0.0;
    for (const auto &p : probes) best = std::max(best, std::abs(ddot(n, dsub(p.position, p0))) / dlen(n));
    if (best <= eps) {
        OX_LOGW("Delaunay: the probes are coplanar; no cells");
        return false;
    }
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
    tetgenio in;
    in.firstnumber = 0;
    in.numberofpoints = static_cast<int>(_probes.size());
    in.pointlist = new REAL[_probes.size() * 3];
    Vec3 minPos(3.4028235e38F, 3.4028235e38F, 3.4028235e38F);
    Vec3 maxPos(-3.4028235e38F, -3.4028235e38F, -3.4028235e38F);
    for (size_t i = 0; i < _probes.size(); ++i) {
        const Vec3 &p = _probes[i].position;
        in.pointlist[3 * i] = p.x;
        in.pointlist[3 * i + 1] = p.y;
        in.pointlist[3 * i + 2] = p.z;
        minPos.set(std::min(minPos.x, p.x), std::min(minPos.y, p.y), std::min(minPos.z, p.z));
        maxPos.set(std::max(maxPos.x, p.x), std::max(maxPos.y, p.y), std::max(maxPos.z, p.z));
    }
    const Vec3 center = (minPos + maxPos) * 0.5F;

    std::vector<int> tets;
    if (!runTetGen(in, tets)) return;
    const auto probeCount = static_cast<int64_t>(_probes.size());
    _tetrahedrons.reserve(tets.size() / 2);
    for (size_t i = 0; i + 3 < tets.size(); i += 4) {
        const int *t = tets.data() + i;
        if (std::min({t[0], t[1], t[2], t[3]}) < 0 || std::max({t[0], t[1], t[2], t[3]}) >= probeCount) {
            OX_LOGE("Delaunay: TetGen returned a probe index out of range; no cells");
            _tetrahedrons.clear();
            return;
        }
        _tetrahedrons.emplace_back(this, t[0], t[1], t[2], t[3]);
    }
    reorder(center);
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
