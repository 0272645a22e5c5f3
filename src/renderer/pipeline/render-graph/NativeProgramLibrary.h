#pragma once

// The render graph's shader program library. It owns the layout graph loaded from the blob, makes
// the gfx set and pipeline layouts once a device is known, registers each effect's programs under
// the render phase its passes name, and builds shader variants on demand, cached by variant key.

#include <boost/container/pmr/unsynchronized_pool_resource.hpp>

#include <cstdint>
#include <string>
#include <vector>

#include "base/Ptr.h"
#include "base/RefCounted.h"
#include "core/PipelineRuntime.h"
#include "shading/programs/ProgramUtils.h"
#include "gfx/base/GFXPipelineState.h"
#include "gfx/base/GFXShader.h"
#include "renderer/pipeline/render-graph/records/LayoutGraphData.h"

namespace ox {
class EffectAsset;
namespace gfx {
class Device;
} // namespace gfx
} // namespace ox

namespace ox::render {

class ProgramProxy : public RefCounted {
public:
    ~ProgramProxy() override = default;
    virtual const std::string &getName() const = 0;
    virtual gfx::Shader *getShader() const = 0;
};

class NativeProgramProxy final : public ProgramProxy {
public:
    explicit NativeProgramProxy(IntrusivePtr<gfx::Shader> shader) : shader(std::move(shader)) {}
    ~NativeProgramProxy() override {
        pipelineState = nullptr;
        shader = nullptr;
    }
    const std::string &getName() const override { return shader->getName(); }
    gfx::Shader *getShader() const override { return shader.get(); }

    IntrusivePtr<gfx::Shader> shader;
    IntrusivePtr<gfx::PipelineState> pipelineState; // compute variants only, made on first request
};

// One registered program.
struct ProgramInfo {
    OX_RENDER_RECORD(ProgramInfo, programInfo, shaderInfo, attributes, blockSizes, handleMap);
    explicit ProgramInfo(const allocator_type &alloc) : attributes(alloc) {}
    ProgramInfo(IProgramInfo programInfo, gfx::ShaderInfo shaderInfo, PmrVector<gfx::Attribute> attributes,
                std::vector<int32_t> blockSizes, HandleMap handleMap, const allocator_type &alloc)
    : programInfo(std::move(programInfo)), shaderInfo(std::move(shaderInfo)), attributes(std::move(attributes), alloc),
      blockSizes(std::move(blockSizes)), handleMap(std::move(handleMap)) {}

    IProgramInfo programInfo;
    gfx::ShaderInfo shaderInfo; // the variant template; its hash is 0xFFFFFFFF until a variant is built
    PmrVector<gfx::Attribute> attributes;
    std::vector<int32_t> blockSizes; // one per block of shaderInfo
    HandleMap handleMap;
};

// The programs of one phase and their built variants.
struct ProgramGroup {
    OX_RENDER_RECORD(ProgramGroup, programs, variants);
    explicit ProgramGroup(const allocator_type &alloc) : programs(alloc), variants(alloc) {}

    PmrMap<PmrString, ProgramInfo> programs;
    PmrFlatMap<PmrString, IntrusivePtr<ProgramProxy>> variants;
};

class ProgramLibrary {
public:
    virtual ~ProgramLibrary() = default;
    virtual void addEffect(const EffectAsset *effect) = 0;
    virtual void precompileEffect(gfx::Device *device, EffectAsset *effect) = 0;
    virtual std::string getKey(uint32_t phaseID, const std::string &programName, const MacroRecord &defines) const = 0;
    virtual IntrusivePtr<gfx::PipelineLayout> getPipelineLayout(gfx::Device *device, uint32_t phaseID,
                                                                const std::string &programName) = 0;
    virtual const IntrusivePtr<gfx::DescriptorSetLayout> &getMaterialDescriptorSetLayout(
        gfx::Device *device, uint32_t phaseID, const std::string &programName) = 0;
    virtual const IntrusivePtr<gfx::DescriptorSetLayout> &getLocalDescriptorSetLayout(
        gfx::Device *device, uint32_t phaseID, const std::string &programName) = 0;
    virtual const IProgramInfo &getProgramInfo(uint32_t phaseID, const std::string &programName) const = 0;
    virtual const gfx::ShaderInfo &getShaderInfo(uint32_t phaseID, const std::string &programName) const = 0;
    virtual ProgramProxy *getProgramVariant(gfx::Device *device, uint32_t phaseID, const std::string &name,
                                            MacroRecord &defines, const std::string *key = nullptr) = 0;
    virtual gfx::PipelineState *getComputePipelineState(gfx::Device *device, uint32_t phaseID,
                                                        const std::string &name, MacroRecord &defines,
                                                        const std::string *key = nullptr) = 0;
    virtual const std::vector<int32_t> &getBlockSizes(uint32_t phaseID, const std::string &programName) const = 0;
    virtual const HandleMap &getHandleMap(uint32_t phaseID, const std::string &programName) const = 0;
    virtual uint32_t getProgramID(uint32_t phaseID, const std::string &programName) const = 0;
    virtual uint32_t getDescriptorNameID(const std::string &name) const = 0;
    virtual const PmrString &getDescriptorName(uint32_t nameID) const = 0;
};

class NativeProgramLibrary final : public ProgramLibrary {
public:
    explicit NativeProgramLibrary(const Allocator &alloc);
    ~NativeProgramLibrary() override;
    NativeProgramLibrary(const NativeProgramLibrary &) = delete;
    NativeProgramLibrary &operator=(const NativeProgramLibrary &) = delete;

