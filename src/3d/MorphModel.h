#pragma once
// A render-scene model that can carry a morph rendering instance: the instance's macros come
// first in every sub-model's patches and it fills every sub-model's local descriptor set. Base
// of the two skinned models. Sub-model indices are the mesh's sub-mesh indices.

#include "3d/MorphRendering.h"
#include "scene/Model.h"

namespace ox {

class MorphModel : public scene::Model {
public:
    MorphModel() = default;
    ~MorphModel() override = default;

    void destroy() override;
    void initSubModel(uint32_t index, RenderingSubMesh *subMesh, Material *material) override;
    std::vector<scene::IMacroPatch> getMacroPatches(uint32_t subModelIndex) override;
    void setSubModelMaterial(uint32_t index, Material *material) override;
    void updateLocalDescriptors(uint32_t subModelIndex, gfx::DescriptorSet *descriptorSet) override;

    // Null clears it.
    void setMorphRendering(MorphRenderingInstance *instance) { _morphRenderingInstance = instance; }
    MorphRenderingInstance *getMorphRendering() const { return _morphRenderingInstance; }

private:
    IntrusivePtr<MorphRenderingInstance> _morphRenderingInstance;
};

} // namespace ox
