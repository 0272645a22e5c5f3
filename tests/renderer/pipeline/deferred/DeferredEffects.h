#pragma once
// Stand-ins for the deferred pipeline's three built-in effects: the lighting pass reads the
// G-buffer and depth at set 1 bindings 0-3, the bloom effect has fourteen passes (prefilter, six
// downsample, six upsample, combine) reading a vec4 block at 0 and textures at 1 and 2, the
// post-process pass copies its input at binding 0. GLSL 4.50 bodies over the full-screen quad.

#include <string>
#include <vector>

#include "core/assets/EffectAsset.h"

namespace ox::pipeline::test {

inline constexpr const char *QUAD_VERT = R"(
layout(location = 0) in vec2 a_position;
layout(location = 1) in vec2 a_texCoord;
layout(location = 0) out vec2 v_uv;
void main() { v_uv = a_texCoord; gl_Position = vec4(a_position, 0.0, 1.0); }
)";

inline constexpr const char *LIGHTING_FRAG = R"(
layout(set = 1, binding = 0) uniform sampler2D gbuffer_albedoMap;
layout(set = 1, binding = 1) uniform sampler2D gbuffer_normalMap;
layout(set = 1, binding = 2) uniform sampler2D gbuffer_emissiveMap;
layout(set = 1, binding = 3) uniform sampler2D depth_stencil;
layout(set = 1, binding = 4) readonly buffer b_ccLightsBuffer { vec4 b_ccLights[]; };
layout(set = 1, binding = 5) readonly buffer b_clusterLightIndicesBuffer { uint b_clusterLightIndices[]; };
layout(set = 1, binding = 6) readonly buffer b_clusterLightGridBuffer { uvec4 b_clusterLightGrid[]; };
layout(location = 0) in vec2 v_uv;
layout(location = 0) out vec4 fragColor;
void main() { fragColor = texture(gbuffer_albedoMap, v_uv) + texture(gbuffer_emissiveMap, v_uv); }
)";

inline constexpr const char *BLOOM_FRAG = R"(
layout(set = 1, binding = 0) uniform BloomUBO { vec4 texSize; };
layout(set = 1, binding = 1) uniform sampler2D inputTexture;
layout(set = 1, binding = 2) uniform sampler2D bloomTexture;
layout(location = 0) in vec2 v_uv;
layout(location = 0) out vec4 fragColor;
void main() { fragColor = texture(inputTexture, v_uv) + texture(bloomTexture, v_uv) * texSize.w; }
)";

inline constexpr const char *POST_FRAG = R"(
layout(set = 1, binding = 0) uniform sampler2D outputResultMap;
layout(location = 0) in vec2 v_uv;
layout(location = 0) out vec4 fragColor;
void main() { fragColor = texture(outputResultMap, v_uv); }
)";

inline IShaderInfo quadShader(const char *name, uint32_t hash, const char *frag,
                              const std::vector<const char *> &textures, bool block) {
    IShaderInfo s;
    s.name = name;
    s.hash = hash;
    s.glsl4 = {QUAD_VERT, frag, std::nullopt};
    s.attributes = {{"a_position", gfx::Format::RG32F, false, 0, false, 0, {}},
                    {"a_texCoord", gfx::Format::RG32F, false, 0, false, 1, {}}};
    uint32_t binding = 0;
    if (block) {
        s.blocks.resize(1);
        s.blocks[0].binding = binding++;
        s.blocks[0].name = "BloomUBO";
        s.blocks[0].members = {{"texSize", gfx::Type::FLOAT4, 1}};
        s.blocks[0].stageFlags = gfx::ShaderStageFlagBit::FRAGMENT;
    }
    for (const char *texture : textures) {
        s.samplerTextures.push_back({binding++, texture, gfx::Type::SAMPLER2D, 1, gfx::ShaderStageFlagBit::FRAGMENT, {}});
    }
    return s;
}

// The lighting pass also reads the three cluster buffers at 4, 5 and 6.
inline IShaderInfo lightingShader() {
    IShaderInfo s = quadShader("test-deferred-lighting", 7201, LIGHTING_FRAG,
                               {"gbuffer_albedoMap", "gbuffer_normalMap", "gbuffer_emissiveMap", "depth_stencil"}, false);
    uint32_t binding = 4;
    for (const char *name : {"b_ccLightsBuffer", "b_clusterLightIndicesBuffer", "b_clusterLightGridBuffer"}) {
        s.buffers.push_back({binding++, name, gfx::MemoryAccessBit::READ_ONLY, gfx::ShaderStageFlagBit::FRAGMENT});
    }
    return s;
}

inline IntrusivePtr<EffectAsset> quadEffect(const char *effectName, const IShaderInfo &shader, uint32_t passes) {
    IntrusivePtr<EffectAsset> effect(new EffectAsset());
    effect->setName(effectName);
    effect->shaders = {shader};
    ITechniqueInfo technique;
    for (uint32_t i = 0; i < passes; ++i) {
        IPassInfoFull pass;
        pass.program = shader.name;
        pass.phase = "deferred-quad";
        technique.passes.push_back(pass);
    }
    effect->techniques = {technique};
    return effect;
}

// The three built-in effects; `bloomPasses` below fourteen gives a bloom effect too short to use.
inline std::vector<IntrusivePtr<EffectAsset>> deferredEffects(uint32_t bloomPasses = 14) {
    return {quadEffect("pipeline/deferred-lighting", lightingShader(), 1),
            quadEffect("pipeline/bloom",
                       quadShader("test-bloom", 7202, BLOOM_FRAG, {"inputTexture", "bloomTexture"}, true),
                       bloomPasses),
            quadEffect("pipeline/post-process", quadShader("test-post-process", 7203, POST_FRAG, {"outputResultMap"}, false),
                       1)};
}

} // namespace ox::pipeline::test
