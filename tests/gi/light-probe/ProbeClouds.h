#pragma once

#include <random>
#include <vector>

#include "gi/light-probe/Delaunay.h"

namespace ox::gi::test {

inline std::vector<Vertex> toProbes(const std::vector<Vec3> &points) {
    std::vector<Vertex> probes;
    for (const Vec3 &p : points) probes.emplace_back(p);
    return probes;
}

inline std::vector<Vec3> randomCloud(uint32_t seed, size_t count, float extent = 10.0F) {
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> u(-extent, extent);
    std::vector<Vec3> points;
    for (size_t i = 0; i < count; ++i) points.emplace_back(u(rng), u(rng), u(rng));
    return points;
}

inline std::vector<Vec3> unitTetrahedron() { return {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}}; }

} // namespace ox::gi::test
