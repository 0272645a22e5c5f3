#pragma once

#include <vector>

#include "base/Ptr.h"
#include "base/RefCounted.h"
#include "gi/light-probe/Delaunay.h"
#include "math/Vec4.h"

namespace ox::gi {

class LightProbeInfo;

// A scene's probes and the cell mesh over them; answers which probes light a point and how much.
class LightProbesData : public RefCounted {
public:
    bool empty() const { return probes.empty() || tetrahedrons.empty(); }
    bool hasCoefficients() const { return !empty() && !probes[0].coefficients.empty(); }
    void reset();
    void updateProbes(const std::vector<Vec3> &points);
    void updateTetrahedrons();

    // Walks from cell tetIndex (0 when out of range) to the cell holding position and writes
    // that cell's weights, never negative. With no cells returns the start index and leaves
    // weights alone.
    int32_t getInterpolationWeights(const Vec3 &position, int32_t tetIndex, Vec4 &weights) const;
    // Blends the nine coefficients of the cell's probes; false (coefficients untouched) when
    // the data is empty, the cell or a probe index is out of range, or a probe lacks nine.
    bool getInterpolationSHCoefficients(int32_t tetIndex, const Vec4 &weights, std::vector<Vec3> &coefficients) const;

    // False (weights zero) when the cell names a probe outside the list.
    bool getBarycentricCoord(const Vec3 &position, const Tetrahedron &tetrahedron, Vec4 &weights) const;
    void getTetrahedronBarycentricCoord(const Vec3 &position, const Tetrahedron &tetrahedron, Vec4 &weights) const;
    void getOuterCellBarycentricCoord(const Vec3 &position, const Tetrahedron &tetrahedron, Vec4 &weights) const;
    static Vec3 getTriangleBarycentricCoord(const Vec3 &p1, const Vec3 &p2, const Vec3 &p3, const Vec3 &position);

    std::vector<Vertex> probes;
    std::vector<Tetrahedron> tetrahedrons;

private:
    // Walks from current; true when it ends in a cell holding the position.
    bool walk(const Vec3 &position, int32_t &current, Vec4 &weights) const;
    // The outer cell holding a position no walk reached, searched near start without scanning
    // every cell; in a gap between outer cells, the nearest one with its weights clamped.
    int32_t searchHullAround(const Vec3 &position, int32_t start, Vec4 &weights) const;
    // Non-negative weights summing to 1 for a position the cell does not hold.
    void clampWeights(const Vec3 &position, const Tetrahedron &tetrahedron, Vec4 &weights) const;
};

// The runtime light-probe settings the pipelines and models read.
class LightProbes {
public:
    void initialize(const LightProbeInfo *info);
    bool empty() const { return !data || data->empty(); }

    float giScale{1.0F};
    float lightProbeSphereVolume{1.0F};
    uint32_t giSamples{1024};
    uint32_t bounces{2};
    float reduceRinging{0.0F};
    bool showProbe{true};
    bool showWireframe{true};
    bool showConvex{false};
    IntrusivePtr<LightProbesData> data;
};

} // namespace ox::gi
