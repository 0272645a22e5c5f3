#pragma once

#include <array>
#include <vector>

#include "core/TypedArray.h"
#include "math/Vec3.h"

namespace ox::gi {

// Unique real roots the outer cells of the probe mesh solve for.
class PolynomialSolver {
public:
    // Root of a·t² + b·t + c as the walk uses it: -b/2a, else -c/b, else 0.
    static float getQuadraticUniqueRoot(float a, float b, float c);
    // First non-negative real root of t³ + a·t² + b·t + c (Cardano), else 0.
    static float getCubicUniqueRoot(float a, float b, float c);
};

// Real spherical harmonics of bands 0 to 2: nine RGB coefficients per probe.
class SH {
public:
    using BasisFunction = float (*)(const Vec3 &);
    static const std::array<BasisFunction, 9> basisFunctions;
    // The basis constants divided by π, as the shaders read the packed coefficients.
    static const std::array<float, 9> basisOverPI;
    static constexpr uint32_t UBO_FLOATS = 28;

    // Writes the nine coefficients packed as seven vec4 at float index offset of data. Fewer
    // than nine coefficients or a range outside the view write nothing and return false.
    static bool updateUBOData(Float32Array &data, uint32_t offset, const std::vector<Vec3> &coefficients);
    // The same packing into plain memory; callers give room for UBO_FLOATS floats.
    static void pack(float *out, const std::vector<Vec3> &coefficients);
    static Vec3 shaderEvaluate(const Vec3 &direction, const std::vector<Vec3> &coefficients);
    static Vec3 evaluate(const Vec3 &direction, const std::vector<Vec3> &coefficients);
    // Monte-Carlo projection of uniformly distributed samples; no samples give nine zeros.
    static std::vector<Vec3> project(const std::vector<Vec3> &samples, const std::vector<Vec3> &values);
    static std::vector<Vec3> convolveCosine(const std::vector<Vec3> &coefficients);
};

class LightProbeSampler {
public:
    static Vec3 uniformSampleSphere(float u1, float u2);
    // ⌊√sampleCount⌋² stratified directions; the count is clamped so the list stays bounded.
    static std::vector<Vec3> uniformSampleSphereAll(uint32_t sampleCount);
};

} // namespace ox::gi
