#include "renderer/pipeline/deferred/ReflectionComp.h"

#include <cstdio>
#include <cstring>

#include "base/Log.h"
#include "gfx/base/GFXBuffer.h"
#include "gfx/base/GFXDescriptorSet.h"
#include "gfx/base/GFXDescriptorSetLayout.h"
#include "gfx/base/GFXDevice.h"
#include "gfx/base/GFXPipelineLayout.h"
#include "gfx/base/GFXPipelineState.h"
#include "gfx/base/GFXShader.h"
#include "shading/layouts/Define.h"

namespace ox {

namespace {

constexpr auto COMPUTE_SHADER = static_cast<gfx::Feature>(4);
constexpr uint32_t CONSTANTS_BYTES = 288;
constexpr uint32_t CONSTANTS_DATA_BYTES = 280;

constexpr const char *CONSTANTS_BLOCK = R"(
layout(set = 0, binding = 0) uniform Constants {
  mat4 matView;
  mat4 matProjInv;
  mat4 matViewProj;
  mat4 matViewProjInv;
  vec4 viewPort;
  vec2 texSize;
};
layout(set = 0, binding = 1) uniform OXLocal {
  mat4 ox_matWorld;
  mat4 ox_matWorldIT;
  vec4 ox_lightingMapUVParam;
};
layout(set = 0, binding = 2) uniform sampler2D lightingTex;
layout(set = 0, binding = 3) uniform sampler2D depth;
layout(set = 0, binding = 4, rgba8) writeonly uniform image2D reflectionTex;
)";

// Each lit pixel above the plane writes itself at its mirrored position (scatter, no ray march).
// Format arguments: use-envmap flag, group size x, group size y. DEPTH_TO_NDC and CLEAR_ABOVE
// differ between the two language generations.
std::string reflectorText(const char *depthToNdc, const char *clearAbove) {
    return std::string(R"(
#define OX_USE_ENVMAP %d
layout(local_size_x = %d, local_size_y = %d, local_size_z = 1) in;
)") + CONSTANTS_BLOCK + "#define DEPTH_TO_NDC(d) " + depthToNdc + "\n#define CLEAR_ABOVE(worldY, h) " + clearAbove +
           R"(
void main() {
  ivec2 p = ivec2(gl_GlobalInvocationID.xy);
  float h = (ox_matWorld * vec4(0.0, 0.0, 0.0, 1.0)).y;
  vec2 uv = vec2(p) / texSize;
  float d = DEPTH_TO_NDC(texture(depth, uv).r);
  vec2 s = uv * viewPort.zw + viewPort.xy;
  vec4 ndc = vec4(2.0 * (s - viewPort.xy) / viewPort.zw - 1.0, d, 1.0);
  vec4 world = matViewProjInv * ndc;
  world /= world.w;
  if (world.y <= h) return;
#if OX_USE_ENVMAP
  if (CLEAR_ABOVE(world.y, h)) imageStore(reflectionTex, p, vec4(0.0, 0.0, 0.0, 1.0));
#endif
  vec4 mirrored = vec4(world.x, 2.0 * h - world.y, world.z, 1.0);
  vec4 clip = matViewProj * mirrored;
  vec2 mirroredUv = (clip.xy / clip.w) * 0.5 + 0.5;
  if (abs(mirroredUv.x - 0.5) >= 0.5 || abs(mirroredUv.y - 0.5) >= 0.5) return;
  imageStore(reflectionTex, ivec2(mirroredUv * texSize), texture(lightingTex, uv));
}
)";
}

const std::string &reflectorGlsl4() {
    static const std::string text = reflectorText("(d)", "true");
    return text;
}

const std::string &reflectorGlsl3() {
    static const std::string text = [] {
        std::string t = reflectorText("(2.0 * (d) - 1.0)", "((worldY) - 0.5 > (h))");
        for (size_t at = t.find("set = 0, "); at != std::string::npos; at = t.find("set = 0, ", at)) t.erase(at, 9);
        return t;
    }();
    return text;
}

std::string format(const std::string &text, int a, int b, int c) {
    std::vector<char> out(text.size() + 64);
    std::snprintf(out.data(), out.size(), text.c_str(), a, b, c);
    return out.data();
}

gfx::UniformBlock constantsBlock() {
    return {0, 0, "Constants",
            {{"matView", gfx::Type::MAT4, 1},
             {"matProjInv", gfx::Type::MAT4, 1},
             {"matViewProj", gfx::Type::MAT4, 1},
             {"matViewProjInv", gfx::Type::MAT4, 1},
             {"viewPort", gfx::Type::FLOAT4, 1},
             {"texSize", gfx::Type::FLOAT2, 1}},
            1, 0};
}

gfx::DescriptorSetLayoutInfo computeLayout(const std::vector<gfx::DescriptorType> &types) {
    gfx::DescriptorSetLayoutInfo info;
    for (uint32_t binding = 0; binding < types.size(); ++binding) {
        gfx::DescriptorSetLayoutBinding entry;
        entry.binding = binding;
        entry.descriptorType = types[binding];
        entry.count = 1;
        entry.stageFlags = gfx::ShaderStageFlagBit::COMPUTE;
        info.bindings.push_back(entry);
    }
    return info;
}

