#include "renderer/gfx-base/GFXPipelineLayout.h"

namespace ox::gfx {

PipelineLayout::PipelineLayout() : GFXObject(ObjectType::PIPELINE_LAYOUT) {}

PipelineLayout::~PipelineLayout() = default;

void PipelineLayout::initialize(const PipelineLayoutInfo &info) {
    _setLayouts = info.setLayouts;
    doInit(info);
}

void PipelineLayout::destroy() {
    doDestroy();
    _setLayouts.clear();
}

} // namespace ox::gfx
