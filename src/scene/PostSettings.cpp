#include "scene/PostSettings.h"

#include "scene/GlobalMacro.h"

namespace ox::scene {

void PostSettings::initialize(const PostSettingsInfo &info) {
    activated = false;
    toneMappingType = info._toneMappingType;
}

void PostSettings::activate() {
    activated = true;
    updatePipeline();
}

void PostSettings::setToneMappingType(ToneMappingType value) {
    toneMappingType = value;
    updatePipeline();
}

void PostSettings::updatePipeline() const {
    render::PipelineRuntime *pipeline = activePipeline();
    if (!pipeline) return;
    setGlobalMacro(*pipeline, "OX_TONE_MAPPING_TYPE", static_cast<int32_t>(toneMappingType));
    if (activated) Root::getInstance()->onGlobalPipelineStateChanged();
}

void PostSettingsInfo::activate(PostSettings *resource) {
    _resource = resource;
    if (!resource) return;
    resource->toneMappingType = _toneMappingType;
    resource->activate();
}

void PostSettingsInfo::setToneMappingType(ToneMappingType value) {
    _toneMappingType = value;
    if (_resource) _resource->setToneMappingType(value);
}

} // namespace ox::scene
