#pragma once
// Stand-in effects for the forward pipeline's tests: a lit surface (a "default" pass lit by the
// main light and a constant ambient term, and an additive "forward-add" pass lit by one punctual
// light), a blended glass, and the planar-shadow effect that flattens casters onto the shadow
// plane along the main light. GLSL 4.50 bodies; the program library puts the macro lines in front.

#include <string>

#include "core/assets/EffectAsset.h"

namespace ox::pipeline::test {

// The ambient term the lit surface adds to the main light's Lambert term.
inline constexpr float AMBIENT = 0.2F;

inline constexpr const char *CAMERA_BLOCK = R"(
layout(set = 0, binding = 1) uniform OXCamera {
  mat4 ox_matView; mat4 ox_matViewInv; mat4 ox_matProj; mat4 ox_matProjInv; mat4 ox_matViewProj;
  mat4 ox_matViewProjInv; vec4 ox_cameraPos; vec4 ox_surfaceTransform; vec4 ox_screenScale; vec4 ox_exposure;
  vec4 ox_mainLitDir; vec4 ox_mainLitColor; vec4 ox_ambientSky; vec4 ox_ambientGround; vec4 ox_fogColor;
  vec4 ox_fogBase; vec4 ox_fogAdd; vec4 ox_nearFar; vec4 ox_viewPort;
};
layout(set = 2, binding = 0) uniform OXLocal {
  mat4 ox_matWorld; mat4 ox_matWorldIT; vec4 ox_lightingMapUVParam; vec4 ox_localShadowBias;
  vec4 ox_reflectionProbeData1; vec4 ox_reflectionProbeData2; vec4 ox_reflectionProbeBlendData1;
  vec4 ox_reflectionProbeBlendData2;
};
)";

// The lit vertex stage after its blocks: world position, normal and uv handed on.
inline constexpr const char *LIT_VERT_BODY = R"(
layout(location = 0) in vec3 a_position;
layout(location = 1) in vec3 a_normal;
layout(location = 2) in vec2 a_texCoord;
layout(location = 0) out vec3 v_worldPos;
layout(location = 1) out vec3 v_normal;
layout(location = 2) out vec2 v_uv;
void main() {
  vec4 world = ox_matWorld * vec4(a_position, 1.0);
  v_worldPos = world.xyz;
  v_normal = (ox_matWorldIT * vec4(a_normal, 0.0)).xyz;
  v_uv = a_texCoord;
  gl_Position = ox_matViewProj * world;
}
)";
inline const std::string LIT_VERT = std::string(CAMERA_BLOCK) + LIT_VERT_BODY;

// The surface's material and what the lit vertex shader hands on.
inline const std::string SURFACE_VARYINGS = R"(
layout(set = 1, binding = 0) uniform Surface { vec4 mainColor; };
layout(set = 1, binding = 1) uniform sampler2D mainTexture;
layout(location = 0) in vec3 v_worldPos;
layout(location = 1) in vec3 v_normal;
layout(location = 2) in vec2 v_uv;
)";
inline const std::string SURFACE_INPUTS = SURFACE_VARYINGS + R"(
layout(location = 0) out vec4 fragColor;
)";

inline const std::string LIT_FRAG = std::string(CAMERA_BLOCK) + SURFACE_INPUTS + R"(
void main() {
  vec3 albedo = mainColor.rgb * texture(mainTexture, v_uv).rgb;
  float lambert = max(dot(normalize(v_normal), -normalize(ox_mainLitDir.xyz)), 0.0);
  fragColor = vec4(albedo * (ox_mainLitColor.rgb * ox_mainLitColor.w * lambert + vec3(0.2)), 1.0);
}
)";

inline constexpr const char *FORWARD_LIGHT_BLOCK = R"(
layout(set = 2, binding = 1) uniform OXForwardLight {
  vec4 ox_lightPos; vec4 ox_lightColor; vec4 ox_lightSizeRangeAngle; vec4 ox_lightDir; vec4 ox_lightBoundingSizeVS;
};
)";
// One punctual light's share: Lambert towards the light, fading linearly to nothing at its range.
inline constexpr const char *ADD_MAIN = R"(
void main() {
  vec3 albedo = mainColor.rgb * texture(mainTexture, v_uv).rgb;
  vec3 toLight = ox_lightPos.xyz - v_worldPos;
  float dist = length(toLight);
  float lambert = max(dot(normalize(v_normal), toLight / dist), 0.0);
  float falloff = clamp(1.0 - dist / ox_lightSizeRangeAngle.y, 0.0, 1.0);
  fragColor = vec4(albedo * ox_lightColor.rgb * ox_lightColor.w * lambert * falloff, 1.0);
}
)";
inline const std::string ADD_FRAG = std::string(CAMERA_BLOCK) + FORWARD_LIGHT_BLOCK + SURFACE_INPUTS + ADD_MAIN;

