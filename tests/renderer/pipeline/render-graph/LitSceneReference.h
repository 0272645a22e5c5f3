#pragma once
// The lit world's colours worked out on the CPU, apart from anything the engine computes: a ray
// through each pixel's centre from the world's camera meets the background, a face of the cube or
// a checker texel of the quad (in the main light's shadow or not), whose colour is the lit
// effect's: albedo × (light × Lambert + ambient), stored in 8 bits, plus a punctual light's
// albedo × colour × Lambert × linear falloff when one is added, then times a tint.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <initializer_list>
#include <optional>
#include <string>
#include <vector>

#include "../forward/ForwardWorld.h"
#include "../forward/GoldenImage.h"

namespace ox::render::test {

using Vec3d = std::array<double, 3>;

inline double dot(const Vec3d &a, const Vec3d &b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

// What a ray meets first: the background, a face of the cube (1 + 2 × axis, + 1 for the face on
// the negative side), a light or dark checker texel, or such a texel in the cube's shadow.
enum Surface : int {
    BACKGROUND = 0,
    CUBE_TOP = 3,
    CUBE_FRONT = 5,
    QUAD_LIGHT = 10,
    QUAD_DARK = 11,
    QUAD_LIGHT_SHADOWED = 12,
    QUAD_DARK_SHADOWED = 13,
    SURFACE_KINDS = 14,
};

struct PunctualLight {
    Vec3d position;
    Vec3d color;      // times its luminance
    double range;
};

struct LitScene {
    Vec3d towardsLight;    // unit, against the main light's direction
    double illuminance;    // the main light's, white
    double ambient;        // the lit effect's constant term
    Vec3d background;      // the colour the target was cleared to
    Vec3d tint{1, 1, 1};   // applied after the 8-bit store
    bool shadows{false};   // whether the quad receives the cube's shadow
    std::optional<PunctualLight> added{}; // drawn additively over the lit surface
};

struct Hit {
    int surface{BACKGROUND};
    Vec3d point{};
};

// The cube of side 1 standing on the origin: the face a ray from `origin` enters by at t > 0,
// 0 when it misses.
inline int cubeEntry(const Vec3d &origin, const Vec3d &d, double *at = nullptr) {
    const Vec3d lo{-0.5, 0.0, -0.5};
    const Vec3d hi{0.5, 1.0, 0.5};
    double enter = -1e30;
    double leave = 1e30;
    int face = 0;
    for (int k = 0; k < 3; ++k) {
        if (d[k] == 0.0) {
            if (origin[k] < lo[k] || origin[k] > hi[k]) return 0;
            continue;
        }
        const double a = (lo[k] - origin[k]) / d[k];
        const double b = (hi[k] - origin[k]) / d[k];
        if (std::min(a, b) > enter) {
            enter = std::min(a, b);
            face = 1 + 2 * k + (d[k] > 0 ? 1 : 0);
        }
        leave = std::min(leave, std::max(a, b));
    }
    if (at) *at = enter;
    return enter <= leave && enter > 0 ? face : 0;
}

// The world's camera: at (0, 3.5, 4) looking at (0, 0.3, 0), up y, 0.8 rad vertical field of
// view, square target. x and y are normalised device coordinates, y up.
inline Hit hitAt(const LitScene &scene, double x, double y) {
    const Vec3d eye{0.0, 3.5, 4.0};
    const double length = std::sqrt(3.2 * 3.2 + 4.0 * 4.0);
    const Vec3d forward{0.0, -3.2 / length, -4.0 / length};
    const Vec3d up{0.0, -forward[2], forward[1]}; // right (1, 0, 0) × forward
    const double t = std::tan(0.4);
    const Vec3d d{x * t, forward[1] + up[1] * y * t, forward[2] + up[2] * y * t};
    double enter = 0.0;
    if (const int face = cubeEntry(eye, d, &enter)) {
        return {face, {eye[0] + enter * d[0], eye[1] + enter * d[1], eye[2] + enter * d[2]}};
    }

    if (d[1] >= 0) return {};
    const double s = -eye[1] / d[1];
    const Vec3d p{eye[0] + s * d[0], 0.0, eye[2] + s * d[2]};
    if (std::abs(p[0]) > 2 || std::abs(p[2]) > 2) return {};
    // uv (0, 0) at (-2, 0, -2); texels (0, 0) and (1, 1) of the 2 × 2 checker are light.
    const int u = std::min(1, static_cast<int>((p[0] + 2) / 2));
    const int v = std::min(1, static_cast<int>((p[2] + 2) / 2));
    const bool shadowed = scene.shadows && cubeEntry(p, scene.towardsLight) != 0;
    return {(u == v ? QUAD_LIGHT : QUAD_DARK) + (shadowed ? 2 : 0), p};
}

inline std::array<int, 3> expectedColor(const LitScene &scene, const Hit &hit) {
    const int surface = hit.surface;
    Vec3d color = scene.background;
    Vec3d added{};
    if (surface != BACKGROUND) {
        Vec3d albedo{};
        Vec3d normal{0.0, 1.0, 0.0};
        if (surface < QUAD_LIGHT) {
            albedo = {pipeline::test::CUBE_COLOR.x, pipeline::test::CUBE_COLOR.y, pipeline::test::CUBE_COLOR.z};
            normal = {};
            normal[(surface - 1) / 2] = (surface - 1) % 2 == 0 ? 1.0 : -1.0;
        } else {
            const bool light = surface == QUAD_LIGHT || surface == QUAD_LIGHT_SHADOWED;
            const auto &texel = light ? pipeline::test::CHECKER_LIGHT : pipeline::test::CHECKER_DARK;
            albedo = {texel[0] / 255.0, texel[1] / 255.0, texel[2] / 255.0};
        }
        const bool shadowed = surface == QUAD_LIGHT_SHADOWED || surface == QUAD_DARK_SHADOWED;
        const double lambert = shadowed ? 0.0 : std::max(dot(normal, scene.towardsLight), 0.0);
        for (int k = 0; k < 3; ++k) color[k] = albedo[k] * (scene.illuminance * lambert + scene.ambient);
        if (scene.added) {
            const PunctualLight &light = *scene.added;
            Vec3d toLight{};
            for (int k = 0; k < 3; ++k) toLight[k] = light.position[k] - hit.point[k];
            const double dist = std::sqrt(dot(toLight, toLight));
            const double falloff = std::clamp(1.0 - dist / light.range, 0.0, 1.0);
            const double facing = std::max(dot(normal, toLight) / dist, 0.0);
            for (int k = 0; k < 3; ++k) added[k] = albedo[k] * light.color[k] * facing * falloff;
        }
    }
    std::array<int, 3> out{};
    for (int k = 0; k < 3; ++k) {
        const double lit = std::round(std::clamp(color[k], 0.0, 1.0) * 255.0);
        const double stored = std::round(std::clamp(lit + added[k] * 255.0, 0.0, 255.0));
        out[k] = static_cast<int>(std::round(stored * scene.tint[k]));
    }
    return out;
}

// Every pixel whose centre and neighbours one pixel away see the same surface (rasterisers and
// shadow maps differ only along edges) holds that surface's colour within the golden tolerance,
// and each surface of `seen` covers more than 100 such pixels.
inline void expectSceneColors(const pipeline::test::Pixels &pixels, uint32_t size, const LitScene &scene,
                              std::initializer_list<int> seen) {
    ASSERT_EQ(pixels.size(), size_t{size} * size * 4);
    std::array<size_t, SURFACE_KINDS> count{};
    size_t wrong = 0;
    std::string first;
    const auto ndc = [size](double p) { return 2.0 * (p + 0.5) / size - 1.0; };
    const auto at = [&](double col, double row) { return hitAt(scene, ndc(col), -ndc(row)).surface; };
    for (uint32_t row = 0; row < size; ++row) {
        for (uint32_t col = 0; col < size; ++col) {
            const Hit hit = hitAt(scene, ndc(col), -ndc(row));
            const int surface = hit.surface;
            if (at(col - 1.0, row) != surface || at(col + 1.0, row) != surface || at(col, row - 1.0) != surface ||
                at(col, row + 1.0) != surface) {
                continue;
            }
            ++count[surface];
            const auto expected = expectedColor(scene, hit);
            const uint8_t *actual = &pixels[(size_t{row} * size + col) * 4];
            bool off = false;
            for (int k = 0; k < 3; ++k) {
                off = off || std::abs(int{actual[k]} - expected[k]) > pipeline::test::GOLDEN_CHANNEL_TOLERANCE;
            }
            if (off && wrong++ == 0) {
                first = "surface " + std::to_string(surface) + " at (" + std::to_string(col) + ", " +
                        std::to_string(row) + "): " + std::to_string(actual[0]) + " " + std::to_string(actual[1]) +
                        " " + std::to_string(actual[2]) + ", expected " + std::to_string(expected[0]) + " " +
                        std::to_string(expected[1]) + " " + std::to_string(expected[2]);
            }
        }
    }
    EXPECT_EQ(wrong, 0U) << first;
    for (const int surface : seen) EXPECT_GT(count[surface], 100U) << "surface " << surface;
}

} // namespace ox::render::test
