#include "gi/light-probe/LightProbe.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "base/Log.h"
#include "gi/light-probe/SH.h"

namespace ox::gi {
namespace {

bool inRange(int32_t index, size_t size) { return index >= 0 && static_cast<size_t>(index) < size; }

bool probesInRange(const Tetrahedron &t, size_t count) {
    return inRange(t.vertex0, count) && inRange(t.vertex1, count) && inRange(t.vertex2, count) &&
           (t.vertex3 < 0 || inRange(t.vertex3, count));
}

// The neighbour across the most negative weight.
int neighbourAcross(const Vec4 &w) {
    if (w.y > w.x && w.x < w.z && w.w > w.x) return 0;
    if (w.y < w.z && w.y < w.w) return 1;
    if (w.z < w.w) return 2;
    return 3;
}

} // namespace

void LightProbesData::reset() {
    for (Vertex &probe : probes) probe.coefficients.clear();
    probes.clear();
    tetrahedrons.clear();
}

void LightProbesData::updateProbes(const std::vector<Vec3> &points) {
    probes.clear();
    probes.reserve(points.size());
    for (const Vec3 &point : points) probes.emplace_back(point);
}

void LightProbesData::updateTetrahedrons() { tetrahedrons = Delaunay(probes).build(); }

bool LightProbesData::walk(const Vec3 &position, int32_t &current, Vec4 &weights) const {
    const size_t n = tetrahedrons.size();
    int32_t previous = -1;
    // A walk over a sound mesh ends long before it has made n moves; the bound stops cycles
    // through cells script has edited.
    for (size_t moves = 0;; ++moves) {
        const Tetrahedron &tet = tetrahedrons[current];
        if (!getBarycentricCoord(position, tet, weights)) return false;
        if (weights.x >= 0.0F && weights.y >= 0.0F && weights.z >= 0.0F && weights.w >= 0.0F) return true;
        const int32_t next = tet.neighbours[neighbourAcross(weights)];
        if (next == previous || !inRange(next, n) || moves >= n) return false;
        previous = current;
        current = next;
    }
}

int32_t LightProbesData::getInterpolationWeights(const Vec3 &position, int32_t tetIndex, Vec4 &weights) const {
    const size_t n = tetrahedrons.size();
    int32_t current = inRange(tetIndex, n) ? tetIndex : 0;
    if (n == 0) return current;
    if (walk(position, current, weights)) return current;
    // Outside the hull the outer cells' regions do not meet edge to edge, so a walk from a
    // remembered cell can bounce between two of them: try again from the middle, then search the
    // hull around where the walks stopped.
    int32_t fromMiddle = 0;
    Vec4 middleWeights;
    if (current != 0 && walk(position, fromMiddle, middleWeights)) {
        weights = middleWeights;
        return fromMiddle;
    }
    return searchHullAround(position, current, weights);
}

int32_t LightProbesData::searchHullAround(const Vec3 &position, int32_t start, Vec4 &weights) const {
    const size_t n = tetrahedrons.size();
    // A cell naming a probe outside the list (script edited it) ends the query there, weights zero.
    if (!getBarycentricCoord(position, tetrahedrons[start], weights)) return start;
    // Breadth first from where the walk stopped over the hull's outer cells (an inner cell leads
    // to them through its outer neighbours), a bounded number of cells: the cell holding the point
    // is near, or the point lies in a gap between outer cells.
    constexpr size_t SEARCHED_CELLS = 64;
    std::vector<int32_t> queue{start};
    int32_t best = start;
    float bestLeast = -std::numeric_limits<float>::infinity();
    Vec4 w;
    for (size_t head = 0; head < queue.size() && head < SEARCHED_CELLS; ++head) {
        const Tetrahedron &tet = tetrahedrons[queue[head]];
        if (getBarycentricCoord(position, tet, w)) {
            const float least = std::min({w.x, w.y, w.z, w.w});
            if (least >= 0.0F) {
                weights = w;
                return queue[head];
            }
            if (least > bestLeast) bestLeast = least, best = queue[head];
        }
        for (int i = 0; i < (tet.isInnerTetrahedron() ? 4 : 3); ++i) {
            const int32_t next = tet.neighbours[i];
            if (inRange(next, n) && tetrahedrons[next].isOuterCell() &&
                std::find(queue.begin(), queue.end(), next) == queue.end()) {
                queue.push_back(next);
            }
        }
    }
    // In a gap: the least violated cell, blended as from the nearest point of its face.
    if (getBarycentricCoord(position, tetrahedrons[best], weights)) clampWeights(position, tetrahedrons[best], weights);
    return best;
}

void LightProbesData::clampWeights(const Vec3 &position, const Tetrahedron &tetrahedron, Vec4 &weights) const {
    float w[4] = {weights.x, weights.y, weights.z, tetrahedron.isInnerTetrahedron() ? weights.w : 0.0F};
    float sum = 0.0F;
    for (float &x : w) {
        x = std::isfinite(x) && x > 0.0F ? x : 0.0F;
        sum += x;
    }
    if (sum > 0.0F && std::isfinite(sum)) {
        weights.set(w[0] / sum, w[1] / sum, w[2] / sum, w[3] / sum);
        return;
    }
    // Nothing to blend: the nearest of the cell's probes alone.
    const int32_t ids[4] = {tetrahedron.vertex0, tetrahedron.vertex1, tetrahedron.vertex2, tetrahedron.vertex3};
    int nearest = 0;
    float nearestDistance = std::numeric_limits<float>::infinity();
    for (int i = 0; i < 4; ++i) {
        if (!inRange(ids[i], probes.size())) continue;
        const float d = probes[ids[i]].position.distanceSquared(position);
        if (d < nearestDistance) nearestDistance = d, nearest = i;
    }
    float one[4] = {0, 0, 0, 0};
    one[nearest] = 1.0F;
    weights.set(one[0], one[1], one[2], one[3]);
}

bool LightProbesData::getInterpolationSHCoefficients(int32_t tetIndex, const Vec4 &weights,
                                                     std::vector<Vec3> &coefficients) const {
    if (empty() || !hasCoefficients()) return false;
    OX_FAIL_IF(!inRange(tetIndex, tetrahedrons.size()), false,
               "LightProbesData: cell %d is outside the %zu cells", tetIndex, tetrahedrons.size());
    const Tetrahedron &tet = tetrahedrons[tetIndex];
    OX_FAIL_IF(!probesInRange(tet, probes.size()), false,
               "LightProbesData: cell %d names a probe outside the %zu probes", tetIndex, probes.size());
    const bool inner = tet.vertex3 >= 0;
    const int32_t ids[4] = {tet.vertex0, tet.vertex1, tet.vertex2, inner ? tet.vertex3 : tet.vertex0};
    for (int i = 0; i < (inner ? 4 : 3); ++i) {
        OX_FAIL_IF(probes[ids[i]].coefficients.size() < 9, false,
                   "LightProbesData: probe %d has %zu SH coefficients, 9 are needed", ids[i],
                   probes[ids[i]].coefficients.size());
    }
    coefficients.resize(9);
    for (size_t k = 0; k < 9; ++k) {
        Vec3 c = probes[ids[0]].coefficients[k] * weights.x + probes[ids[1]].coefficients[k] * weights.y +
                 probes[ids[2]].coefficients[k] * weights.z;
        if (inner) c += probes[ids[3]].coefficients[k] * weights.w;
        coefficients[k] = c;
    }
    return true;
}

bool LightProbesData::getBarycentricCoord(const Vec3 &position, const Tetrahedron &tetrahedron, Vec4 &weights) const {
    if (!probesInRange(tetrahedron, probes.size())) {
        OX_LOGE("LightProbesData: a cell names a probe outside the %zu probes", probes.size());
        weights.set(0.0F, 0.0F, 0.0F, 0.0F);
        return false;
    }
    if (tetrahedron.vertex3 < 0) {
        getOuterCellBarycentricCoord(position, tetrahedron, weights);
    } else {
        getTetrahedronBarycentricCoord(position, tetrahedron, weights);
    }
    return true;
}

void LightProbesData::getTetrahedronBarycentricCoord(const Vec3 &position, const Tetrahedron &tetrahedron,
                                                     Vec4 &weights) const {
    Vec3 result;
    result.transformMat3(position - probes[tetrahedron.vertex3].position, tetrahedron.matrix);
    weights.set(result.x, result.y, result.z, 1.0F - result.x - result.y - result.z);
}

void LightProbesData::getOuterCellBarycentricCoord(const Vec3 &position, const Tetrahedron &tetrahedron,
                                                   Vec4 &weights) const {
    const Vertex &v0 = probes[tetrahedron.vertex0];
    const Vertex &v1 = probes[tetrahedron.vertex1];
    const Vertex &v2 = probes[tetrahedron.vertex2];
    const Vec3 normal = cross(v1.position - v0.position, v2.position - v0.position);
    if ((position - v0.position).dot(normal) < 0.0F) {
        weights.set(0.0F, 0.0F, 0.0F, -1.0F);
        return;
    }
    Vec3 coeffs;
    coeffs.transformMat3(position, tetrahedron.matrix);
    coeffs += tetrahedron.offset;
    const float t = tetrahedron.vertex3 == -1 ? PolynomialSolver::getCubicUniqueRoot(coeffs.x, coeffs.y, coeffs.z)
                                              : PolynomialSolver::getQuadraticUniqueRoot(coeffs.x, coeffs.y, coeffs.z);
    const Vec3 w = getTriangleBarycentricCoord(v0.position + v0.normal * t, v1.position + v1.normal * t,
                                               v2.position + v2.normal * t, position);
    weights.set(w.x, w.y, w.z, 0.0F);
}

Vec3 LightProbesData::getTriangleBarycentricCoord(const Vec3 &p1, const Vec3 &p2, const Vec3 &p3,
                                                  const Vec3 &position) {
    const Vec3 e1 = p2 - p1;
    const Vec3 e2 = p3 - p1;
    const Vec3 n = cross(e1, e2);
    // Degenerate when the sides are all but parallel, measured against their lengths: a small
    // cloud has small triangles that are sound.
    const double area = n.dot(n);
    if (!(area > 1e-12 * static_cast<double>(e1.dot(e1)) * static_cast<double>(e2.dot(e2)))) return {};
    Vec3 m = n;
    m.normalize();
    const float s = 1.0F / m.dot(n);
    const float a = m.dot(cross(p2 - position, p3 - position)) * s;
    const float b = m.dot(cross(p3 - position, p1 - position)) * s;
    return {a, b, 1.0F - a - b};
}

} // namespace ox::gi