inline const std::string SHADOW_BLOCK = R"(
layout(set = 0, binding = 2) uniform OXShadow {
  mat4 ox_matLightView; mat4 ox_matLightViewProj; vec4 ox_shadowInvProjDepthInfo; vec4 ox_shadowProjDepthInfo;
  vec4 ox_shadowProjInfo; vec4 ox_shadowNFLSInfo; vec4 ox_shadowWHPBInfo; vec4 ox_shadowLPNNInfo;
  vec4 ox_shadowColor; vec4 ox_planarNDInfo;
};
)";

inline const std::string PLANAR_VERT = std::string(CAMERA_BLOCK) + SHADOW_BLOCK + R"(
layout(location = 0) in vec3 a_position;
layout(location = 1) in vec3 a_normal;
layout(location = 2) in vec2 a_texCoord;
void main() {
  vec3 world = (ox_matWorld * vec4(a_position, 1.0)).xyz;
  vec3 n = ox_planarNDInfo.xyz;
  vec3 l = normalize(ox_mainLitDir.xyz);
  float height = dot(n, world) + ox_planarNDInfo.w;
  vec3 onPlane = world - l * (height / dot(n, l)) + n * ox_shadowWHPBInfo.w * 0.01;
  gl_Position = ox_matViewProj * vec4(onPlane, 1.0);
}
)";

inline const std::string PLANAR_FRAG = SHADOW_BLOCK + R"(
layout(location = 0) out vec4 fragColor;
void main() { fragColor = ox_shadowColor; }
)";

// A caster that writes its light-space depth, the way shadow-map shaders store it in R32F.
inline constexpr const char *CASTER_VERT_BODY = R"(
layout(location = 0) in vec3 a_position;
layout(location = 1) in vec3 a_normal;
layout(location = 2) in vec2 a_texCoord;
void main() { gl_Position = ox_matLightViewProj * ox_matWorld * vec4(a_position, 1.0); }
)";
inline constexpr const char *CASTER_FRAG = R"(
layout(location = 0) out vec4 fragColor;
void main() { fragColor = vec4(gl_FragCoord.z, 0.0, 0.0, 1.0); }
)";

inline const std::string GLASS_FRAG = std::string(CAMERA_BLOCK) + SURFACE_INPUTS + R"(
void main() { fragColor = mainColor * texture(mainTexture, v_uv); }
)";

inline constexpr const char *LIT_PROGRAM = "test-lit|lit-vs:vert|lit-fs:frag";
inline constexpr const char *ADD_PROGRAM = "test-lit-add|lit-vs:vert|lit-add-fs:frag";
inline constexpr const char *GLASS_PROGRAM = "test-glass|lit-vs:vert|glass-fs:frag";
inline constexpr const char *PLANAR_PROGRAM = "test-planar|planar-vs:vert|planar-fs:frag";

inline constexpr const char *LIT_EFFECT = "test/lit";
inline constexpr const char *GLASS_EFFECT = "test/glass";
inline constexpr const char *PLANAR_EFFECT = "pipeline/planar-shadow";

inline IShaderInfo shaderInfo(const char *name, uint32_t hash, const std::string &vert, const std::string &frag,
                              bool surface, bool forwardLight, bool shadow) {
    IShaderInfo s;
    s.name = name;
    s.hash = hash;
    s.glsl4 = {vert, frag, std::nullopt};
    s.builtins.globals.blocks = {{"OXCamera", {}}};
    if (shadow) s.builtins.globals.blocks.push_back({"OXShadow", {}});
    s.builtins.locals.blocks = {{"OXLocal", {}}};
    if (forwardLight) s.builtins.locals.blocks.push_back({"OXForwardLight", {}});
    s.attributes = {{"a_position", gfx::Format::RGB32F, false, 0, false, 0, {}},
                    {"a_normal", gfx::Format::RGB32F, false, 0, false, 1, {}},
                    {"a_texCoord", gfx::Format::RG32F, false, 0, false, 2, {}}};
    if (surface) {
        s.blocks.resize(1);
        s.blocks[0].binding = 0;
        s.blocks[0].name = "Surface";
        s.blocks[0].members = {{"mainColor", gfx::Type::FLOAT4, 1}};
        s.blocks[0].stageFlags = gfx::ShaderStageFlagBit::FRAGMENT;
        s.samplerTextures = {{1, "mainTexture", gfx::Type::SAMPLER2D, 1, gfx::ShaderStageFlagBit::FRAGMENT, {}}};
    }
    return s;
}

