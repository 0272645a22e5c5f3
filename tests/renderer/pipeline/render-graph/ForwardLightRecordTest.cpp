// The forward-light record of each light kind, read back as floats from a buffer that starts
// out filled with a marker, so bytes a kind leaves alone show as the marker.

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <optional>

#include "renderer/pipeline/render-graph/execution/ForwardLightRecord.h"
#include "scene/Light.h"
#include "scene/Material.h"
#include "scene/PunctualLights.h"
#include "scene/Shadows.h"

namespace ox::render {
namespace {

constexpr uint8_t MARK = 0xAB;

std::array<std::optional<float>, 20> recordOf(const scene::Light &light, bool hdr, float exposure,
                                              const scene::Shadows *shadows) {
    std::array<uint8_t, FORWARD_LIGHT_RECORD_BYTES> bytes;
    bytes.fill(MARK);
    setLightUBO(&light, hdr, exposure, shadows, bytes.data(), bytes.size());
    std::array<std::optional<float>, 20> floats;
    for (size_t i = 0; i != floats.size(); ++i) {
        uint8_t word[4];
        std::memcpy(word, bytes.data() + i * 4, 4);
        if (word[0] == MARK && word[1] == MARK && word[2] == MARK && word[3] == MARK) continue;
        float value = 0;
        std::memcpy(&value, word, 4);
        floats[i] = value;
    }
    return floats;
}

TEST(ForwardLightRecord, SpotLightTypeShadowFlagAndDirection) {
    scene::SpotLight spot;
    spot.position = Vec3(1, 2, 3);
    spot.color = Vec3(0.5F, 0.25F, 1);
    spot.luminanceHDR = 2;
    spot.luminanceLDR = 0.75F;
    spot.size = 0.5F;
    spot.range = 9;
    spot.spotAngle = 0.3F;
    spot.angleAttenuationStrength = 0.6F;
    spot.direction = Vec3(0, -1, 0);
    spot.shadowEnabled = true;
    scene::Shadows shadows;
    shadows.enabled = true;
    shadows.type = scene::ShadowType::SHADOW_MAP;

    const auto hdr = recordOf(spot, true, 0.5F, &shadows);
    EXPECT_EQ(hdr[3], 2.F);            // byte 12: the type
    EXPECT_EQ(hdr[7], 2.F * 0.5F * 10000.F);
    EXPECT_EQ(hdr[11], 1.F);           // byte 44: shadowed
    EXPECT_EQ(hdr[0], 1.F);
    EXPECT_EQ(hdr[4], 0.5F);
    EXPECT_EQ(hdr[8], 0.5F);
    EXPECT_EQ(hdr[9], 9.F);
    EXPECT_EQ(hdr[10], 0.3F);
    EXPECT_EQ(hdr[13], -1.F);
    EXPECT_EQ(hdr[19], 0.6F);

    shadows.type = scene::ShadowType::PLANAR; // planar shadows do not shadow spot lights
    const auto ldr = recordOf(spot, false, 0.5F, &shadows);
    EXPECT_EQ(ldr[7], 0.75F);
    EXPECT_EQ(ldr[11], 0.F);
}

TEST(ForwardLightRecord, EachKindWritesItsOwnFields) {
    scene::SphereLight sphere;
    sphere.position = Vec3(4, 5, 6);
    sphere.size = 2;
    sphere.range = 3;
    const auto s = recordOf(sphere, false, 1, nullptr);
    EXPECT_EQ(s[3], 1.F);
    EXPECT_EQ(s[8], 2.F);
    EXPECT_EQ(s[9], 3.F);
    for (size_t i = 12; i != 20; ++i) EXPECT_FALSE(s[i].has_value()) << i; // bytes 48-79 untouched

    scene::PointLight point;
    point.range = 7;
    const auto p = recordOf(point, false, 1, nullptr);
    EXPECT_EQ(p[3], 3.F);
    EXPECT_EQ(p[8], 0.F);
    EXPECT_EQ(p[9], 7.F);

    scene::RangedDirectionalLight ranged;
    ranged.scale = Vec3(2, 4, 6);
    ranged.right = Vec3(0, 0, 1);
    ranged.illuminanceLDR = 0.25F;
    const auto r = recordOf(ranged, false, 1, nullptr);
    EXPECT_EQ(r[3], 4.F);
    EXPECT_EQ(r[7], 0.25F);
    EXPECT_EQ(r[10], 1.F); // right z at byte 40
    EXPECT_EQ(r[16], 1.F); // half scale
    EXPECT_EQ(r[17], 2.F);
    EXPECT_EQ(r[18], 3.F);

    scene::DirectionalLight sun;
    sun.color = Vec3(1, 1, 1);
    const auto d = recordOf(sun, true, 1, nullptr);
    EXPECT_FALSE(d[3].has_value()); // byte 12 untouched
    EXPECT_EQ(d[4], 1.F);
    EXPECT_EQ(d[7], 0.F);
    for (size_t i = 10; i != 20; ++i) EXPECT_FALSE(d[i].has_value()) << i;
}

TEST(ForwardLightRecord, AShortBufferIsLeftAlone) {
    scene::SpotLight spot;
    std::array<uint8_t, FORWARD_LIGHT_RECORD_BYTES - 1> bytes;
    bytes.fill(MARK);
    setLightUBO(&spot, false, 1, nullptr, bytes.data(), bytes.size());
    for (uint8_t b : bytes) EXPECT_EQ(b, MARK);
}

} // namespace
} // namespace ox::render
