#pragma once
// Descriptor-set numbering, the built-in uniform blocks and sampler textures of the global and
// local sets, the layout tables built from them, and render phase bits.

#include <string>
#include <unordered_map>
#include <vector>

#include "gfx/base/GFXInfos.h"
#include "shading/layouts/GlobalDSManager.h"

namespace ox {
namespace gfx {
class Device;
class Sampler;
class Texture;
} // namespace gfx
namespace pipeline {

inline constexpr uint32_t globalSet = 0;
inline constexpr uint32_t materialSet = 1;
inline constexpr uint32_t localSet = 2;
inline constexpr uint32_t skyboxFlag = 8;

struct DescriptorSetLayoutInfos {
    std::vector<gfx::DescriptorSetLayoutBinding> bindings;
    std::unordered_map<std::string, gfx::UniformBlock> blocks;
    std::unordered_map<std::string, gfx::UniformSamplerTexture> samplers;
    std::unordered_map<std::string, gfx::UniformStorageImage> storeImages;
};

extern gfx::BindingMappingInfo bindingMappingInfo;
extern DescriptorSetLayoutInfos globalDescriptorSetLayout;
extern DescriptorSetLayoutInfos localDescriptorSetLayout;

#define OX_BUILTIN_BLOCK(Class)                                                                  \
    struct Class {                                                                               \
        static const std::string NAME;                                                           \
        static const gfx::DescriptorSetLayoutBinding DESCRIPTOR;                                 \
        static const gfx::UniformBlock LAYOUT;                                                   \
    };
#define OX_BUILTIN_SAMPLER(Class)                                                                \
    struct Class {                                                                               \
        static const std::string NAME;                                                           \
        static const gfx::DescriptorSetLayoutBinding DESCRIPTOR;                                 \
        static const gfx::UniformSamplerTexture LAYOUT;                                          \
    };

OX_BUILTIN_BLOCK(UBOGlobal)
OX_BUILTIN_BLOCK(UBOCamera)
OX_BUILTIN_BLOCK(UBOShadow)
OX_BUILTIN_BLOCK(UBOCSM)
OX_BUILTIN_BLOCK(UBOLocalBatched)
OX_BUILTIN_BLOCK(UBOLocal)
OX_BUILTIN_BLOCK(UBOWorldBound)
OX_BUILTIN_BLOCK(UBOForwardLight)
OX_BUILTIN_BLOCK(UBOSkinningAnimation)
OX_BUILTIN_BLOCK(UBOSkinningTexture)
OX_BUILTIN_BLOCK(UBOUILocal)
OX_BUILTIN_BLOCK(UBOSH)

struct UBOMorph {
    static constexpr uint32_t COUNT_BASE_4_BYTES = 64;
    static constexpr uint32_t SIZE = 256;
    static const std::string NAME;
    static const gfx::DescriptorSetLayoutBinding DESCRIPTOR;
    static const gfx::UniformBlock LAYOUT;
};

// Sized at run time from the device's vertex uniform capacity.
struct UBOSkinning {
    static uint32_t count;
    static uint32_t size;
    static const std::string NAME;
    static const gfx::DescriptorSetLayoutBinding DESCRIPTOR;
    static gfx::UniformBlock layout;
    static void initLayout(uint32_t capacity);
};

struct SkinningJointCapacity {
    static uint32_t jointUniformCapacity;
};

OX_BUILTIN_SAMPLER(SHADOWMAP)
OX_BUILTIN_SAMPLER(ENVIRONMENT)
OX_BUILTIN_SAMPLER(SPOTSHADOWMAP)
OX_BUILTIN_SAMPLER(DIFFUSEMAP)
OX_BUILTIN_SAMPLER(JOINTTEXTURE)
OX_BUILTIN_SAMPLER(REALTIMEJOINTTEXTURE)
OX_BUILTIN_SAMPLER(POSITIONMORPH)
OX_BUILTIN_SAMPLER(NORMALMORPH)
OX_BUILTIN_SAMPLER(TANGENTMORPH)
OX_BUILTIN_SAMPLER(LIGHTMAPTEXTURE)
OX_BUILTIN_SAMPLER(SPRITETEXTURE)
OX_BUILTIN_SAMPLER(REFLECTIONPROBECUBEMAP)
OX_BUILTIN_SAMPLER(REFLECTIONPROBEPLANARMAP)
OX_BUILTIN_SAMPLER(REFLECTIONPROBEDATAMAP)
OX_BUILTIN_SAMPLER(REFLECTIONPROBEBLENDCUBEMAP)

#undef OX_BUILTIN_BLOCK
#undef OX_BUILTIN_SAMPLER

void localDescriptorSetLayoutResizeMaxJoints(uint32_t capacity);

uint32_t getPhaseID(const std::string &phaseName);
uint32_t convertPhase(const std::vector<std::string> &phases);
uint32_t nextPow2(uint32_t value);

bool supportsR16HalfFloatTexture(const gfx::Device *device);
bool supportsRGBA16HalfFloatTexture(const gfx::Device *device);
bool supportsR32FloatTexture(const gfx::Device *device);
bool supportsRGBA32FloatTexture(const gfx::Device *device);

} // namespace pipeline
} // namespace ox
