#pragma once
// The draw unit of a model: one sub-mesh drawn with the passes of one material. Owns the input
// assembler, the local descriptor set (laid out by the first pass), the optional world-bound set
// for occlusion queries, one shader per pass for the model's macro patches, and one instance's
// worth of instanced vertex attributes with typed views into them. Main thread only.

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "base/Ptr.h"
#include "base/RefCounted.h"
#include "core/TypedArray.h"
#include "core/assets/RenderingSubMesh.h"
#include "math/Mat4.h"
#include "gfx/base/GFXDescriptorSet.h"
#include "scene/ResourceLink.h"
#include "gfx/base/GFXInputAssembler.h"
#include "gfx/base/GFXShader.h"
#include "scene/MacroPatch.h"
#include "scene/Pass.h"

namespace ox {
namespace gfx {
class Device;
}
namespace scene {

class Model;

// One instance's attribute bytes, a view per instanced attribute over them, and the attributes.
struct InstancedAttributeBlock {
    Uint8Array buffer;
    std::vector<TypedArray> views;
    std::vector<gfx::Attribute> attributes;

    InstancedAttributeBlock() = default;
    InstancedAttributeBlock(const InstancedAttributeBlock &) = delete;
    InstancedAttributeBlock &operator=(const InstancedAttributeBlock &) = delete;
    ~InstancedAttributeBlock();
};

// A view of `length` elements over the buffer from byteOffset, of the kind the format asks for,
// with a rooted script view over the same bytes. Components narrower than four bytes of float
// formats get unsigned 16-bit views of their own bytes. A view that would leave the buffer is empty.
TypedArray getTypedArrayConstructor(const gfx::FormatInfo &info, ArrayBuffer *buffer, uint32_t byteOffset,
                                    uint32_t length);

using SharedPassArray = std::shared_ptr<std::vector<IntrusivePtr<Pass>>>;

class SubModel : public RefCounted {
public:
    // The most passes a sub-model takes.
    static constexpr size_t MAX_PASS_COUNT = 8;
    static constexpr uint32_t NO_PASS = 0xFFFFFFFFU;

    SubModel();
    ~SubModel() override;
    SubModel(const SubModel &) = delete;
    SubModel &operator=(const SubModel &) = delete;

    // False (error 12004) for a null or empty pass list; nothing is built then.
    bool initialize(RenderingSubMesh *subMesh, const SharedPassArray &passes,
                    const std::vector<IMacroPatch> &patches);
    void destroy();
    void update();

    void setPasses(const SharedPassArray &passes);
    const SharedPassArray &getPasses() const { return _passes; }
    // Whether the sub-model has what every draw path binds: passes, an input assembler and a local
    // descriptor set. One that was never set up, or lost its parts to script, is not drawn.
    bool isDrawable() const { return _passes && !_passes->empty() && _inputAssembler && _descriptorSet; }
    Pass *getPass(uint32_t index) const;
    // The index of the first pass of the phase (empty entries skipped), or NO_PASS. Queues ask it
    // of every sub-model every frame: the answers for a few phases are kept until some pass list or
    // pass phase changes.
    uint32_t firstPassOfPhase(uint32_t phaseID) const {
        const uint64_t revision = passPhasesRevision();
        for (const PhaseLookup &lookup : _phaseLookups) {
            if (lookup.revision == revision && lookup.phase == phaseID) return lookup.index;
        }
        return lookUpPhase(phaseID, revision);
    }
    gfx::Shader *getShader(uint32_t index) const { return index < _shaders.size() ? _shaders[index].get() : nullptr; }
    const std::vector<IntrusivePtr<gfx::Shader>> &getShaders() const { return _shaders; }
    // Script's replacement list, stored as given: a pass without its shader (an empty entry, or
    // none at its index) draws nothing.
    void setShaders(const std::vector<IntrusivePtr<gfx::Shader>> &shaders) {
        markChanged();
        _shaders = shaders;
    }
    void setSubMesh(RenderingSubMesh *subMesh);
    RenderingSubMesh *getSubMesh() const { return _subMesh; }

    void onPipelineStateChanged();
    void onMacroPatchesStateChanged(const std::vector<IMacroPatch> &patches);
    void onGeometryChanged();

