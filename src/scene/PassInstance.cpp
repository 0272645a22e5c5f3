#include "scene/PassInstance.h"

#include <algorithm>

#include "base/Log.h"
#include "core/Root.h"
#include "shading/programs/PassUtils.h"
#include "shading/programs/ProgramRecords.h"
#include "scene/MaterialInstance.h"

namespace ox {

namespace {
// The most elements of one sampler array whose bindings are copied from the parent.
constexpr uint32_t MAX_TEXTURE_ARRAY = 256;
} // namespace

PassInstance::PassInstance(scene::Pass *parent, MaterialInstance *owner)
: scene::Pass(parent ? parent->getRoot() : Root::getInstance()), _parent(parent), _owner(owner) {
    OX_FAIL_IF(!parent, , "PassInstance: no parent pass");
    if (!doInit(parent->getPassInfoFull())) return;
    // Start from the parent's current values, not the effect's defaults.
    const auto &parentBlocks = parent->getBlocks();
    for (const IBlockInfo &info : _shaderInfo->blocks) {
        if (info.binding >= _blocks.size() || info.binding >= parentBlocks.size()) continue;
        const scene::IBlockRef &from = parentBlocks[info.binding];
        const scene::IBlockRef &to = _blocks[info.binding];
        if (from.data && to.data) std::copy_n(from.data, std::min(from.count, to.count), to.data);
    }
    _rootBufferDirty = true;
    copyParentTextures();
    tryCompile();
}

PassInstance::~PassInstance() = default;

void PassInstance::copyParentTextures() {
    gfx::DescriptorSet *from = _parent->getDescriptorSet();
    const std::vector<ISamplerTextureInfo> *items = materialSamplerTextures();
    if (!from || !_descriptorSet || !items) return;
    for (const ISamplerTextureInfo &item : *items) {
        // A sampler the effect left for the render graph to place is where its handle says.
        const int32_t handleBinding = item.binding == UNBOUND ? getBinding(item.name) : -1;
        const uint32_t binding = handleBinding >= 0 ? static_cast<uint32_t>(handleBinding) : item.binding;
        const uint32_t count = std::min(item.count, MAX_TEXTURE_ARRAY);
        for (uint32_t i = 0; i < count; ++i) {
            _descriptorSet->bindSampler(binding, from->getSampler(binding, i), i);
            _descriptorSet->bindTexture(binding, from->getTexture(binding, i), i);
        }
    }
}

void PassInstance::overridePipelineStates(const IPassInfoFull &original, const IPassStates &overrides) {
    _blendState = gfx::BlendState();
    _rs = gfx::RasterizerState();
    _depthStencilState = gfx::DepthStencilState();
    fillPipelineInfo(this, original);
    fillPipelineInfo(this, IPassInfoFull(overrides));
    onStateChange();
}

bool PassInstance::tryCompile(const std::optional<MacroRecord> &defineOverrides) {
    markChanged();
    if (defineOverrides && !overrideMacros(_defines, *defineOverrides)) return false;
    const bool compiled = scene::Pass::tryCompile();
    onStateChange();
    return compiled;
}

void PassInstance::syncBatchingScheme() {
    markChanged();
    _defines["USE_INSTANCING"] = false;
    _batchingScheme = 0;
}

void PassInstance::onStateChange() {
    markChanged();
    _hash = getPassHash(this);
    if (_owner) _owner->onPassStateChange(_dontNotify);
}

} // namespace ox
