#pragma once
// The classic program library: program templates by name, one template info per template hash
// and one gfx shader per variant key.

#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "base/Ptr.h"
#include "shading/programs/ProgramUtils.h"
#include "gfx/base/GFXDescriptorSetLayout.h"
#include "gfx/base/GFXPipelineLayout.h"
#include "gfx/base/GFXShader.h"

namespace ox {
class EffectAsset;
namespace gfx {
class Device;
}
namespace render {
class PipelineRuntime;
}

struct ITemplateInfo {
    std::vector<gfx::Attribute> gfxAttributes;
    gfx::ShaderInfo shaderInfo;
    std::vector<int32_t> blockSizes;
    std::vector<IntrusivePtr<gfx::DescriptorSetLayout>> setLayouts;
    IntrusivePtr<gfx::PipelineLayout> pipelineLayout;
    render::HandleMap handleMap;
    std::vector<gfx::DescriptorSetLayoutBinding> bindings;
    int32_t samplerStartBinding{-1};
};

class ProgramLib final {
public:
    static ProgramLib *getInstance() { return instance; }

    ProgramLib();
    ~ProgramLib();
    ProgramLib(const ProgramLib &) = delete;
    ProgramLib &operator=(const ProgramLib &) = delete;

    // Defines every shader of the effect (templates named after it), then fills the default
    // properties of its techniques.
    void registerEffect(EffectAsset *effect);
    // Null (logged) when the description cannot become a template; the library is then unchanged.
    IProgramInfo *define(IShaderInfo &shader);
    IProgramInfo *getTemplate(const std::string &name);
    bool hasProgram(const std::string &name) const;
    ITemplateInfo *getTemplateInfo(const std::string &name);
    gfx::DescriptorSetLayout *getDescriptorSetLayout(gfx::Device *device, const std::string &name,
                                                     bool isLocal = false);
    std::string getKey(const std::string &name, const MacroRecord &defines);
    void destroyShaderByDefines(const MacroRecord &defines);
    // Merges the pipeline's macros into `defines`; null (logged) for unknown programs.
    gfx::Shader *getGFXShader(gfx::Device *device, const std::string &name, MacroRecord &defines,
                              render::PipelineRuntime *pipeline, std::string *key = nullptr);

private:
    static ProgramLib *instance;

    std::unordered_map<std::string, IProgramInfo> _templates;
    std::unordered_map<std::string, IntrusivePtr<gfx::Shader>> _cache;
    std::unordered_map<uint32_t, ITemplateInfo> _templateInfos;
};

const char *getDeviceShaderVersion(const gfx::Device *device);

} // namespace ox
