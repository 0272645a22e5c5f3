#include "gfx/base/GFXPipelineLayout.h"

#include <utility>

#include "gfx/base/GFXDescriptorSetLayout.h"

namespace ox::gfx {

PipelineLayout::PipelineLayout() : GFXObject(ObjectType::PIPELINE_LAYOUT) {}

PipelineLayout::~PipelineLayout() = default;

void PipelineLayout::initialize(const PipelineLayoutInfo &info) {
    cancelDeferredDestroy();
    _setLayouts = info.setLayouts;
    HeldReferences held;
    held.holdAll(_setLayouts);
    _held = std::move(held);
    doInit(info);
}

void PipelineLayout::destroy() {
    if (deferDestroy()) return;
    doDestroy();
    _setLayouts.clear();
    _held.clear();
}

} // namespace ox::gfx
