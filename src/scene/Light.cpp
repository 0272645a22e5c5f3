#include "scene/Light.h"

#include <algorithm>

#include "core/Root.h"
#include "scene/Ambient.h"

namespace ox::scene {

void Light::initialize() {
    color.set(1.0F, 1.0F, 1.0F);
    colorTemperature = 6550.0F;
}

void Light::destroy() {
    name.clear();
    node = nullptr;
}

void Light::setColorTemperature(float kelvin) {
    colorTemperature = kelvin;
    colorTemperatureRGB = colorTemperatureToRGB(kelvin);
}

float Light::nt2lm(float size) {
    constexpr float PI = 3.1415927F;
    return 4.0F * PI * PI * size * size;
}

Vec3 Light::colorTemperatureToRGB(float kelvin) {
    // NaN clamps to the cold end rather than poisoning every channel.
    const float clamped = kelvin >= 1000.0F ? std::min(kelvin, 15000.0F) : 1000.0F;
    const double t = clamped;
    const double t2 = static_cast<double>(clamped * clamped);
    const auto u = static_cast<float>((0.860117757 + 1.54118254e-4 * t + 1.28641212e-7 * t2) /
                                      (1.0 + 8.42420235e-4 * t + 7.08145163e-7 * t2));
    const auto v = static_cast<float>((0.317398726 + 4.22806245e-5 * t + 4.20481691e-8 * t2) /
                                      (1.0 - 2.89741816e-5 * t + 1.61456053e-7 * t2));
    const float d = 2.0F * u - 8.0F * v + 4.0F;
    const float x = 3.0F * u / d;
    const float y = 2.0F * v / d;
    const float z = 1.0F - x - y;
    const float bigX = x / y;
    const float bigZ = z / y;
    return {3.2404542F * bigX - 1.5371385F - 0.4985314F * bigZ, -0.969266F * bigX + 1.8760108F + 0.041556F * bigZ,
            0.0556434F * bigX - 0.2040259F + 1.0572252F * bigZ};
}

void DirectionalLight::initialize() {
    Light::initialize();
    setIlluminance(65000.0F);
    direction.set(1.0F, -1.0F, -1.0F);
}

void DirectionalLight::setIlluminance(float value) {
    (isPipelineHDR() ? illuminanceHDR : illuminanceLDR) = value;
}

float DirectionalLight::getIlluminance() const { return isPipelineHDR() ? illuminanceHDR : illuminanceLDR; }

void DirectionalLight::update() {
    if (!node || node->getChangedFlags() == 0) return;
    direction = forward;
    node->updateWorldTransform();
    direction.transformQuat(node->getWorldRotation());
}

void DirectionalLight::activate() const {
    Root *root = Root::getInstance();
    render::PipelineRuntime *pipeline = root ? root->getPipeline() : nullptr;
    if (!pipeline) return;
    if (!shadowEnabled) {
        pipeline->setValue("OX_DIR_LIGHT_SHADOW_TYPE", 0);
        return;
    }
    const services::PipelineSceneData *data = pipeline->getPipelineSceneData();
    const bool csmSupported = data && data->isCsmSupported();
    if (!shadowFixedArea && csmSupported && static_cast<int32_t>(csmLevel) >= 2) {
        pipeline->setValue("OX_DIR_LIGHT_SHADOW_TYPE", 2);
        pipeline->setValue("OX_CASCADED_LAYERS_TRANSITION", csmLayersTransition);
    } else {
        pipeline->setValue("OX_DIR_LIGHT_SHADOW_TYPE", 1);
    }
    pipeline->setValue("OX_DIR_SHADOW_PCF_TYPE", static_cast<int32_t>(shadowPcf));
}

} // namespace ox::scene