    // Makes the gfx layouts of the loaded graph, the local set layout and the constant macros.
    void init(gfx::Device *device);
    void setPipeline(PipelineRuntime *runtime) { pipeline = runtime; }
    void destroy();

    void addEffect(const EffectAsset *effect) override;
    void precompileEffect(gfx::Device * /*device*/, EffectAsset * /*effect*/) override {}
    std::string getKey(uint32_t phaseID, const std::string &programName, const MacroRecord &defines) const override;
    IntrusivePtr<gfx::PipelineLayout> getPipelineLayout(gfx::Device *device, uint32_t phaseID,
                                                        const std::string &programName) override;
    const IntrusivePtr<gfx::DescriptorSetLayout> &getMaterialDescriptorSetLayout(
        gfx::Device *device, uint32_t phaseID, const std::string &programName) override;
    const IntrusivePtr<gfx::DescriptorSetLayout> &getLocalDescriptorSetLayout(
        gfx::Device *device, uint32_t phaseID, const std::string &programName) override;
    const IProgramInfo &getProgramInfo(uint32_t phaseID, const std::string &programName) const override;
    const gfx::ShaderInfo &getShaderInfo(uint32_t phaseID, const std::string &programName) const override;
    ProgramProxy *getProgramVariant(gfx::Device *device, uint32_t phaseID, const std::string &name,
                                    MacroRecord &defines, const std::string *key = nullptr) override;
    gfx::PipelineState *getComputePipelineState(gfx::Device *device, uint32_t phaseID, const std::string &name,
                                                MacroRecord &defines, const std::string *key = nullptr) override;
    // getProgramVariant of `defines` with the pipeline's macros over them, `defines` left as they
    // are: a variant made before is found without copying them.
    ProgramProxy *findProgramVariant(gfx::Device *device, uint32_t phaseID, const std::string &name,
                                     const MacroRecord &defines);
    const std::vector<int32_t> &getBlockSizes(uint32_t phaseID, const std::string &programName) const override;
    const HandleMap &getHandleMap(uint32_t phaseID, const std::string &programName) const override;
    uint32_t getProgramID(uint32_t phaseID, const std::string &programName) const override;
    uint32_t getDescriptorNameID(const std::string &name) const override;
    const PmrString &getDescriptorName(uint32_t nameID) const override;

    LayoutGraphData layoutGraph;
    PmrFlatMap<uint32_t, ProgramGroup> programGroups; // by phase vertex ID
    pmr::unsynchronized_pool_resource scratchPool;     // temporaries while layouts are built
    DescriptorSetLayoutData localLayoutData;
    IntrusivePtr<gfx::DescriptorSetLayout> localDescriptorSetLayout;
    IntrusivePtr<gfx::DescriptorSetLayout> emptyDescriptorSetLayout;
    IntrusivePtr<gfx::PipelineLayout> emptyPipelineLayout;
    PipelineRuntime *pipeline{nullptr}; // not owned
    gfx::Device *device{nullptr};       // not owned

private:
    const ProgramInfo *findProgram(uint32_t phaseID, const std::string &name, const char *&error) const;
    const ProgramInfo &programOrThrow(uint32_t phaseID, const std::string &name) const;
    const ShaderProgramData *findProgramData(uint32_t phaseID, const std::string &name) const;
    gfx::DescriptorSetLayout *getProgramDescriptorSetLayout(gfx::Device *device, uint32_t phaseID,
                                                            const std::string &name, UpdateFrequency frequency);
};

// The per-instance set layout from the engine's built-in local table.
void makeLocalDescriptorSetLayoutData(LayoutGraphData &g, DescriptorSetLayoutData &data,
                                      pmr::memory_resource *scratch);

// The joint uniform capacity of a device with that many vertex uniform vectors.
uint32_t jointUniformCapacity(uint32_t maxVertexUniformVectors);

} // namespace ox::render
