#include "renderer/pipeline/render-graph/execution/ForwardLightRecord.h"

#include <cstring>

#include "scene/Light.h"
#include "scene/PunctualLights.h"
#include "scene/Shadows.h"

namespace ox::render {

namespace {

struct LightRecordWriter {
    uint8_t *bytes;
    void put(size_t offset, float value) const { std::memcpy(bytes + offset, &value, sizeof(value)); }
    void put3(size_t offset, const Vec3 &v) const {
        put(offset, v.x);
        put(offset + 4, v.y);
        put(offset + 8, v.z);
    }
};

float intensity(float hdr, float ldr, bool isHDR, float exposure) { return isHDR ? hdr * exposure * 10000.F : ldr; }

} // namespace


void setLightUBO(const scene::Light *light, bool isHDR, float exposure, const scene::Shadows *shadows, uint8_t *buffer,
                 size_t bufferSize) {
    if (!light || !buffer || bufferSize < FORWARD_LIGHT_RECORD_BYTES) return;
    const LightRecordWriter r{buffer};
    r.put3(16, light->tintedColor());
    switch (light->type) {
        case scene::LightType::SPHERE: {
            const auto &sphere = static_cast<const scene::SphereLight &>(*light);
            r.put3(0, sphere.position);
            r.put(12, 1.F);
            r.put(28, intensity(sphere.luminanceHDR, sphere.luminanceLDR, isHDR, exposure));
            r.put(32, sphere.size);
            r.put(36, sphere.range);
            r.put(40, 0.F);
            r.put(44, 0.F);
            break;
        }
        case scene::LightType::SPOT: {
            const auto &spot = static_cast<const scene::SpotLight &>(*light);
            const bool shadowed = shadows && shadows->enabled && spot.shadowEnabled &&
                                  shadows->type == scene::ShadowType::SHADOW_MAP;
            r.put3(0, spot.position);
            r.put(12, 2.F);
            r.put(28, intensity(spot.luminanceHDR, spot.luminanceLDR, isHDR, exposure));
            r.put(32, spot.size);
            r.put(36, spot.range);
            r.put(40, spot.spotAngle);
            r.put(44, shadowed ? 1.F : 0.F);
            r.put3(48, spot.direction);
            r.put(60, 0.F);
            r.put3(64, Vec3(0.F, 0.F, 0.F));
            r.put(76, spot.angleAttenuationStrength);
            break;
        }
        case scene::LightType::POINT: {
            const auto &point = static_cast<const scene::PointLight &>(*light);
            r.put3(0, point.position);
            r.put(12, 3.F);
            r.put(28, intensity(point.luminanceHDR, point.luminanceLDR, isHDR, exposure));
            r.put(32, 0.F);
            r.put(36, point.range);
            r.put(40, 0.F);
            r.put(44, 0.F);
            break;
        }
        case scene::LightType::RANGED_DIRECTIONAL: {
            const auto &ranged = static_cast<const scene::RangedDirectionalLight &>(*light);
            r.put3(0, ranged.position);
            r.put(12, 4.F);
            r.put(28, intensity(ranged.illuminanceHDR, ranged.illuminanceLDR, isHDR, exposure));
            r.put3(32, ranged.right);
            r.put(44, 0.F);
            r.put3(48, ranged.direction);
            r.put(60, 0.F);
            r.put3(64, Vec3(ranged.scale.x * 0.5F, ranged.scale.y * 0.5F, ranged.scale.z * 0.5F));
            r.put(76, 0.F);
            break;
        }
        case scene::LightType::DIRECTIONAL:
            r.put3(0, Vec3(0.F, 0.F, 0.F));
            r.put(28, 0.F);
            r.put(32, 0.F);
            r.put(36, 0.F);
            break;
        default:
            break;
    }
}

} // namespace ox::render
