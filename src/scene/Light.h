#pragma once

#include <cstdint>
#include <string>

#include "base/Ptr.h"
#include "core/RenderServices.h"
#include "core/scene-graph/Node.h"
#include "math/Vec3.h"

namespace ox::scene {

enum class LightType : uint32_t { DIRECTIONAL = 0, SPHERE = 1, SPOT = 2, POINT = 3, RANGED_DIRECTIONAL = 4, UNKNOWN = 5 };

// Base of the render-side lights: colour, colour temperature, visibility mask, kind and the
// node that places the light.
class Light : public services::Light {
public:
    Light() = default;
    ~Light() override = default;

    virtual void initialize();
    virtual void update() {}
    void destroy() override;
    uint32_t getType() const override { return static_cast<uint32_t>(type); }
    services::RenderScene *getScene() const override { return scene; }

    void setNode(Node *value) { node = value; }
    Node *getNode() const { return node; }
    void attachToScene(services::RenderScene *value) { scene = value; }
    void detachFromScene() { scene = nullptr; }
    void setColorTemperature(float kelvin);

    // Luminous power of a light of that size from its luminance: 4 pi^2 size^2.
    static float nt2lm(float size);
    // Linear sRGB tint of a black body at that temperature (1000 K to 15000 K), unnormalised.
    static Vec3 colorTemperatureToRGB(float kelvin);
    // The colour shaders get: tinted by the colour temperature when the light uses it.
    Vec3 tintedColor() const {
        if (!useColorTemperature) return color;
        return {color.x * colorTemperatureRGB.x, color.y * colorTemperatureRGB.y, color.z * colorTemperatureRGB.z};
    }

    bool useColorTemperature{false};
    bool baked{false};
    LightType type{LightType::UNKNOWN};
    uint32_t visibility{0xEDFFFFFF};
    IntrusivePtr<Node> node;
    services::RenderScene *scene{nullptr};
    float colorTemperature{6550.0F};
    Vec3 color{1.0F, 1.0F, 1.0F};
    Vec3 colorTemperatureRGB;
    Vec3 forward{0.0F, 0.0F, -1.0F};
    std::string name;
};

// The scene's main light: a direction from its node, an illuminance kept apart for HDR and LDR,
// and the directional and cascaded shadow settings, four of which become global macros.
class DirectionalLight final : public Light {
public:
    DirectionalLight() { type = LightType::DIRECTIONAL; }

    void initialize() override;
    void update() override;
    // The copy of the active pipeline's lighting mode; LDR without a pipeline.
    void setIlluminance(float value);
    float getIlluminance() const;
    void activate() const;

    // The four settings that choose the shadow macros.
    void setShadowEnabled(bool value) { setAndActivate(shadowEnabled, value); }
    void setShadowPcf(uint32_t value) { setAndActivate(shadowPcf, value); }
    void setShadowFixedArea(bool value) { setAndActivate(shadowFixedArea, value); }
    void setCSMLevel(uint32_t value) { setAndActivate(csmLevel, value); }
    void setCSMLayersTransition(bool value) { setAndActivate(csmLayersTransition, value); }

    bool shadowEnabled{false};
    bool csmNeedUpdate{false};
    bool shadowFixedArea{false};
    bool csmLayersTransition{false};
    uint32_t shadowPcf{0};
    uint32_t csmLevel{3};
    uint32_t csmOptimizationMode{2};
    float illuminanceHDR{65000.0F};
    float illuminanceLDR{1.0F};
    float shadowBias{0.0F};
    float shadowNormalBias{0.0F};
    float shadowSaturation{0.75F};
    float shadowDistance{50.0F};
    float shadowInvisibleOcclusionRange{200.0F};
    float csmLayerLambda{0.75F};
    float shadowNear{0.1F};
    float shadowFar{10.0F};
    float shadowOrthoSize{1.0F};
    float csmTransitionRange{0.05F};
    Vec3 direction{1.0F, -1.0F, -1.0F};

private:
    template <typename T>
    void setAndActivate(T &field, T value) {
        field = value;
        activate();
    }
};

} // namespace ox::scene
