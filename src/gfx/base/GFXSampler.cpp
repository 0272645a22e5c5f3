#include "gfx/base/GFXSampler.h"

namespace ox::gfx {

Sampler::Sampler(const SamplerInfo &info) : GFXObject(ObjectType::SAMPLER), _info(info), _hash(computeHash(info)) {}

Sampler::~Sampler() = default;

SamplerInfo Sampler::unpackFromHash(uint32_t hash) {
    SamplerInfo info;
    info.minFilter = static_cast<Filter>(hash & 0x3);
    info.magFilter = static_cast<Filter>(hash >> 2 & 0x3);
    info.mipFilter = static_cast<Filter>(hash >> 4 & 0x3);
    info.addressU = static_cast<Address>(hash >> 6 & 0x3);
    info.addressV = static_cast<Address>(hash >> 8 & 0x3);
    info.addressW = static_cast<Address>(hash >> 10 & 0x3);
    info.maxAnisotropy = hash >> 12 & 0x1F;
    info.cmpFunc = static_cast<ComparisonFunc>(hash >> 17 & 0x7);
    return info;
}

} // namespace ox::gfx
