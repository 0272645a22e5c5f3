#include "scene/MaterialInstance.h"

namespace ox {

namespace {

void detachPasses(const Material::PassList &passes) {
    for (const IntrusivePtr<scene::Pass> &pass : passes) {
        if (auto *instance = dynamic_cast<PassInstance *>(pass.get())) instance->clearOwner();
    }
}

} // namespace

MaterialInstance::MaterialInstance(const IMaterialInstanceInfo &info)
: _parent(info.parent), _subModelIdx(info.subModelIdx) {
    copy(info.parent);
}

MaterialInstance::~MaterialInstance() { detachPasses(*_passes); }

bool MaterialInstance::destroy() {
    doDestroy();
    return true;
}

Material::PassList MaterialInstance::createPasses() {
    PassList created;
    if (!_parent) return created;
    // The passes about to be replaced may live on in sub-models; they stop reporting here.
    detachPasses(*_passes);
    const PassList &parentPasses = *_parent->getPasses();
    created.reserve(parentPasses.size());
    for (const IntrusivePtr<scene::Pass> &parentPass : parentPasses) {
        if (parentPass) created.emplace_back(new PassInstance(parentPass, this));
    }
    return created;
}

void MaterialInstance::recompileShaders(const MacroRecord &overrides, int32_t passIdx) {
    if (_passes->empty() || !_effectAsset) return;
    if (passIdx == -1) {
        for (const IntrusivePtr<scene::Pass> &pass : *_passes) {
            if (pass) pass->tryCompile(std::optional<MacroRecord>(overrides));
        }
        return;
    }
    if (static_cast<uint32_t>(passIdx) >= _passes->size()) return;
    if (scene::Pass *pass = (*_passes)[static_cast<size_t>(passIdx)]) pass->tryCompile(std::optional<MacroRecord>(overrides));
}

void MaterialInstance::overridePipelineStates(const IPassStates &overrides, int32_t passIdx) {
    if (_passes->empty() || !_effectAsset) return;
    const std::vector<IPassInfoFull> *descriptions = techniquePasses();
    if (!descriptions) return;
    auto apply = [&](size_t position, size_t description) {
        if (position >= _states.size()) _states.resize(position + 1);
        _states[position].overrides(IPassInfoFull(overrides));
        scene::Pass *pass = (*_passes)[position];
        if (pass && description < descriptions->size()) {
            pass->overridePipelineStates((*descriptions)[description], _states[position]);
        }
    };
    if (passIdx == -1) {
        for (size_t i = 0; i < _passes->size(); ++i) {
            const scene::Pass *pass = (*_passes)[i];
            apply(i, pass ? static_cast<size_t>(static_cast<uint32_t>(pass->getPassIndex())) : descriptions->size());
        }
        return;
    }
    // Only an existing pass takes overrides: the index must not grow the stored states at will.
    if (static_cast<uint32_t>(passIdx) >= _passes->size()) return;
    apply(static_cast<size_t>(passIdx), static_cast<size_t>(passIdx));
}

void MaterialInstance::onPassStateChange(bool dontNotify) {
    _hash = getHashForMaterial(this);
    if (!dontNotify && _rebuildPSOCallback) _rebuildPSOCallback(_subModelIdx, this);
}

} // namespace ox
