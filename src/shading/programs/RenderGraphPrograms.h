#pragma once
// What a material pass asks of the render graph: the pass, subpass and phase IDs of its names and
// the program data of a phase. The render-graph library sits above the scene, so it installs the
// answers when it makes a rendering module; until then, and while no module is active, passes use
// the classic program library.

#include <cstdint>
#include <string>
#include <vector>

#include "base/Ptr.h"
#include "shading/programs/ProgramUtils.h"

namespace ox {
class EffectAsset;
namespace gfx {
class DescriptorSetLayout;
class Device;
class PipelineLayout;
class Shader;
struct ShaderInfo;
} // namespace gfx

namespace render {

class RenderGraphPrograms {
public:
    // 0xFFFFFFFF for a name the layout graph does not hold.
    virtual uint32_t getPassID(const std::string &name) const = 0;
    virtual uint32_t getSubpassID(uint32_t passID, const std::string &name) const = 0;
    virtual uint32_t getPhaseID(uint32_t subpassOrPassID, const std::string &name) const = 0;

    // Null when the phase registered no program of that name.
    virtual IProgramInfo *getProgramInfo(uint32_t phaseID, const std::string &program) const = 0;
    virtual const gfx::ShaderInfo *getShaderInfo(uint32_t phaseID, const std::string &program) const = 0;
    virtual const std::vector<int32_t> *getBlockSizes(uint32_t phaseID, const std::string &program) const = 0;
    virtual const HandleMap *getHandleMap(uint32_t phaseID, const std::string &program) const = 0;

    virtual std::string getKey(uint32_t phaseID, const std::string &program, const MacroRecord &defines) const = 0;
    virtual IntrusivePtr<gfx::PipelineLayout> getPipelineLayout(gfx::Device *device, uint32_t phaseID,
                                                                const std::string &program) = 0;
    virtual gfx::DescriptorSetLayout *getMaterialDescriptorSetLayout(gfx::Device *device, uint32_t phaseID,
                                                                     const std::string &program) = 0;
    virtual gfx::DescriptorSetLayout *getLocalDescriptorSetLayout(gfx::Device *device, uint32_t phaseID,
                                                                  const std::string &program) = 0;
    // Registers the effect's programs under the phases its passes name (default pass properties
    // completed first); variants are built when first asked for.
    virtual void addEffect(EffectAsset *effect) = 0;
    // The shader of the variant of `defines` with the pipeline's macros over them, or null.
    virtual gfx::Shader *getProgramVariant(gfx::Device *device, uint32_t phaseID, const std::string &program,
                                           const MacroRecord &defines) = 0;

protected:
    ~RenderGraphPrograms() = default;
};

// The installed source answers null while no rendering module is active.
using RenderGraphProgramsSource = RenderGraphPrograms *(*)();
void setRenderGraphProgramsSource(RenderGraphProgramsSource source);
RenderGraphPrograms *activeRenderGraphPrograms();

} // namespace render
} // namespace ox
