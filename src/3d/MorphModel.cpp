#include "3d/MorphModel.h"

namespace ox {

void MorphModel::destroy() {
    scene::Model::destroy();
    // The instance is shared with script, which destroys it itself.
    _morphRenderingInstance = nullptr;
}

void MorphModel::initSubModel(uint32_t index, RenderingSubMesh *subMesh, Material *material) {
    scene::Model::initSubModel(index, subMesh, material);
}

std::vector<scene::IMacroPatch> MorphModel::getMacroPatches(uint32_t subModelIndex) {
    std::vector<scene::IMacroPatch> base = scene::Model::getMacroPatches(subModelIndex);
    if (!_morphRenderingInstance) return base;
    std::vector<scene::IMacroPatch> patches =
        _morphRenderingInstance->requiredPatches(static_cast<int32_t>(subModelIndex));
    if (patches.empty()) return base;
    patches.insert(patches.end(), base.begin(), base.end());
    return patches;
}

void MorphModel::setSubModelMaterial(uint32_t index, Material *material) {
    scene::Model::setSubModelMaterial(index, material);
}

void MorphModel::updateLocalDescriptors(uint32_t subModelIndex, gfx::DescriptorSet *descriptorSet) {
    scene::Model::updateLocalDescriptors(subModelIndex, descriptorSet);
    if (_morphRenderingInstance) {
        _morphRenderingInstance->adaptPipelineState(static_cast<int32_t>(subModelIndex), descriptorSet);
    }
}

} // namespace ox