gfx::PipelineState *computeState(gfx::Device *device, gfx::Shader *shader, gfx::PipelineLayout *layout) {
    gfx::PipelineStateInfo info;
    info.shader = shader;
    info.pipelineLayout = layout;
    info.bindPoint = gfx::PipelineBindPoint::COMPUTE;
    return device->createPipelineState(info);
}

template <typename Object>
void destroyed(IntrusivePtr<Object> &object) {
    if (object) object->destroy();
    object = nullptr;
}

} // namespace

ReflectionComp::~ReflectionComp() {
    for (size_t i = 0; i < 2; ++i) {
        destroyed(_reflectorPipelineStates[i]);
        destroyed(_reflectorShaders[i]);
        destroyed(_denoisePipelineStates[i]);
        destroyed(_denoiseShaders[i]);
    }
    destroyed(_reflectorDescriptorSet);
    destroyed(_reflectorPipelineLayout);
    destroyed(_reflectorSetLayout);
    destroyed(_denoiseDescriptorSet);
    destroyed(_denoisePipelineLayout);
    destroyed(_denoiseSetLayout);
    destroyed(_localSetLayout);
    destroyed(_constantsBuffer);
    _textureBarriersBefore.clear();
    _textureBarriersAfter.clear();
}

const std::string &ReflectionComp::apiText(const ShaderSources &sources) const {
    switch (static_cast<uint32_t>(_device->getGfxAPI())) {
        case 2: return sources.glsl3;
        case 1: return sources.glsl1;
        default: return sources.glsl4;
    }
}

void ReflectionComp::init(gfx::Device *device, uint32_t groupSizeX, uint32_t groupSizeY) {
    if (!device || !device->hasFeature(COMPUTE_SHADER)) return;
    _device = device;
    // A zero group size would divide by zero in applyTexSize.
    _groupSizeX = groupSizeX ? groupSizeX : 1;
    _groupSizeY = groupSizeY ? groupSizeY : 1;
    gfx::SamplerInfo sampler;
    sampler.minFilter = gfx::Filter::POINT;
    sampler.magFilter = gfx::Filter::POINT;
    sampler.mipFilter = gfx::Filter::NONE;
    sampler.addressU = sampler.addressV = sampler.addressW = gfx::Address::WRAP;
    sampler.maxAnisotropy = 0;
    sampler.cmpFunc = gfx::ComparisonFunc::ALWAYS;
    _sampler = device->getSampler(sampler);
    if (logEnabled(LogLevel::INFO)) {
        OX_LOGI(" work group size: %dx%d", static_cast<int>(_groupSizeX), static_cast<int>(_groupSizeY));
    }

    _localSetLayout = device->createDescriptorSetLayout({pipeline::localDescriptorSetLayout.bindings});
    _barrier = device->getGeneralBarrier(
        {static_cast<gfx::AccessFlagBit>(0x200000), static_cast<gfx::AccessFlagBit>(0x4000), gfx::BarrierType{}, 0});
    gfx::TextureBarrierInfo before0;
    before0.prevAccesses = static_cast<gfx::AccessFlagBit>(0x800000);
    before0.nextAccesses = static_cast<gfx::AccessFlagBit>(0x4000);
    gfx::TextureBarrierInfo before1;
    before1.nextAccesses = static_cast<gfx::AccessFlagBit>(0x800000);
    gfx::TextureBarrierInfo after;
    after.prevAccesses = static_cast<gfx::AccessFlagBit>(0x800000);
    after.nextAccesses = static_cast<gfx::AccessFlagBit>(0x80);
    _textureBarriersBefore = {device->getTextureBarrier(before0), device->getTextureBarrier(before1)};
    _textureBarriersAfter = {device->getTextureBarrier(after)};
    _constantsBuffer = device->createBuffer({gfx::BufferUsageBit::UNIFORM,
                                             gfx::MemoryUsageBit::DEVICE | gfx::MemoryUsageBit::HOST, CONSTANTS_BYTES,
                                             1});
    initReflectionRes();
    initDenoiseRes();
}

void ReflectionComp::getReflectorShader(ShaderSources &sources, bool useEnvmap) const {
    const int envmap = useEnvmap ? 1 : 0;
    const auto x = static_cast<int>(_groupSizeX);
    const auto y = static_cast<int>(_groupSizeY);
    sources.glsl4 = format(reflectorGlsl4(), envmap, x, y);
    sources.glsl3 = format(reflectorGlsl3(), envmap, x, y);
}

void ReflectionComp::getDenoiseShader(ShaderSources & /*sources*/, bool /*useEnvmap*/) const {}

