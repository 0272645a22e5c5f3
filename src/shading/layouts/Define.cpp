#include "shading/layouts/Define.h"

#include "base/Utils.h"
#include "gfx/base/GFXDevice.h"

namespace ox::pipeline {

namespace {

using gfx::DescriptorType;
using gfx::ShaderStageFlagBit;
using gfx::Type;

constexpr auto VS = ShaderStageFlagBit::VERTEX;
constexpr auto FS = ShaderStageFlagBit::FRAGMENT;
constexpr auto ALL = ShaderStageFlagBit::ALL;
constexpr auto VFC = static_cast<ShaderStageFlagBit>(0x31);
constexpr auto UBO = DescriptorType::UNIFORM_BUFFER;
constexpr auto DYNAMIC_UBO = DescriptorType::DYNAMIC_UNIFORM_BUFFER;

gfx::DescriptorSetLayoutBinding descriptor(uint32_t binding, DescriptorType type, ShaderStageFlagBit stages,
                                           uint32_t access = 0) {
    gfx::DescriptorSetLayoutBinding d;
    d.binding = binding;
    d.descriptorType = type;
    d.count = 1;
    d.stageFlags = stages;
    d.access = static_cast<gfx::AccessFlagBit>(access);
    return d;
}

gfx::Uniform vec4(const char *name, uint32_t count = 1) { return {name, Type::FLOAT4, count}; }
gfx::Uniform mat4(const char *name, uint32_t count = 1) { return {name, Type::MAT4, count}; }

gfx::UniformBlock block(uint32_t set, uint32_t binding, const std::string &name, std::vector<gfx::Uniform> members) {
    return {set, binding, name, std::move(members), 1, 0};
}

gfx::UniformSamplerTexture sampler(uint32_t set, uint32_t binding, const std::string &name, Type type) {
    return {set, binding, name, type, 1, 0};
}

} // namespace

gfx::BindingMappingInfo bindingMappingInfo{{4, 0, 7, 0}, {4, 0, 9, 0}, {0, 0, 0, 0}, {0, 0, 0, 0},
                                           {0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}, {0, 2, 1, 3}};
DescriptorSetLayoutInfos globalDescriptorSetLayout;
DescriptorSetLayoutInfos localDescriptorSetLayout;

// Blocks: class, name, set, binding, descriptor type, stages, members.
#define OX_DEFINE_BLOCK(Class, name, set, binding, type, stages, ...)                            \
    const std::string Class::NAME{name};                                                         \
    const gfx::DescriptorSetLayoutBinding Class::DESCRIPTOR = descriptor(binding, type, stages); \
    const gfx::UniformBlock Class::LAYOUT = block(set, binding, name, __VA_ARGS__);

OX_DEFINE_BLOCK(UBOGlobal, "OXGlobal", globalSet, 0, UBO, ALL,
                {vec4("ox_time"), vec4("ox_screenSize"), vec4("ox_nativeSize"), vec4("ox_probeInfo"),
                 vec4("ox_debug_view_mode")})
OX_DEFINE_BLOCK(UBOLocalBatched, "OXLocalBatched", localSet, 0, UBO, VS, {mat4("ox_matWorlds", 10)})
OX_DEFINE_BLOCK(UBOCamera, "OXCamera", globalSet, 1, DYNAMIC_UBO, ALL,
                {mat4("ox_matView"), mat4("ox_matViewInv"), mat4("ox_matProj"), mat4("ox_matProjInv"),
                 mat4("ox_matViewProj"), mat4("ox_matViewProjInv"), vec4("ox_cameraPos"), vec4("ox_surfaceTransform"),
                 vec4("ox_screenScale"), vec4("ox_exposure"), vec4("ox_mainLitDir"), vec4("ox_mainLitColor"),
                 vec4("ox_ambientSky"), vec4("ox_ambientGround"), vec4("ox_fogColor"), vec4("ox_fogBase"),
                 vec4("ox_fogAdd"), vec4("ox_nearFar"), vec4("ox_viewPort")})
OX_DEFINE_BLOCK(UBOShadow, "OXShadow", globalSet, 2, UBO, ALL,
                {mat4("ox_matLightView"), mat4("ox_matLightViewProj"), vec4("ox_shadowInvProjDepthInfo"),
                 vec4("ox_shadowProjDepthInfo"), vec4("ox_shadowProjInfo"), vec4("ox_shadowNFLSInfo"),
                 vec4("ox_shadowWHPBInfo"), vec4("ox_shadowLPNNInfo"), vec4("ox_shadowColor"),
                 vec4("ox_planarNDInfo")})
OX_DEFINE_BLOCK(UBOCSM, "OXCSM", globalSet, 3, UBO, FS,
                {vec4("ox_csmViewDir0", 4), vec4("ox_csmViewDir1", 4), vec4("ox_csmViewDir2", 4),
                 vec4("ox_csmAtlas", 4), mat4("ox_matCSMViewProj", 4), vec4("ox_csmProjDepthInfo", 4),
                 vec4("ox_csmProjInfo", 4), vec4("ox_csmSplitsInfo")})
OX_DEFINE_BLOCK(UBOLocal, "OXLocal", localSet, 0, UBO, VFC,
                {mat4("ox_matWorld"), mat4("ox_matWorldIT"), vec4("ox_lightingMapUVParam"), vec4("ox_localShadowBias"),
                 vec4("ox_reflectionProbeData1"), vec4("ox_reflectionProbeData2"),
                 vec4("ox_reflectionProbeBlendData1"), vec4("ox_reflectionProbeBlendData2")})
OX_DEFINE_BLOCK(UBOWorldBound, "OXWorldBound", localSet, 0, UBO, VFC,
                {vec4("ox_worldBoundCenter"), vec4("ox_worldBoundHalfExtents")})
OX_DEFINE_BLOCK(UBOForwardLight, "OXForwardLight", localSet, 1, DYNAMIC_UBO, FS,
                {vec4("ox_lightPos"), vec4("ox_lightColor"), vec4("ox_lightSizeRangeAngle"), vec4("ox_lightDir"),
                 vec4("ox_lightBoundingSizeVS")})
OX_DEFINE_BLOCK(UBOSkinningTexture, "OXSkinningTexture", localSet, 3, UBO, VS, {vec4("ox_jointTextureInfo")})
OX_DEFINE_BLOCK(UBOSkinningAnimation, "OXSkinningAnimation", localSet, 2, UBO, VS, {vec4("ox_jointAnimInfo")})

uint32_t UBOSkinning::count = 0;
uint32_t UBOSkinning::size = 0;
const std::string UBOSkinning::NAME{"OXSkinning"};
const gfx::DescriptorSetLayoutBinding UBOSkinning::DESCRIPTOR = descriptor(3, UBO, VS);
gfx::UniformBlock UBOSkinning::layout = block(localSet, 3, "OXSkinning", {vec4("ox_joints", 0)});
uint32_t SkinningJointCapacity::jointUniformCapacity = 0;

OX_DEFINE_BLOCK(UBOMorph, "OXMorph", localSet, 4, UBO, VS,
                {vec4("ox_displacementWeights", 15), vec4("ox_displacementTextureInfo")})

const std::string UBOUILocal::NAME{"OXUILocal"};
const gfx::DescriptorSetLayoutBinding UBOUILocal::DESCRIPTOR = descriptor(5, DYNAMIC_UBO, VS, 1);
const gfx::UniformBlock UBOUILocal::LAYOUT = block(localSet, 5, "OXUILocal", {vec4("ox_local_data")});

OX_DEFINE_BLOCK(UBOSH, "OXSH", localSet, 6, UBO, FS,
                {vec4("ox_sh_linear_const_r"), vec4("ox_sh_linear_const_g"), vec4("ox_sh_linear_const_b"),
                 vec4("ox_sh_quadratic_r"), vec4("ox_sh_quadratic_g"), vec4("ox_sh_quadratic_b"),
                 vec4("ox_sh_quadratic_a")})

#undef OX_DEFINE_BLOCK

// Samplers: class, name, set, binding, stages, sampler type.
#define OX_DEFINE_SAMPLER(Class, name, set, binding, stages, type)                                          \
    const std::string Class::NAME{name};                                                                    \
    const gfx::DescriptorSetLayoutBinding Class::DESCRIPTOR =                                               \
        descriptor(binding, DescriptorType::SAMPLER_TEXTURE, stages);                                       \
    const gfx::UniformSamplerTexture Class::LAYOUT = sampler(set, binding, name, type);

OX_DEFINE_SAMPLER(SHADOWMAP, "ox_shadowMap", globalSet, 4, FS, Type::SAMPLER2D)
OX_DEFINE_SAMPLER(ENVIRONMENT, "ox_environment", globalSet, 5, FS, Type::SAMPLER_CUBE)
OX_DEFINE_SAMPLER(SPOTSHADOWMAP, "ox_spotShadowMap", globalSet, 6, FS, Type::SAMPLER2D)
OX_DEFINE_SAMPLER(DIFFUSEMAP, "ox_diffuseMap", globalSet, 7, FS, Type::SAMPLER_CUBE)
OX_DEFINE_SAMPLER(JOINTTEXTURE, "ox_jointTexture", localSet, 7, VS, Type::SAMPLER2D)
OX_DEFINE_SAMPLER(REALTIMEJOINTTEXTURE, "ox_realtimeJoint", localSet, 7, VS, Type::SAMPLER2D)
OX_DEFINE_SAMPLER(POSITIONMORPH, "ox_PositionDisplacements", localSet, 8, VS, Type::SAMPLER2D)
OX_DEFINE_SAMPLER(NORMALMORPH, "ox_NormalDisplacements", localSet, 9, VS, Type::SAMPLER2D)
OX_DEFINE_SAMPLER(TANGENTMORPH, "ox_TangentDisplacements", localSet, 10, VS, Type::SAMPLER2D)
OX_DEFINE_SAMPLER(LIGHTMAPTEXTURE, "ox_lightingMap", localSet, 11, FS, Type::SAMPLER2D)
OX_DEFINE_SAMPLER(SPRITETEXTURE, "ox_spriteTexture", localSet, 12, FS, Type::SAMPLER2D)
OX_DEFINE_SAMPLER(REFLECTIONPROBECUBEMAP, "ox_reflectionProbeCubemap", localSet, 13, FS, Type::SAMPLER_CUBE)
OX_DEFINE_SAMPLER(REFLECTIONPROBEPLANARMAP, "ox_reflectionProbePlanarMap", localSet, 14, FS, Type::SAMPLER2D)
OX_DEFINE_SAMPLER(REFLECTIONPROBEDATAMAP, "ox_reflectionProbeDataMap", localSet, 15, FS, Type::SAMPLER2D)
OX_DEFINE_SAMPLER(REFLECTIONPROBEBLENDCUBEMAP, "ox_reflectionProbeBlendCubemap", localSet, 16, FS, Type::SAMPLER_CUBE)

#undef OX_DEFINE_SAMPLER

namespace {

template <typename Record>
void enter(DescriptorSetLayoutInfos &infos, const std::string &name, const gfx::DescriptorSetLayoutBinding &descriptor,
           const Record &layout) {
    if constexpr (std::is_same_v<Record, gfx::UniformBlock>) infos.blocks[name] = layout;
    else infos.samplers[name] = layout;
    infos.bindings[descriptor.binding] = descriptor;
}

#define OX_ENTER(infos, Class) enter(infos, Class::NAME, Class::DESCRIPTOR, Class::LAYOUT)

} // namespace

void GlobalDSManager::setDescriptorSetLayout() {
    auto &global = globalDescriptorSetLayout;
    global.bindings.resize(8);
    OX_ENTER(global, UBOGlobal);
    OX_ENTER(global, UBOCamera);
    OX_ENTER(global, UBOShadow);
    OX_ENTER(global, UBOCSM);
    OX_ENTER(global, SHADOWMAP);
    OX_ENTER(global, ENVIRONMENT);
    OX_ENTER(global, SPOTSHADOWMAP);
    OX_ENTER(global, DIFFUSEMAP);

    auto &local = localDescriptorSetLayout;
    local.bindings.resize(16);
    OX_ENTER(local, UBOLocalBatched);
    OX_ENTER(local, UBOLocal);
    OX_ENTER(local, UBOWorldBound);
    OX_ENTER(local, UBOForwardLight);
    OX_ENTER(local, UBOSkinningTexture);
    OX_ENTER(local, UBOSkinningAnimation);
    enter(local, UBOSkinning::NAME, UBOSkinning::DESCRIPTOR, UBOSkinning::layout);
    OX_ENTER(local, UBOMorph);
    OX_ENTER(local, UBOUILocal);
    OX_ENTER(local, UBOSH);
    OX_ENTER(local, JOINTTEXTURE);
    OX_ENTER(local, REALTIMEJOINTTEXTURE);
    OX_ENTER(local, POSITIONMORPH);
    OX_ENTER(local, NORMALMORPH);
    OX_ENTER(local, TANGENTMORPH);
    OX_ENTER(local, LIGHTMAPTEXTURE);
    OX_ENTER(local, SPRITETEXTURE);
    OX_ENTER(local, REFLECTIONPROBECUBEMAP);
    OX_ENTER(local, REFLECTIONPROBEPLANARMAP);
    OX_ENTER(local, REFLECTIONPROBEDATAMAP);
}

#undef OX_ENTER

void UBOSkinning::initLayout(uint32_t capacity) {
    count = capacity * 12;
    size = capacity * 48;
    layout.members[0].count = capacity * 3;
}

void localDescriptorSetLayoutResizeMaxJoints(uint32_t capacity) {
    UBOSkinning::initLayout(capacity);
    localDescriptorSetLayout.blocks["OXSkinning"] = UBOSkinning::layout;
    // The start-up fills the table first; a table not yet filled gets room for the binding.
    if (localDescriptorSetLayout.bindings.size() < 4) localDescriptorSetLayout.bindings.resize(4);
    localDescriptorSetLayout.bindings[3] = UBOSkinning::DESCRIPTOR;
}

namespace {
std::unordered_map<std::string, uint32_t> phases;
uint32_t phaseCount = 0;
} // namespace

uint32_t getPhaseID(const std::string &phaseName) {
    const auto [it, inserted] = phases.try_emplace(phaseName, 1U << (phaseCount % 32));
    if (inserted) ++phaseCount;
    return it->second;
}

uint32_t convertPhase(const std::vector<std::string> &names) {
    uint32_t bits = 0;
    for (const auto &name : names) bits |= getPhaseID(name);
    return bits;
}

uint32_t nextPow2(uint32_t value) { return utils::nextPOT(value); }

namespace {
bool rendersAndSamples(const gfx::Device *device, gfx::Format format) {
    if (!device) return false;
    const auto features = static_cast<uint32_t>(device->getFormatFeatures(format));
    return (features & 0x3U) == 0x3U;
}
} // namespace

bool supportsR16HalfFloatTexture(const gfx::Device *device) { return rendersAndSamples(device, gfx::Format::R16F); }
bool supportsRGBA16HalfFloatTexture(const gfx::Device *device) { return rendersAndSamples(device, gfx::Format::RGBA16F); }
bool supportsR32FloatTexture(const gfx::Device *device) { return rendersAndSamples(device, gfx::Format::R32F); }
bool supportsRGBA32FloatTexture(const gfx::Device *device) { return rendersAndSamples(device, gfx::Format::RGBA32F); }

} // namespace ox::pipeline
