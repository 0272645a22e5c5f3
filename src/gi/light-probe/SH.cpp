#include "gi/light-probe/SH.h"

#include <algorithm>
#include <cmath>

#include "base/Log.h"

namespace ox::gi {

float PolynomialSolver::getQuadraticUniqueRoot(float a, float b, float c) {
    if (a != 0.0F) return -b / (2.0F * a);
    if (b != 0.0F) return -c / b;
    return 0.0F;
}

float PolynomialSolver::getCubicUniqueRoot(float a, float b, float c) {
    const float q = b / 3.0F - a * a / 9.0F;
    const float r = c * 0.5F + (a * a) * a / 27.0F - b * a / 6.0F;
    const float d = q * q * q + r * r;
    float roots[3];
    int count = 0;
    if (d > 0.0F) {
        const float s = std::sqrt(d);
        roots[count++] = std::cbrt(s - r) + std::cbrt(-r - s);
    } else if (d < 0.0F) {
        const float theta = std::acos(-r * std::sqrt(-q) / (q * q));
        const float m = 2.0F * std::sqrt(-q);
        roots[count++] = m * std::cos(theta / 3.0F);
        roots[count++] = m * std::cos(theta / 3.0F + 2.0943952F);
        roots[count++] = m * std::cos(4.0F * 3.1415927F / 3.0F + theta / 3.0F);
    } else if (r == 0.0F) {
        roots[count++] = 0.0F;
    } else {
        const float h = std::cbrt(r);
        roots[count++] = h;
        roots[count++] = -2.0F * h;
    }
    for (int i = 0; i < count; ++i) {
        const float t = roots[i] - a / 3.0F;
        if (t >= 0.0F) return t;
    }
    return 0.0F;
}

const std::array<SH::BasisFunction, 9> SH::basisFunctions = {
    [](const Vec3 &) { return 0.282095F; },
    [](const Vec3 &v) { return 0.488603F * v.y; },
    [](const Vec3 &v) { return 0.488603F * v.z; },
    [](const Vec3 &v) { return 0.488603F * v.x; },
    [](const Vec3 &v) { return 1.09255F * v.y * v.x; },
    [](const Vec3 &v) { return 1.09255F * v.y * v.z; },
    [](const Vec3 &v) { return 0.946175F * (v.z * v.z - 0.3333333F); },
    [](const Vec3 &v) { return 1.09255F * v.z * v.x; },
    [](const Vec3 &v) { return 0.546274F * (v.x * v.x - v.y * v.y); },
};

const std::array<float, 9> SH::basisOverPI = {0.0897936F, 0.155527F, 0.155527F, 0.155527F, 0.347769F,
                                              0.347769F,  0.301177F, 0.347769F, 0.173884F};

namespace {
float channel(const Vec3 &v, int ch) { return ch == 0 ? v.x : (ch == 1 ? v.y : v.z); }
} // namespace

void SH::pack(float *out, const std::vector<Vec3> &c) {
    const auto &k = basisOverPI;
    for (int ch = 0; ch < 3; ++ch) {
        float *a = out + 4 * ch;
        a[0] = channel(c[3], ch) * k[3];
        a[1] = channel(c[1], ch) * k[1];
        a[2] = channel(c[2], ch) * k[2];
        a[3] = channel(c[0], ch) * k[0] + (channel(c[6], ch) * k[6]) / -3.0F;
        float *b = out + 12 + 4 * ch;
        b[0] = channel(c[4], ch) * k[4];
        b[1] = channel(c[5], ch) * k[5];
        b[2] = channel(c[6], ch) * k[6];
        b[3] = channel(c[7], ch) * k[7];
    }
    out[24] = c[8].x * k[8];
    out[25] = c[8].y * k[8];
    out[26] = c[8].z * k[8];
    out[27] = 0.0F;
}

bool SH::updateUBOData(Float32Array &data, uint32_t offset, const std::vector<Vec3> &coefficients) {
    OX_FAIL_IF(coefficients.size() < 9, false,
               "SH::updateUBOData: %zu coefficients, 9 are needed", coefficients.size());
    const uint64_t end = static_cast<uint64_t>(offset) + UBO_FLOATS;
    const bool viewInBuffer = data.buffer() && static_cast<uint64_t>(data.byteOffset()) + data.byteLength() <=
                                                   data.buffer()->byteLength();
    OX_FAIL_IF(!viewInBuffer || end > data.length(), false,
               "SH::updateUBOData: floats %u..%llu lie outside the array", offset,
               static_cast<unsigned long long>(end));
    pack(data.data() + offset, coefficients);
    return true;
}

Vec3 SH::shaderEvaluate(const Vec3 &d, const std::vector<Vec3> &coefficients) {
    if (coefficients.size() < 9) return {};
    float p[UBO_FLOATS];
    pack(p, coefficients);
    const float lin[4] = {d.x, d.y, d.z, 1.0F};
    const float quad[4] = {d.x * d.y, d.y * d.z, d.z * d.z, d.x * d.z};
    const float tail = d.x * d.x - d.y * d.y;
    float result[3];
    for (int ch = 0; ch < 3; ++ch) {
        float sum = 0.0F;
        for (int i = 0; i < 4; ++i) sum += p[4 * ch + i] * lin[i] + p[12 + 4 * ch + i] * quad[i];
        result[ch] = sum + tail * p[24 + ch];
    }
    return {result[0], result[1], result[2]};
}

Vec3 SH::evaluate(const Vec3 &direction, const std::vector<Vec3> &coefficients) {
    Vec3 result;
    const size_t count = std::min(coefficients.size(), basisFunctions.size());
    for (size_t i = 0; i < count; ++i) result += coefficients[i] * basisFunctions[i](direction);
    return result;
}

std::vector<Vec3> SH::project(const std::vector<Vec3> &samples, const std::vector<Vec3> &values) {
    std::vector<Vec3> coefficients(9);
    const size_t count = std::min(samples.size(), values.size());
    if (count == 0) return coefficients;
    const float scale = 1.0F / (0.07957747F * static_cast<float>(count));
    for (size_t i = 0; i < 9; ++i) {
        Vec3 sum;
        for (size_t k = 0; k < count; ++k) sum += values[k] * basisFunctions[i](samples[k]);
        coefficients[i] = sum * scale;
    }
    return coefficients;
}

std::vector<Vec3> SH::convolveCosine(const std::vector<Vec3> &coefficients) {
    constexpr float PI = 3.1415927F;
    const float band[3] = {std::sqrt(4.0F * PI) * 0.886227F, std::sqrt(4.0F * PI / 3.0F) * 1.023327F,
                           std::sqrt(4.0F * PI / 5.0F) * 0.495416F};
    std::vector<Vec3> result(coefficients);
    for (size_t i = 0; i < result.size() && i < 9; ++i) result[i] *= band[i == 0 ? 0 : (i < 4 ? 1 : 2)];
    return result;
}

Vec3 LightProbeSampler::uniformSampleSphere(float u1, float u2) {
    const float z = 1.0F - 2.0F * u1;
    const float r = std::sqrt(std::max(0.0F, 1.0F - z * z));
    const float phi = 6.2831855F * u2;
    return {r * std::cos(phi), r * std::sin(phi), z};
}

std::vector<Vec3> LightProbeSampler::uniformSampleSphereAll(uint32_t sampleCount) {
    // A bake asks for thousands of samples; a count from script is kept to 2^24 directions.
    constexpr uint32_t MAX_SAMPLES = 1U << 24;
    if (sampleCount > MAX_SAMPLES) {
        OX_LOGW("uniformSampleSphereAll: %u samples asked, %u taken", sampleCount, MAX_SAMPLES);
        sampleCount = MAX_SAMPLES;
    }
    const auto m = static_cast<uint32_t>(std::sqrt(static_cast<double>(sampleCount)));
    std::vector<Vec3> directions;
    directions.reserve(static_cast<size_t>(m) * m);
    const float step = 1.0F / static_cast<float>(m);
    for (uint32_t i = 0; i < m; ++i) {
        const float z = 1.0F - (static_cast<float>(i) + 0.5F) * step * 2.0F;
        const float r = std::sqrt(std::max(0.0F, 1.0F - z * z));
        for (uint32_t j = 0; j < m; ++j) {
            const float phi = (static_cast<float>(j) + 0.5F) * step * 6.2831855F;
            directions.emplace_back(r * std::cos(phi), r * std::sin(phi), z);
        }
    }
    return directions;
}

} // namespace ox::gi