    void updateInstancedAttributes(const std::vector<gfx::Attribute> &attributes);
    int32_t getInstancedAttributeIndex(const std::string &name) const;
    void updateInstancedWorldMatrix(const Mat4 &matrix, int32_t index);
    void updateInstancedSH(const Float32Array &data, int32_t index);
    void setInstancedAttribute(const std::string &name, const TypedArray &value);
    InstancedAttributeBlock &getInstancedAttributeBlock() { return _instancedAttributeBlock; }
    const InstancedAttributeBlock &getInstancedAttributeBlock() const { return _instancedAttributeBlock; }
    int32_t getInstancedWorldMatrixIndex() const { return _instancedWorldMatrixIndex; }
    void setInstancedWorldMatrixIndex(int32_t index) { _instancedWorldMatrixIndex = index; }
    int32_t getInstancedSHIndex() const { return _instancedSHIndex; }
    void setInstancedSHIndex(int32_t index) { _instancedSHIndex = index; }

    uint32_t getPriority() const { return _priority; }
    void setPriority(uint32_t priority) {
        if (priority != _priority) markChanged();
        _priority = priority;
    }
    uint32_t getId() const { return _id; }
    gfx::Device *getDevice() const { return _device; }
    // The owner is named, not held; it reads null once that model has ended.
    Model *getOwner() const { return _owner.get(); }
    void setOwner(Model *model);
    gfx::InputAssembler *getInputAssembler() const { return _inputAssembler; }
    void setInputAssembler(gfx::InputAssembler *ia) {
        if (ia != _inputAssembler) markChanged();
        _inputAssembler = ia;
    }
    gfx::DescriptorSet *getDescriptorSet() const { return _descriptorSet; }
    void setDescriptorSet(gfx::DescriptorSet *ds) {
        if (ds != _descriptorSet) markChanged();
        _descriptorSet = ds;
    }
    gfx::DescriptorSet *getWorldBoundDescriptorSet() const { return _worldBoundDescriptorSet; }
    void setWorldBoundDescriptorSet(gfx::DescriptorSet *ds) { _worldBoundDescriptorSet = ds; }
    const std::vector<IMacroPatch> &getPatches() const { return _patches; }
    const MacroRecord &getPipelineMacros() const { return _pipelineMacros; }
    int32_t getReflectionProbeType() const { return _reflectionProbeType; }
    void setReflectionProbeType(int32_t type) { _reflectionProbeType = type; }
    // Moves on whenever what a draw queue takes from the sub-model may have changed: its passes,
    // shaders, priority, input assembler or local set. Numbered across all sub-models, so one made
    // where a freed one lived never shows that one's revision.
    uint64_t getRevision() const { return _revision; }

private:
    void markChanged();
    struct PhaseLookup {
        uint64_t revision{0}; // never current
        uint32_t phase{0};
        uint32_t index{NO_PASS};
    };
    static constexpr size_t PHASE_LOOKUPS = 4;

    uint32_t lookUpPhase(uint32_t phaseID, uint64_t revision) const;
    void flushPassInfo();
    void recompile();
    // The three float views from index on, or false when they are not all there.
    bool threeFloatViews(int32_t index, Float32Array *views[3]);

    uint32_t _priority{128};
    uint32_t _id{0};
    int32_t _instancedWorldMatrixIndex{-1};
    int32_t _instancedSHIndex{-1};
    gfx::Device *_device{nullptr};
    ResourcePtr<Model> _owner;
    IntrusivePtr<gfx::InputAssembler> _inputAssembler;
    IntrusivePtr<gfx::DescriptorSet> _descriptorSet;
    IntrusivePtr<gfx::DescriptorSet> _worldBoundDescriptorSet;
    IntrusivePtr<RenderingSubMesh> _subMesh;
    InstancedAttributeBlock _instancedAttributeBlock;
    MacroRecord _pipelineMacros;
    std::vector<IMacroPatch> _patches;
    std::vector<IntrusivePtr<gfx::Shader>> _shaders;
    SharedPassArray _passes;
    mutable std::array<PhaseLookup, PHASE_LOOKUPS> _phaseLookups{};
    mutable uint32_t _nextPhaseLookup{0};
    int32_t _reflectionProbeType{0};
    uint64_t _revision{0};
};

} // namespace scene
} // namespace ox