inline IPropertyInfoMap surfaceProperties() {
    IPropertyInfoMap props;
    props["mainColor"].type = static_cast<int32_t>(gfx::Type::FLOAT4);
    props["mainColor"].value = PropertyValue(std::vector<float>{1, 1, 1, 1});
    props["mainTexture"].type = static_cast<int32_t>(gfx::Type::SAMPLER2D);
    props["mainTexture"].samplerHash = 0;
    return props;
}

inline IPassInfoFull passInfo(const char *program, const char *phase, bool withSurface) {
    IPassInfoFull pass;
    pass.program = program;
    pass.phase = phase;
    if (withSurface) pass.properties = surfaceProperties();
    return pass;
}

inline void setBlend(IPassInfoFull &pass, gfx::BlendFactor src, gfx::BlendFactor dst) {
    auto &target = pass.blendState.emplace().targets.emplace(1)[0];
    target.blend = true;
    target.blendSrc = src;
    target.blendDst = dst;
    target.blendSrcAlpha = src;
    target.blendDstAlpha = dst;
}

// A pass adding one light's share over the default pass: it shares that pass's properties, adds
// its colour and tests depth without writing it.
inline void makeAdditive(IPassInfoFull &pass) {
    pass.propertyIndex = 0;
    setBlend(pass, gfx::BlendFactor::ONE, gfx::BlendFactor::ONE);
    pass.depthStencilState.emplace().depthFunc = gfx::ComparisonFunc::LESS_EQUAL;
    pass.depthStencilState->depthWrite = false;
}

// The three effects, named as the tests and the shadow settings look them up.
inline std::vector<IntrusivePtr<EffectAsset>> forwardEffects() {
    IntrusivePtr<EffectAsset> lit(new EffectAsset());
    lit->setName(LIT_EFFECT);
    lit->shaders = {shaderInfo(LIT_PROGRAM, 7101, LIT_VERT, LIT_FRAG, true, false, false),
                    shaderInfo(ADD_PROGRAM, 7102, LIT_VERT, ADD_FRAG, true, true, false)};
    ITechniqueInfo litTechnique;
    litTechnique.passes = {passInfo(LIT_PROGRAM, "default", true), passInfo(ADD_PROGRAM, "forward-add", true)};
    makeAdditive(litTechnique.passes[1]);
    lit->techniques = {litTechnique};

    IntrusivePtr<EffectAsset> glass(new EffectAsset());
    glass->setName(GLASS_EFFECT);
    glass->shaders = {shaderInfo(GLASS_PROGRAM, 7103, LIT_VERT, GLASS_FRAG, true, false, false)};
    ITechniqueInfo glassTechnique;
    glassTechnique.passes = {passInfo(GLASS_PROGRAM, "default", true)};
    setBlend(glassTechnique.passes[0], gfx::BlendFactor::SRC_ALPHA, gfx::BlendFactor::ONE_MINUS_SRC_ALPHA);
    glassTechnique.passes[0].depthStencilState.emplace().depthWrite = false;
    glass->techniques = {glassTechnique};

    IntrusivePtr<EffectAsset> planar(new EffectAsset());
    planar->setName(PLANAR_EFFECT);
    planar->shaders = {shaderInfo(PLANAR_PROGRAM, 7104, PLANAR_VERT, PLANAR_FRAG, false, false, true)};
    ITechniqueInfo planarTechnique;
    planarTechnique.passes = {passInfo(PLANAR_PROGRAM, "planar-shadow", false)};
    setBlend(planarTechnique.passes[0], gfx::BlendFactor::SRC_ALPHA, gfx::BlendFactor::ONE_MINUS_SRC_ALPHA);
    planarTechnique.passes[0].depthStencilState.emplace().depthWrite = false;
    planar->techniques = {planarTechnique};
    return {lit, glass, planar};
}

inline const std::string CASTER_VERT = std::string(CAMERA_BLOCK) + SHADOW_BLOCK + CASTER_VERT_BODY;
inline constexpr const char *CASTER_PROGRAM = "test-caster|caster-vs:vert|caster-fs:frag";
inline constexpr const char *CASTER_EFFECT = "test/caster";

// The lit surface that also casts shadows: the lit effect's default pass (its program comes with
// forwardEffects()) and a shadow-caster pass writing light-space depth.
inline IntrusivePtr<EffectAsset> casterEffect() {
    IntrusivePtr<EffectAsset> effect(new EffectAsset());
    effect->setName(CASTER_EFFECT);
    effect->shaders = {shaderInfo(CASTER_PROGRAM, 7105, CASTER_VERT, CASTER_FRAG, false, false, true)};
    ITechniqueInfo technique;
    technique.passes = {passInfo(LIT_PROGRAM, "default", true), passInfo(CASTER_PROGRAM, "shadow-caster", false)};
    effect->techniques = {technique};
    return effect;
}

} // namespace ox::pipeline::test
