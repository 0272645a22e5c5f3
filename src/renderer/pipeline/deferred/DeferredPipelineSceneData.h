#pragma once
// The deferred pipeline's scene data: it also loads the three built-in materials its stages draw
// with (deferred lighting, bloom, post-process), keeps their passes compiled against the current
// macros and caches the passes and shaders the stages read every frame.

#include <cstdint>
#include <vector>

#include "base/Ptr.h"
#include "renderer/pipeline/classic/PipelineSceneData.h"

namespace ox {
class Material;
namespace gfx {
class Device;
class Shader;
} // namespace gfx
namespace scene {
class Pass;
} // namespace scene
namespace pipeline {

// Only reaches the post-process effect, which interprets it.
enum class AntiAliasing : uint32_t { NONE = 0, FXAA = 1 };

class DeferredPipelineSceneData : public PipelineSceneData {
public:
    // Roles of the bloom effect's passes, in its pass list.
    static constexpr uint32_t BLOOM_ITERATIONS = 6;
    static constexpr uint32_t BLOOM_PREFILTER = 0;
    static constexpr uint32_t BLOOM_DOWNSAMPLE = 1;
    static constexpr uint32_t BLOOM_UPSAMPLE = BLOOM_DOWNSAMPLE + BLOOM_ITERATIONS;
    static constexpr uint32_t BLOOM_COMBINE = BLOOM_UPSAMPLE + BLOOM_ITERATIONS;
    static constexpr uint32_t BLOOM_PASSES = BLOOM_COMBINE + 1;

    DeferredPipelineSceneData();
    ~DeferredPipelineSceneData() override;

    void activate(gfx::Device *device) override;
    void updatePipelineSceneData() override;

    void initPipelinePassInfo();
    void updatePipelinePassInfo();
    void updateBloomPass();
    void updatePostProcessPass();
    void updateDeferredPassInfo();
    void updateDeferredLightPass();
    void setAntiAliasing(AntiAliasing value);
    AntiAliasing getAntiAliasing() const { return _antiAliasing; }

    Material *getPostProcessMaterial() const { return _postProcessMaterial; }
    scene::Pass *getPostProcessPass() const { return _postProcessPass; }
    gfx::Shader *getPostProcessShader() const { return _postProcessShader; }
    Material *getLightingMaterial() const { return _lightingMaterial; }
    scene::Pass *getLightingPass() const { return _lightingPass; }
    gfx::Shader *getLightingShader() const { return _lightingShader; }
    Material *getBloomMaterial() const { return _bloomMaterial; }
    // False when the bloom effect is missing or lacks passes: the bloom stage then draws nothing.
    bool hasBloomPasses() const { return _bloomPrefilterPass != nullptr; }
    scene::Pass *getBloomPrefilterPass() const { return _bloomPrefilterPass; }
    gfx::Shader *getBloomPrefilterShader() const { return _bloomPrefilterShader; }
    scene::Pass *getBloomCombinePass() const { return _bloomCombinePass; }
    gfx::Shader *getBloomCombineShader() const { return _bloomCombineShader; }
    const std::vector<scene::Pass *> &getBloomUpsamplePasses() const { return _bloomUpsamplePasses; }
    gfx::Shader *getBloomUpsampleShader() const { return _bloomUpsampleShader; }
    const std::vector<scene::Pass *> &getBloomDownsamplePasses() const { return _bloomDownsamplePasses; }
    gfx::Shader *getBloomDownsampleShader() const { return _bloomDownsampleShader; }

private:
    IntrusivePtr<Material> _postProcessMaterial;
    gfx::Shader *_postProcessShader{nullptr};
    scene::Pass *_postProcessPass{nullptr};
    IntrusivePtr<Material> _lightingMaterial;
    gfx::Shader *_lightingShader{nullptr};
    scene::Pass *_lightingPass{nullptr};
    IntrusivePtr<Material> _bloomMaterial;
    scene::Pass *_bloomPrefilterPass{nullptr};
    gfx::Shader *_bloomPrefilterShader{nullptr};
    scene::Pass *_bloomCombinePass{nullptr};
    gfx::Shader *_bloomCombineShader{nullptr};
    std::vector<scene::Pass *> _bloomUpsamplePasses;
    gfx::Shader *_bloomUpsampleShader{nullptr};
    std::vector<scene::Pass *> _bloomDownsamplePasses;
    gfx::Shader *_bloomDownsampleShader{nullptr};
    AntiAliasing _antiAliasing{AntiAliasing::NONE};
};

} // namespace pipeline
} // namespace ox
