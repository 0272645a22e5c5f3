#pragma once
// The compute programs and resources of a screen-space planar reflection: a reflector that
// mirrors the lit image across the horizontal plane of a reflecting model, and the bindings of a
// half-resolution denoise step. Nothing dispatches them yet; applyTexSize prepares the constants
// and dispatch sizes for an output size.

#include <array>
#include <cstdint>
#include <vector>

#include "base/Ptr.h"
#include "math/Mat4.h"
#include "math/Vec4.h"
#include "gfx/base/GFXInfos.h"
#include "renderer/pipeline/deferred/ClusterShaders.h"

namespace ox {
namespace gfx {
class Buffer;
class DescriptorSet;
class DescriptorSetLayout;
class Device;
class GeneralBarrier;
class PipelineLayout;
class PipelineState;
class Sampler;
class Shader;
class TextureBarrier;
} // namespace gfx

using ShaderSources = pipeline::ShaderStrings;

class ReflectionComp {
public:
    ReflectionComp() = default;
    ~ReflectionComp();
    ReflectionComp(const ReflectionComp &) = delete;
    ReflectionComp &operator=(const ReflectionComp &) = delete;

    void init(gfx::Device *device, uint32_t groupSizeX, uint32_t groupSizeY);
    void applyTexSize(uint32_t width, uint32_t height, const Mat4 &matView, const Mat4 &matViewProj,
                      const Mat4 &matViewProjInv, const Mat4 &matProjInv, const Vec4 &viewPort);
    void getReflectorShader(ShaderSources &sources, bool useEnvmap) const;
    // The denoise text is the effect's business and not written yet: sources stay as they are.
    void getDenoiseShader(ShaderSources &sources, bool useEnvmap) const;

    gfx::Device *getDevice() const { return _device; }
    gfx::Shader *getReflectorShader(bool useEnvmap) const { return _reflectorShaders[useEnvmap ? 1 : 0]; }
    gfx::PipelineState *getReflectorPipelineState(bool useEnvmap) const {
        return _reflectorPipelineStates[useEnvmap ? 1 : 0];
    }
    gfx::DescriptorSetLayout *getReflectorSetLayout() const { return _reflectorSetLayout; }
    gfx::DescriptorSet *getReflectorDescriptorSet() const { return _reflectorDescriptorSet; }
    gfx::Shader *getDenoiseShader(bool useEnvmap) const { return _denoiseShaders[useEnvmap ? 1 : 0]; }
    gfx::DescriptorSetLayout *getDenoiseSetLayout() const { return _denoiseSetLayout; }
    gfx::PipelineLayout *getDenoisePipelineLayout() const { return _denoisePipelineLayout; }
    gfx::DescriptorSet *getDenoiseDescriptorSet() const { return _denoiseDescriptorSet; }
    gfx::Buffer *getConstantsBuffer() const { return _constantsBuffer; }
    gfx::Sampler *getSampler() const { return _sampler; }
    gfx::GeneralBarrier *getBarrier() const { return _barrier; }
    const std::vector<gfx::TextureBarrier *> &getTextureBarriersBefore() const { return _textureBarriersBefore; }
    const std::vector<gfx::TextureBarrier *> &getTextureBarriersAfter() const { return _textureBarriersAfter; }
    const gfx::DispatchInfo &getReflectorDispatchInfo() const { return _reflectorDispatchInfo; }
    const gfx::DispatchInfo &getDenoiseDispatchInfo() const { return _denoiseDispatchInfo; }
    const std::array<float, 70> &getConstants() const { return _constants; }

private:
    void initReflectionRes();
    void initDenoiseRes();
    const std::string &apiText(const ShaderSources &sources) const;

    gfx::Device *_device{nullptr};
    std::array<IntrusivePtr<gfx::Shader>, 2> _reflectorShaders;
    IntrusivePtr<gfx::DescriptorSetLayout> _reflectorSetLayout;
    IntrusivePtr<gfx::PipelineLayout> _reflectorPipelineLayout;
    std::array<IntrusivePtr<gfx::PipelineState>, 2> _reflectorPipelineStates;
    IntrusivePtr<gfx::DescriptorSet> _reflectorDescriptorSet;
    std::array<IntrusivePtr<gfx::Shader>, 2> _denoiseShaders;
    IntrusivePtr<gfx::DescriptorSetLayout> _denoiseSetLayout;
    IntrusivePtr<gfx::PipelineLayout> _denoisePipelineLayout;
    std::array<IntrusivePtr<gfx::PipelineState>, 2> _denoisePipelineStates;
    IntrusivePtr<gfx::DescriptorSet> _denoiseDescriptorSet;
    IntrusivePtr<gfx::DescriptorSetLayout> _localSetLayout;
    IntrusivePtr<gfx::Buffer> _constantsBuffer;
    gfx::Sampler *_sampler{nullptr};
    gfx::GeneralBarrier *_barrier{nullptr};
    std::vector<gfx::TextureBarrier *> _textureBarriersBefore;
    std::vector<gfx::TextureBarrier *> _textureBarriersAfter;
    gfx::DispatchInfo _reflectorDispatchInfo;
    gfx::DispatchInfo _denoiseDispatchInfo;
    uint32_t _groupSizeX{0};
    uint32_t _groupSizeY{0};
    std::array<float, 70> _constants{};
};

} // namespace ox
