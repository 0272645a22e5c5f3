#pragma once
// Morph targets drawn by the vertex shader: per sub-mesh, every target's displacements live in
// vec4 textures read by vertex index, and per model instance a 256-byte block carries the
// weights and the texture size. Up to 60 targets the shader blends (the block holds 60 weights);
// from 61 on the CPU blends into the instance's own textures whenever the weights change.

#include <cstdint>
#include <string>
#include <vector>

#include "base/Ptr.h"
#include "core/assets/MeshMorphRendering.h"
#include "scene/MacroPatch.h"

namespace ox {

class Mesh;
namespace gfx {
class DescriptorSet;
class Device;
} // namespace gfx

class MorphRenderingInstance : public RefCounted {
public:
    // Weights missing from the list count as 0; weights past the target count are ignored.
    virtual void setWeights(int32_t subMeshIndex, const std::vector<float> &weights) = 0;
    virtual void adaptPipelineState(int32_t subMeshIndex, gfx::DescriptorSet *descriptorSet) = 0;
    virtual std::vector<scene::IMacroPatch> requiredPatches(int32_t subMeshIndex) = 0;
    virtual void destroy() = 0;
};

class SubMeshMorphRenderingInstance : public RefCounted {
public:
    virtual void setWeights(const std::vector<float> &weights) = 0;
    virtual std::vector<scene::IMacroPatch> requiredPatches() = 0;
    virtual void adaptPipelineState(gfx::DescriptorSet *descriptorSet) = 0;
    virtual void destroy() = 0;
};

// One sub-mesh's strategy. It keeps its own copy of the attribute names and the target count:
// instances may outlive the mesh.
class SubMeshMorphRendering : public RefCounted {
public:
    virtual SubMeshMorphRenderingInstance *createInstance() = 0;

    std::vector<std::string> attributes;
    uint32_t targetCount{0};
};

class StdMorphRendering final : public MorphRendering {
public:
    StdMorphRendering(Mesh *mesh, gfx::Device *device);
    MorphRenderingInstance *createInstance() override;
    // One slot per primitive of the mesh; empty for a sub-mesh without (usable) morph data.
    const std::vector<IntrusivePtr<SubMeshMorphRendering>> &getSubMeshRenderings() const { return _subMeshRenderings; }

private:
    std::vector<IntrusivePtr<SubMeshMorphRendering>> _subMeshRenderings;
};

class StdMorphRenderingInstance final : public MorphRenderingInstance {
public:
    explicit StdMorphRenderingInstance(StdMorphRendering *owner);
    void setWeights(int32_t subMeshIndex, const std::vector<float> &weights) override;
    void adaptPipelineState(int32_t subMeshIndex, gfx::DescriptorSet *descriptorSet) override;
    std::vector<scene::IMacroPatch> requiredPatches(int32_t subMeshIndex) override;
    void destroy() override;

private:
    // Null for an index out of range or a sub-mesh without morph rendering.
    SubMeshMorphRenderingInstance *instanceAt(int32_t subMeshIndex) const;

    IntrusivePtr<StdMorphRendering> _owner;
    std::vector<IntrusivePtr<SubMeshMorphRenderingInstance>> _subMeshInstances;
};

MorphRendering *createMorphRendering(Mesh *mesh, gfx::Device *device);
// Lets meshes make their morph rendering when they are first initialised.
void installMorphRendering();

} // namespace ox
