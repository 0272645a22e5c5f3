#pragma once
// One render pass of a material's technique as the render side sees it: states, phase and
// priority, the program with its defines and compiled shader, the pass's own uniform blocks in
// one device buffer with a host copy, and the hash that queues and the pipeline-state cache
// batch by. Main thread only.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "base/Ptr.h"
#include "base/RefCounted.h"
#include "core/ArrayBuffer.h"
#include "core/assets/EffectRecords.h"
#include "core/assets/MaterialProperty.h"
#include "gfx/base/GFXDescriptorSet.h"
#include "gfx/base/GFXPipelineLayout.h"
#include "gfx/base/GFXShader.h"
#include "scene/MacroPatch.h"
#include "scene/PassInstancedBuffer.h"

namespace ox {

class Root;
struct IProgramInfo;
namespace gfx {
class Buffer;
class Device;
class Sampler;
class Texture;
} // namespace gfx

namespace scene {

namespace detail {
inline uint64_t passPhasesRevision = 1;
} // namespace detail
// Moves on whenever the entries of some pass list or the phase of some pass change: what was
// looked up in a sub-model's passes by phase holds while it stays the same.
inline uint64_t passPhasesRevision() { return detail::passPhasesRevision; }
inline void passPhasesChanged() { ++detail::passPhasesRevision; }

struct PassDynamicsValue {
    bool dirty{false};
    float value{0.0F};
    bool operator==(const PassDynamicsValue &) const = default;
};

// A uniform block's place inside the pass's host copy, in 32-bit floats.
struct IBlockRef {
    float *data{nullptr};
    size_t count{0};
    size_t offset{0};
};

class Pass : public RefCounted {
public:
    using PropertyHandleMap = std::unordered_map<std::string, uint32_t>;
    using DynamicsMap = std::unordered_map<uint32_t, PassDynamicsValue>;
    using InstancedBufferMap = std::unordered_map<int32_t, IntrusivePtr<PassInstancedBuffer>>;

    // Packed property handles: type in bits 31-26, binding 25-20, count 19-12, offset in words 11-0.
    static constexpr uint32_t getTypeFromHandle(uint32_t handle) { return handle >> 26U; }
    static constexpr uint32_t getBindingFromHandle(uint32_t handle) { return (handle >> 20U) & 0x3FU; }
    static constexpr uint32_t getCountFromHandle(uint32_t handle) { return (handle >> 12U) & 0xFFU; }
    static constexpr uint32_t getOffsetFromHandle(uint32_t handle) { return handle & 0xFFFU; }

    static void fillPipelineInfo(Pass *pass, const IPassInfoFull &info);
    static uint32_t getPassHash(Pass *pass);

    Pass();
    explicit Pass(Root *root);
    ~Pass() override;
    Pass(const Pass &) = delete;
    Pass &operator=(const Pass &) = delete;

    // Virtual slots, in this order; pass instances override all but the argument-less tryCompile.
    virtual void overridePipelineStates(const IPassInfoFull &original, const IPassStates &overrides);
    virtual bool tryCompile();
    virtual bool tryCompile(const std::optional<MacroRecord> &defineOverrides);
    virtual void beginChangeStatesSilently() {}
    virtual void endChangeStatesSilently() {}
    virtual void syncBatchingScheme();

    // False (with an error line) when the pass could not be set up: an unknown program leaves it
    // uninitialised.
    bool initialize(const IPassInfoFull &info);
    bool doInit(const IPassInfoFull &info);
    IPassInfoFull getPassInfoFull() const;
    void updatePassHash() {
        markChanged();
        _hash = getPassHash(this);
    }
    void setState(const gfx::BlendState &bs, const gfx::DepthStencilState &dss, const gfx::RasterizerState &rs,
                  gfx::DescriptorSet *descriptorSet);
    void initPassFromTarget(Pass *target, const gfx::DepthStencilState &dss, uint32_t hashFactor);
    bool isBlend() const;
    void destroy();

