#include "scene/PunctualLights.h"

#include <algorithm>
#include <cmath>

#include "base/Log.h"
#include "math/Mat4.h"
#include "scene/Ambient.h"

namespace ox::scene {
namespace {

constexpr float PI = 3.1415927F;
// Luminous power given to a fresh HDR light, in lumen.
constexpr float DEFAULT_POWER = 1700.0F;
constexpr float SPOT_NEAR = 0.001F;
// The cone's projection needs an angle strictly between 0 and pi and a far plane beyond the
// near one; a fresh light (angle 0) or a script's extreme values would otherwise turn the
// frustum into infinities and NaN. With a near plane this close, single precision loses the far
// plane altogether somewhere past 20000, so the frustum's reach is capped (the box keeps the range).
constexpr float MIN_CONE = 1e-4F;
constexpr float MAX_REACH = 1e4F;

enum class Sign : uint8_t { ANY, NON_NEGATIVE };

// A script-set value the bounds or shading would carry into every frame.
bool acceptable(const char *what, float value, Sign sign) {
    OX_WARN_FAIL_IF(!(std::isfinite(value) && (sign == Sign::ANY || value >= 0.0F)), false,
                    "Light: refused %s %f", what, static_cast<double>(value));
    return true;
}

void assignIfAcceptable(const char *what, float &field, float value, Sign sign) {
    if (acceptable(what, value, sign)) field = value;
}

} // namespace

void LocalLight::setLuminance(float value) {
    assignIfAcceptable("luminance", isPipelineHDR() ? luminanceHDR : luminanceLDR, value, Sign::ANY);
}

float LocalLight::getLuminance() const { return isPipelineHDR() ? luminanceHDR : luminanceLDR; }

void LocalLight::setLuminanceHDR(float value) { assignIfAcceptable("luminanceHDR", luminanceHDR, value, Sign::ANY); }

void LocalLight::setLuminanceLDR(float value) { assignIfAcceptable("luminanceLDR", luminanceLDR, value, Sign::ANY); }

void LocalLight::setRange(float value) {
    if (!acceptable("range", value, Sign::NON_NEGATIVE)) return;
    range = value;
    needUpdate = true;
}

void LocalLight::initializeLuminance(float emitterSize) {
    if (isPipelineHDR()) luminanceHDR = DEFAULT_POWER / nt2lm(emitterSize);
    luminanceLDR = 1.0F;
}

bool LocalLight::takeNodePosition() {
    if (!node || (node->getChangedFlags() == 0 && !needUpdate)) return false;
    node->updateWorldTransform();
    position = node->getWorldPosition();
    needUpdate = false;
    return true;
}

void PointLight::initialize() {
    Light::initialize();
    range = 1.0F;
    initializeLuminance(1.0F);
}

void PointLight::update() {
    if (takeNodePosition()) aabb.set(position, Vec3(range, range, range));
}

void SphereLight::initialize() {
    Light::initialize();
    range = 1.0F;
    size = 0.15F;
    initializeLuminance(size);
}

void SphereLight::update() {
    if (takeNodePosition()) aabb.set(position, Vec3(range, range, range));
}

void SphereLight::setSize(float value) { assignIfAcceptable("size", size, value, Sign::NON_NEGATIVE); }

SpotLight::SpotLight() : aabb(new geometry::AABB()), frustum(new geometry::Frustum()) { type = LightType::SPOT; }

void SpotLight::initialize() {
    Light::initialize();
    size = 0.15F;
    initializeLuminance(size);
    // A fresh spot light reaches cos(pi/6) and looks along an unnormalised diagonal until its
    // first update; scripts written for this engine expect exactly these values.
    range = std::cos(PI / 6.0F);
    direction.set(1.0F, -1.0F, -1.0F);
}

void SpotLight::setSize(float value) { assignIfAcceptable("size", size, value, Sign::NON_NEGATIVE); }

void SpotLight::setSpotAngle(float fullAngle) {
    if (!acceptable("spotAngle", fullAngle, Sign::ANY)) return;
    angle = fullAngle;
    spotAngle = std::cos(fullAngle * 0.5F);
    needUpdate = true;
}

void SpotLight::setAngleAttenuationStrength(float value) {
    if (!acceptable("angleAttenuationStrength", value, Sign::ANY)) return;
    angleAttenuationStrength = value;
    needUpdate = true;
}

void SpotLight::update() {
    if (!takeNodePosition()) return;
    direction = forward;
    direction.transformQuat(node->getWorldRotation());
    direction.normalize();
    aabb->set(position, Vec3(range, range, range));

    Mat4 view = node->getWorldRT();
    view.inverse();
    Mat4 projection;
    const float cone = std::clamp(angle, MIN_CONE, PI - MIN_CONE);
    const float reach = std::clamp(range, 2.0F * SPOT_NEAR, MAX_REACH);
    Mat4::createPerspective(cone, 1.0F, SPOT_NEAR, reach, true, -1.0F, 1.0F, 0, &projection);
    const Mat4 viewProjection = projection * view;
    Mat4 inverse = viewProjection;
    inverse.inverse();
    frustum->update(viewProjection, inverse);
}

void RangedDirectionalLight::initialize() {
    Light::initialize();
    setIlluminance(65000.0F);
}

void RangedDirectionalLight::update() {
    if (!node || node->getChangedFlags() == 0) return;
    node->updateWorldTransform();
    const Quaternion &rotation = node->getWorldRotation();
    position = node->getWorldPosition();
    direction.set(0.0F, 0.0F, -1.0F);
    direction.transformQuat(rotation);
    right.set(1.0F, 0.0F, 0.0F);
    right.transformQuat(rotation);
    scale = node->getWorldScale();
}

void RangedDirectionalLight::setIlluminance(float value) {
    assignIfAcceptable("illuminance", isPipelineHDR() ? illuminanceHDR : illuminanceLDR, value, Sign::ANY);
}

float RangedDirectionalLight::getIlluminance() const { return isPipelineHDR() ? illuminanceHDR : illuminanceLDR; }

void RangedDirectionalLight::setIlluminanceHDR(float value) {
    assignIfAcceptable("illuminanceHDR", illuminanceHDR, value, Sign::ANY);
}

void RangedDirectionalLight::setIlluminanceLDR(float value) {
    assignIfAcceptable("illuminanceLDR", illuminanceLDR, value, Sign::ANY);
}

} // namespace ox::scene
