#include "scene/SubModel.h"

#include <algorithm>

#include "base/Debug.h"
#include "base/Log.h"
#include "core/Root.h"
#include "gfx/base/GFXDevice.h"
#include "scene/Model.h"

namespace ox::scene {

namespace {

uint32_t generateId() {
    static uint32_t counter = 0;
    return counter++;
}

void reportBadPassList() { debug::errorID(12004, static_cast<uint32_t>(SubModel::MAX_PASS_COUNT)); }

std::vector<IMacroPatch> sortedPatches(std::vector<IMacroPatch> patches) {
    std::sort(patches.begin(), patches.end(), IMacroPatch::compare);
    return patches;
}

std::vector<IMacroPatch> patchesOf(const MacroRecord &record) {
    std::vector<IMacroPatch> patches;
    patches.reserve(record.size());
    for (const auto &[name, value] : record) patches.push_back({name, value});
    return sortedPatches(std::move(patches));
}

// Every frame visits every sub-model, still or moved: only a set whose bindings changed since
// its last update has anything for the device.
void updateIfDirty(gfx::DescriptorSet *set) {
    if (set && set->isDirty()) set->update();
}

gfx::DescriptorSet *newDescriptorSet(gfx::Device *device, gfx::DescriptorSetLayout *layout) {
    return device ? device->createDescriptorSet(gfx::DescriptorSetInfo{layout}) : nullptr;
}

} // namespace

SubModel::SubModel() : _id(generateId()) { markChanged(); }

void SubModel::markChanged() {
    static uint64_t last = 0;
    _revision = ++last;
}

SubModel::~SubModel() = default;

void SubModel::setOwner(Model *model) { _owner = model; }

bool SubModel::initialize(RenderingSubMesh *subMesh, const SharedPassArray &passes,
                          const std::vector<IMacroPatch> &patches) {
    if (!passes || passes->empty() || !passes->front()) {
        reportBadPassList();
        return false;
    }
    Root *root = Root::getInstance();
    OX_FAIL_IF(!subMesh || !root || !root->getDevice(), false,
               "SubModel: initialize needs a sub-mesh and the root's device");
    markChanged();
    _device = root->getDevice();
    gfx::DescriptorSetLayout *localLayout = passes->front()->getLocalSetLayout();
    _inputAssembler = _device->createInputAssembler(subMesh->iaInfo());
    _descriptorSet = newDescriptorSet(_device, localLayout);
    render::PipelineRuntime *pipeline = root->getPipeline();
    services::PipelineSceneData *sceneData = pipeline ? pipeline->getPipelineSceneData() : nullptr;
    if (Pass *occlusionPass = sceneData ? sceneData->getOcclusionQueryPass() : nullptr) {
        _worldBoundDescriptorSet = newDescriptorSet(_device, occlusionPass->getLocalSetLayout());
    }
    _subMesh = subMesh;
    _patches = sortedPatches(patches);
    _passes = passes;
    passPhasesChanged();
    flushPassInfo();
    _priority = 128;
    return true;
}

void SubModel::destroy() {
    markChanged();
    if (_descriptorSet) {
        _descriptorSet->destroy();
        _descriptorSet = nullptr;
    }
    if (_inputAssembler) {
        _inputAssembler->destroy();
        _inputAssembler = nullptr;
    }
    if (_worldBoundDescriptorSet) {
        _worldBoundDescriptorSet->destroy();
        _worldBoundDescriptorSet = nullptr;
    }
    _priority = 128;
    _patches.clear();
    _pipelineMacros.clear();
    _subMesh = nullptr;
    _passes = nullptr;
    passPhasesChanged();
    _shaders.clear();
}

void SubModel::update() {
    if (_passes) {
        for (const IntrusivePtr<Pass> &pass : *_passes) {
            if (pass) pass->update();
        }
    }
    updateIfDirty(_descriptorSet);
    updateIfDirty(_worldBoundDescriptorSet);
}

void SubModel::setPasses(const SharedPassArray &passes) {
    if (!passes || passes->empty() || passes->size() > MAX_PASS_COUNT || !passes->front()) {
        reportBadPassList();
        return;
    }
    markChanged();
    _passes = passes;
    passPhasesChanged();
    flushPassInfo();
    if (!_descriptorSet) return;
    _descriptorSet->destroy();
    _descriptorSet = newDescriptorSet(_device, passes->front()->getLocalSetLayout());
}

uint32_t SubModel::lookUpPhase(uint32_t phaseID, uint64_t revision) const {
    uint32_t index = NO_PASS;
    if (_passes) {
        for (size_t i = 0; i < _passes->size(); ++i) {
            const Pass *pass = (*_passes)[i];
            if (pass && pass->getPhase() == phaseID) {
                index = static_cast<uint32_t>(i);
                break;
            }
        }
    }
    // A slot left from an earlier revision first, else the oldest.
    PhaseLookup *slot = nullptr;
    for (PhaseLookup &lookup : _phaseLookups) {
        if (lookup.revision != revision) {
            slot = &lookup;
            break;
        }
    }
    if (!slot) {
        slot = &_phaseLookups[_nextPhaseLookup];
        _nextPhaseLookup = (_nextPhaseLookup + 1) % PHASE_LOOKUPS;
    }
    *slot = {revision, phaseID, index};
    return index;
}

Pass *SubModel::getPass(uint32_t index) const {
    return _passes && index < _passes->size() ? (*_passes)[index].get() : nullptr;
}

void SubModel::setSubMesh(RenderingSubMesh *subMesh) {
    OX_FAIL_IF(!subMesh, , "SubModel: setSubMesh needs a sub-mesh");
    markChanged();
    if (_inputAssembler) {
        _inputAssembler->destroy();
        _inputAssembler->initialize(subMesh->iaInfo());
    } else if (_device) {
        _inputAssembler = _device->createInputAssembler(subMesh->iaInfo());
    }
    _subMesh = subMesh;
}

void SubModel::flushPassInfo() {
    if (!_passes || _passes->empty()) return;
    markChanged();
    _shaders.clear();
    _shaders.resize(_passes->size());
    for (size_t i = 0; i < _passes->size(); ++i) {
        Pass *pass = (*_passes)[i];
        _shaders[i] = pass ? pass->getShaderVariant(_patches) : nullptr;
    }
}

void SubModel::recompile() {
    if (!_passes || _passes->empty()) return;
    for (const IntrusivePtr<Pass> &pass : *_passes) {
        if (!pass) continue;
        pass->beginChangeStatesSilently();
        pass->tryCompile();
        pass->endChangeStatesSilently();
    }
    flushPassInfo();
}

void SubModel::onMacroPatchesStateChanged(const std::vector<IMacroPatch> &patches) {
    if (patches.empty() && _patches.empty()) return;
    std::vector<IMacroPatch> sorted = sortedPatches(patches);
    if (sorted == _patches) return;
    _patches = std::move(sorted);
    recompile();
}

void SubModel::onPipelineStateChanged() {
    Root *root = Root::getInstance();
    render::PipelineRuntime *pipeline = root ? root->getPipeline() : nullptr;
    if (!pipeline) return;
    const std::vector<IMacroPatch> current = patchesOf(pipeline->getMacros());
    const std::vector<IMacroPatch> kept = patchesOf(_pipelineMacros);
    if (current.empty() && kept.empty()) return;
    if (current == kept) return;
    _pipelineMacros = pipeline->getMacros();
    recompile();
}

void SubModel::onGeometryChanged() {
    if (!_subMesh || !_inputAssembler) return;
    const std::optional<gfx::DrawInfo> &drawInfo = _subMesh->getDrawInfo();
    if (drawInfo) _inputAssembler->setDrawInfo(*drawInfo);
}

} // namespace ox::scene