    // Uniforms and textures. Handles come from script too: one whose binding names no block, or
    // whose offset and size reach past the block, touches nothing.
    uint32_t getHandle(const std::string &name, uint32_t offset = 0, gfx::Type targetType = gfx::Type::UNKNOWN) const;
    int32_t getBinding(const std::string &name) const;
    void setUniform(uint32_t handle, const MaterialProperty &value);
    MaterialProperty getUniform(uint32_t handle) const;
    void setUniformArray(uint32_t handle, const MaterialPropertyList &values);
    void resetUBOs();
    void resetUniform(const std::string &name);
    void resetTextures();
    void resetTexture(const std::string &name);
    void resetTexture(const std::string &name, uint32_t index);
    void bindTexture(uint32_t binding, gfx::Texture *texture, uint32_t index = 0);
    void bindSampler(uint32_t binding, gfx::Sampler *sampler, uint32_t index = 0);
    void setDynamicState(gfx::DynamicStateFlagBit state, float value);
    void update();

    // The shader for the pass's defines plus the patches; null (logged) when the pass cannot compile.
    gfx::Shader *getShaderVariant();
    gfx::Shader *getShaderVariant(const std::vector<IMacroPatch> &patches);
    // The buffer of that key, made on first use; null while no pipeline library offers them.
    PassInstancedBuffer *getInstancedBuffer(int32_t extraKey = 0);
    gfx::DescriptorSetLayout *getLocalSetLayout() const;

    Root *getRoot() const { return _root; }
    gfx::Device *getDevice() const { return _device; }
    IProgramInfo *getShaderInfo() const { return _shaderInfo; }
    const std::string &getProgram() const { return _programName; }
    const IPropertyInfoMap &getProperties() const { return _properties; }
    const MacroRecord &getDefines() const { return _defines; }
    // Whoever takes the defines to change them makes the passes copied from this one copy them again.
    MacroRecord &getDefines() {
        markChanged();
        return _defines;
    }
    int32_t getPassIndex() const { return _passIndex; }
    int32_t getPropertyIndex() const { return _propertyIndex; }
    const DynamicsMap &getDynamics() const { return _dynamics; }
    bool isRootBufferDirty() const { return _rootBufferDirty; }
    void setRootBufferDirty(bool value) { _rootBufferDirty = value; }
    int32_t getPriority() const { return _priority; }
    void setPriority(int32_t priority) {
        markChanged();
        _priority = priority;
    }
    gfx::PrimitiveMode getPrimitive() const { return _primitive; }
    int32_t getStage() const { return _stage; }
    uint32_t getPhase() const { return _phase; }
    const std::string &getPhaseString() const { return _phaseString; }
    uint32_t getPassID() const { return _passID; }
    uint32_t getSubpassID() const { return _subpassID; }
    uint32_t getSubpassOrPassID() const { return _subpassID == UNRESOLVED_ID ? _passID : _subpassID; }
    uint32_t getPhaseID() const { return _phaseID; }
    const gfx::RasterizerState *getRasterizerState() const { return &_rs; }
    const gfx::DepthStencilState *getDepthStencilState() const { return &_depthStencilState; }
    const gfx::BlendState *getBlendState() const { return &_blendState; }
    gfx::DynamicStateFlagBit getDynamicStates() const { return _dynamicStates; }
    uint32_t getBatchingScheme() const { return _batchingScheme; }
    gfx::DescriptorSet *getDescriptorSet() const { return _descriptorSet; }
    uint32_t getHash() const { return _hash; }
    gfx::PipelineLayout *getPipelineLayout() const { return _pipelineLayout; }
    gfx::Shader *getShader() const { return _shader; }
    ArrayBuffer *getRootBlock() const { return _rootBlock; }
    gfx::Buffer *getRootBuffer() const { return _rootBuffer; }
    const std::vector<IntrusivePtr<gfx::Buffer>> &getBuffers() const { return _buffers; }
    const std::vector<IBlockRef> &getBlocks() const { return _blocks; }
    const PropertyHandleMap &getPropertyHandleMap() const { return _propertyHandleMap; }
    const InstancedBufferMap &getInstancedBuffers() const { return _instancedBuffers; }
    // Moves on with every change of what a pass copied from this one copies (see initPassFromTarget).
    uint64_t getRevision() const { return _revision; }

protected:
    // A new revision after the program, defines, properties, dynamic states, blocks or pipeline
    // states change: a pass refilled from this one every frame copies those only when they did.
    void markChanged();
    void setPhase(uint32_t phase);