void ReflectionComp::initReflectionRes() {
    for (uint32_t envmap = 0; envmap < 2; ++envmap) {
        ShaderSources sources;
        getReflectorShader(sources, envmap != 0);
        gfx::ShaderInfo info;
        info.name = "Compute ";
        info.stages = {{gfx::ShaderStageFlagBit::COMPUTE, apiText(sources)}};
        info.blocks = {constantsBlock(),
                       {0, 1, "OXLocal",
                        {{"ox_matWorld", gfx::Type::MAT4, 1},
                         {"ox_matWorldIT", gfx::Type::MAT4, 1},
                         {"ox_lightingMapUVParam", gfx::Type::FLOAT4, 1}},
                        1, 0}};
        info.samplerTextures = {{0, 2, "lightingTex", gfx::Type::SAMPLER2D, 1, 0},
                                {0, 3, "depth", gfx::Type::SAMPLER2D, 1, 0}};
        info.images = {{0, 4, "reflectionTex", gfx::Type::IMAGE2D, 1, gfx::MemoryAccessBit::WRITE_ONLY, 0}};
        _reflectorShaders[envmap] = _device->createShader(info);
    }
    _reflectorSetLayout = _device->createDescriptorSetLayout(computeLayout(
        {gfx::DescriptorType::UNIFORM_BUFFER, gfx::DescriptorType::UNIFORM_BUFFER, gfx::DescriptorType::SAMPLER_TEXTURE,
         gfx::DescriptorType::SAMPLER_TEXTURE, gfx::DescriptorType::STORAGE_IMAGE}));
    _reflectorDescriptorSet = _device->createDescriptorSet({_reflectorSetLayout});
    _reflectorPipelineLayout = _device->createPipelineLayout({{_reflectorSetLayout}});
    for (uint32_t envmap = 0; envmap < 2; ++envmap) {
        _reflectorPipelineStates[envmap] = computeState(_device, _reflectorShaders[envmap], _reflectorPipelineLayout);
    }
}

void ReflectionComp::initDenoiseRes() {
    _denoiseSetLayout = _device->createDescriptorSetLayout(
        computeLayout({gfx::DescriptorType::UNIFORM_BUFFER, gfx::DescriptorType::SAMPLER_TEXTURE,
                       gfx::DescriptorType::SAMPLER_TEXTURE, gfx::DescriptorType::SAMPLER_TEXTURE}));
    _denoiseDescriptorSet = _device->createDescriptorSet({_denoiseSetLayout});
    _denoisePipelineLayout = _device->createPipelineLayout({{_denoiseSetLayout, _localSetLayout}});
    // No denoise text exists yet, and an empty one cannot compile: its shaders and pipeline
    // states are made once the program has a body.
    for (uint32_t envmap = 0; envmap < 2; ++envmap) {
        ShaderSources sources;
        getDenoiseShader(sources, envmap != 0);
        if (apiText(sources).empty()) continue;
        gfx::ShaderInfo info;
        info.name = "Compute ";
        info.stages = {{gfx::ShaderStageFlagBit::COMPUTE, apiText(sources)}};
        info.images = {{1, 12, "denoiseTex", gfx::Type::IMAGE2D, 1, gfx::MemoryAccessBit::WRITE_ONLY, 0}};
        if (envmap == 0) {
            info.samplerTextures = {{0, 1, "reflectionTex", gfx::Type::SAMPLER2D, 1, 0}};
        } else {
            info.blocks = {constantsBlock()};
            info.samplerTextures = {{0, 1, "reflectionTex", gfx::Type::SAMPLER2D, 1, 0},
                                    {0, 2, "envMap", gfx::Type::SAMPLER_CUBE, 1, 0},
                                    {0, 3, "depth", gfx::Type::SAMPLER2D, 1, 0}};
        }
        _denoiseShaders[envmap] = _device->createShader(info);
        _denoisePipelineStates[envmap] = computeState(_device, _denoiseShaders[envmap], _denoisePipelineLayout);
    }
}

void ReflectionComp::applyTexSize(uint32_t width, uint32_t height, const Mat4 &matView, const Mat4 &matViewProj,
                                  const Mat4 &matViewProjInv, const Mat4 &matProjInv, const Vec4 &viewPort) {
    if (!_device) return;
    const uint32_t w = width ? width : 1;
    const uint32_t h = height ? height : 1;
    _reflectorDispatchInfo = {(w - 1) / _groupSizeX + 1, (h - 1) / _groupSizeY + 1, 1, nullptr, 0};
    _denoiseDispatchInfo = {((w - 1) / 2) / _groupSizeX + 1, ((h - 1) / 2) / _groupSizeY + 1, 1, nullptr, 0};
    float *out = _constants.data();
    for (const Mat4 *m : {&matView, &matProjInv, &matViewProj, &matViewProjInv}) {
        std::memcpy(out, m->m, sizeof(float) * 16);
        out += 16;
    }
    out[0] = viewPort.x;
    out[1] = viewPort.y;
    out[2] = viewPort.z;
    out[3] = viewPort.w;
    out[4] = static_cast<float>(width);
    out[5] = static_cast<float>(height);
    if (_constantsBuffer) _constantsBuffer->update(_constants.data(), CONSTANTS_DATA_BYTES);
}

} // namespace ox
