#include "scene/Fog.h"

#include "base/Log.h"
#include "core/Root.h"

namespace ox::scene {
namespace {

constexpr const char *USE_FOG = "OX_USE_FOG";
constexpr const char *USE_ACCURATE_FOG = "OX_USE_ACCURATE_FOG";

bool macroHolds(const MacroRecord &macros, const char *name, int32_t value) {
    auto it = macros.find(name);
    return it != macros.end() && std::holds_alternative<int32_t>(it->second) && std::get<int32_t>(it->second) == value;
}

float squaredChannel(uint8_t c) {
    const float v = static_cast<float>(c) / 255.0F;
    return v * v;
}

} // namespace

void Fog::initialize(const FogInfo &info) {
    activated = false;
    setFogColor(info.fogColor);
    enabled = info.enabled;
    accurate = info.accurate;
    type = enabled ? info.type : FOG_TYPE_NONE;
#define OX_FOG_FACTOR_COPY(Name, field, initial) field = info.field;
    OX_FOG_FACTORS(OX_FOG_FACTOR_COPY)
#undef OX_FOG_FACTOR_COPY
}

void Fog::activate() {
    updatePipeline();
    activated = true;
}

void Fog::setEnabled(bool value) {
    enabled = value;
    if (!value) {
        type = FOG_TYPE_NONE;
        updatePipeline();
    } else {
        activate();
    }
}

void Fog::setAccurate(bool value) {
    accurate = value;
    updatePipeline();
}

void Fog::setType(FogType value) {
    type = enabled ? value : FOG_TYPE_NONE;
    if (enabled) updatePipeline();
}

void Fog::setFogColor(const Color &color) {
    fogColor = color;
    colorArray.x = squaredChannel(color.r);
    colorArray.y = squaredChannel(color.g);
    colorArray.z = squaredChannel(color.b);
}

void Fog::updatePipeline() {
    Root *root = Root::getInstance();
    render::PipelineRuntime *pipeline = root ? root->getPipeline() : nullptr;
    if (!pipeline) return; // the macros are set when a pipeline activates the scene
    const auto value = static_cast<int32_t>(enabled ? type : FOG_TYPE_NONE);
    const int32_t accurateValue = accurate ? 1 : 0;
    const MacroRecord &macros = pipeline->getMacros();
    if (macroHolds(macros, USE_FOG, value) && macroHolds(macros, USE_ACCURATE_FOG, accurateValue)) return;
    pipeline->setValue(USE_FOG, value);
    pipeline->setValue(USE_ACCURATE_FOG, accurateValue);
    if (activated) root->onGlobalPipelineStateChanged();
}

void FogInfo::activate(services::PipelineSceneData &data, Scene * /*scene*/) {
    Fog *fog = data.getFog();
    OX_WARN_FAIL_IF(!fog, , "FogInfo: the pipeline scene data has no fog to bind");
    activate(fog);
}

void FogInfo::activate(Fog *fog) {
    _resource = fog;
    if (!fog) return;
    fog->initialize(*this);
    fog->activate();
}

void FogInfo::forwardType() {
    _resource->type = _resource->enabled ? type : FOG_TYPE_NONE;
    if (_resource->enabled) _resource->updatePipeline();
}

void FogInfo::setEnabled(bool value) {
    if (value == enabled) return;
    // The setting is stored: comparing with a value that is never written would keep the fog
    // from ever turning off again.
    enabled = value;
    if (!_resource) return;
    _resource->enabled = value;
    if (value) {
        _resource->updatePipeline();
        _resource->activated = true;
        forwardType();
    } else {
        _resource->type = FOG_TYPE_NONE;
        _resource->updatePipeline();
    }
}

void FogInfo::setType(FogType value) {
    type = value;
    if (_resource) forwardType();
}

void FogInfo::setFogColor(const Color &color) {
    fogColor = color;
    if (_resource) _resource->setFogColor(fogColor);
}

void FogInfo::setAccurate(bool value) {
    if (value == accurate) return;
    accurate = value;
    if (!_resource) return;
    _resource->setAccurate(value);
    if (value) forwardType();
}

} // namespace ox::scene