    struct BlockSlot {
        uint32_t binding{0};
        int32_t size{0};
    };
    // Block builders, run by doInit: the classic program's block list, or the render-graph
    // program's material (set 1) blocks with sizes parallel to the whole gfx block list.
    void buildUniformBlocks(const std::vector<IBlockInfo> &blocks, const std::vector<int32_t> &blockSizes);
    void buildMaterialUniformBlocks(const std::vector<gfx::UniformBlock> &blocks,
                                    const std::vector<int32_t> &blockSizes);
    // The host copy and device buffer are made when the total is not 0, or, with
    // `rootFollowsLastSize`, when the last block's size is not 0.
    void buildBlocks(const std::vector<BlockSlot> &slots, bool rootFollowsLastSize);
    void buildUniformBlock(uint32_t binding, int32_t size, uint32_t start);
    // The sampler textures of the pass's material set.
    const std::vector<ISamplerTextureInfo> *materialSamplerTextures() const;
    // The block of a handle's binding when `words` floats from its offset lie inside it.
    float *blockWords(uint32_t handle, uint32_t words) const;
    bool compileBase();
    // Render-graph IDs of the description's names; false (logged) when one does not resolve.
    bool resolveGraphIDs(const IPassInfoFull &info);
    // The pipeline layout of the pass's program in the active library.
    IntrusivePtr<gfx::PipelineLayout> programPipelineLayout() const;
    // The shader of the pass's program for these defines in the active library, or null.
    gfx::Shader *shaderFor(MacroRecord &defines) const;

    IntrusivePtr<gfx::Buffer> _rootBuffer;
    std::vector<IntrusivePtr<gfx::Buffer>> _buffers;
    IntrusivePtr<gfx::DescriptorSet> _descriptorSet;
    IntrusivePtr<gfx::PipelineLayout> _pipelineLayout;
    int32_t _passIndex{0};
    int32_t _propertyIndex{0};
    std::string _programName;
    DynamicsMap _dynamics;
    PropertyHandleMap _propertyHandleMap;
    IntrusivePtr<ArrayBuffer> _rootBlock;
    // A pass made from a target reads the target's blocks: it holds the target's host copy.
    IntrusivePtr<ArrayBuffer> _targetRootBlock;
    std::vector<IBlockRef> _blocks;
    IProgramInfo *_shaderInfo{nullptr};
    MacroRecord _defines;
    IPropertyInfoMap _properties;
    IntrusivePtr<gfx::Shader> _shader;
    gfx::BlendState _blendState;
    gfx::DepthStencilState _depthStencilState;
    gfx::RasterizerState _rs;
    int32_t _priority{128};
    int32_t _stage{100};
    uint32_t _phase{0};
    uint32_t _passID{UNRESOLVED_ID};
    uint32_t _subpassID{UNRESOLVED_ID};
    uint32_t _phaseID{UNRESOLVED_ID};
    std::string _phaseString{"default"};
    gfx::PrimitiveMode _primitive{gfx::PrimitiveMode::TRIANGLE_LIST};
    uint32_t _batchingScheme{0};
    gfx::DynamicStateFlagBit _dynamicStates{gfx::DynamicStateFlagBit::NONE};
    InstancedBufferMap _instancedBuffers;
    uint32_t _hash{0};
    Root *_root{nullptr};
    gfx::Device *_device{nullptr};
    bool _rootBufferDirty{false};
    uint64_t _revision{0};
    // What initPassFromTarget last copied: the target, its revision and this pass's own after the copy.
    const Pass *_copiedFrom{nullptr};
    uint64_t _copiedRevision{0};
    uint64_t _revisionAfterCopy{0};
};

} // namespace scene
} // namespace ox
