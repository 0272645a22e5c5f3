#include "renderer/pipeline/classic/CSMLayers.h"

#include <cmath>

#include "renderer/gfx-base/GFXDevice.h"

namespace ox::pipeline {

namespace {
void makeAccurate(geometry::Frustum &frustum) { frustum.setType(geometry::ShapeEnum::SHAPE_FRUSTUM_ACCURATE); }
} // namespace

ShadowTransformInfo::ShadowTransformInfo(uint32_t level) : _level(level) {
    makeAccurate(_validFrustum);
    makeAccurate(_splitFrustum);
    makeAccurate(_lightViewFrustum);
}

void ShadowTransformInfo::copyToValidFrustum(const geometry::Frustum &frustum) {
    _validFrustum.setType(frustum.getType());
    _validFrustum = frustum; // planes and vertices
}

CSMLayerInfo::CSMLayerInfo(uint32_t level) : ShadowTransformInfo(level) { calculateAtlas(level); }

void CSMLayerInfo::calculateAtlas(uint32_t level) {
    const gfx::Device *device = gfx::Device::getInstance();
    const float signY = device ? device->getCapabilities().clipSpaceSignY : 1.0F;
    const auto x = static_cast<float>(level & 1U) - 0.5F;
    const float y = (0.5F - std::floor(static_cast<float>(level) / 2.0F)) * signY;
    _csmAtlas.set(0.5F, 0.5F, x, y);
}

CSMLayers::CSMLayers() : _specialLayer(std::make_unique<ShadowTransformInfo>(1)) {
    for (uint32_t level = 0; level < LEVEL_COUNT; ++level) _layers[level] = std::make_unique<CSMLayerInfo>(level);
}

CSMLayers::~CSMLayers() = default;

} // namespace ox::pipeline
