#include "scene/Ambient.h"

#include <algorithm>

#include "base/Log.h"
#include "core/Root.h"

namespace ox::scene {

bool isPipelineHDR() {
    Root *root = Root::getInstance();
    render::PipelineRuntime *runtime = root ? root->getPipeline() : nullptr;
    services::PipelineSceneData *data = runtime ? runtime->getPipelineSceneData() : nullptr;
    return data && data->isHDR();
}

namespace {

// The HDR or LDR member of an object with both, by the current lighting mode.
template <typename T, typename Owner>
T &active(Owner &owner, T Owner::*hdr, T Owner::*ldr) {
    return isPipelineHDR() ? owner.*hdr : owner.*ldr;
}

Color toLightingColor(const Vec4 &stored) {
    Vec4 c = stored;
    const float m = std::max({c.x, c.y, c.z});
    const float s = 1.0F / std::max(0.0001F, m);
    if (s < 1.0F) {
        c.x *= s;
        c.y *= s;
        c.z *= s;
    }
    // Truncation towards zero; a negative or NaN channel gives 0.
    auto channel = [](float v) {
        const float scaled = v * 255.0F;
        return static_cast<uint8_t>(scaled >= 1.0F && scaled < 256.0F ? scaled : 0.0F);
    };
    return {channel(c.x), channel(c.y), channel(c.z), 255};
}

Vec4 fromColor(const Color &c) {
    return {static_cast<float>(c.r) / 255.0F, static_cast<float>(c.g) / 255.0F, static_cast<float>(c.b) / 255.0F,
            static_cast<float>(c.a) / 255.0F};
}

} // namespace

void Ambient::initialize(const AmbientInfo *info) {
    if (!info) return;
    skyColorHDR = info->skyColorHDR;
    groundAlbedoHDR = info->groundAlbedoHDR;
    skyIllumHDR = info->skyIllumHDR;
    skyColorLDR = info->skyColorLDR;
    groundAlbedoLDR = info->groundAlbedoLDR;
    skyIllumLDR = info->skyIllumLDR;
}

const Vec4 &Ambient::getSkyColor() const { return isPipelineHDR() ? skyColorHDR : skyColorLDR; }
float Ambient::getSkyIllum() const { return isPipelineHDR() ? skyIllumHDR : skyIllumLDR; }
const Vec4 &Ambient::getGroundAlbedo() const { return isPipelineHDR() ? groundAlbedoHDR : groundAlbedoLDR; }
void Ambient::setSkyColor(const Vec4 &color) { active(*this, &Ambient::skyColorHDR, &Ambient::skyColorLDR) = color; }
void Ambient::setSkyIllum(float illum) { active(*this, &Ambient::skyIllumHDR, &Ambient::skyIllumLDR) = illum; }
void Ambient::setGroundAlbedo(const Vec4 &albedo) {
    active(*this, &Ambient::groundAlbedoHDR, &Ambient::groundAlbedoLDR) = albedo;
}

void AmbientInfo::activate(services::PipelineSceneData &data, Scene * /*scene*/) {
    Ambient *resource = data.getAmbient();
    OX_WARN_FAIL_IF(!resource, , "AmbientInfo: the pipeline scene data has no ambient to bind");
    activate(resource);
}

void AmbientInfo::activate(Ambient *resource) {
    _resource = resource;
    if (resource) resource->initialize(this);
}

void AmbientInfo::setSkyColor(const Vec4 &color) {
    active(*this, &AmbientInfo::skyColorHDR, &AmbientInfo::skyColorLDR) = color;
    if (_resource) _resource->setSkyColor(color);
}

void AmbientInfo::setSkyIllum(float illum) {
    active(*this, &AmbientInfo::skyIllumHDR, &AmbientInfo::skyIllumLDR) = illum;
    if (_resource) _resource->setSkyIllum(illum);
}

void AmbientInfo::setGroundAlbedo(const Vec4 &albedo) {
    active(*this, &AmbientInfo::groundAlbedoHDR, &AmbientInfo::groundAlbedoLDR) = albedo;
    if (_resource) _resource->setGroundAlbedo(albedo);
}

const Vec4 &AmbientInfo::getSkyColor() const { return isPipelineHDR() ? skyColorHDR : skyColorLDR; }
float AmbientInfo::getSkyIllum() const { return isPipelineHDR() ? skyIllumHDR : skyIllumLDR; }
const Vec4 &AmbientInfo::getGroundAlbedo() const { return isPipelineHDR() ? groundAlbedoHDR : groundAlbedoLDR; }
void AmbientInfo::setSkyLightingColor(const Color &color) { setSkyColor(fromColor(color)); }
void AmbientInfo::setGroundLightingColor(const Color &color) { setGroundAlbedo(fromColor(color)); }
Color AmbientInfo::getSkyLightingColor() const { return toLightingColor(getSkyColor()); }
Color AmbientInfo::getGroundLightingColor() const { return toLightingColor(getGroundAlbedo()); }

} // namespace ox::scene
