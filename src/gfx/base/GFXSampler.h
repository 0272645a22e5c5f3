#pragma once

#include <cstdint>

#include "gfx/base/GFXInfos.h"
#include "gfx/base/GFXObject.h"

namespace ox::gfx {

// Made and owned by the device's sampler cache.
class Sampler : public GFXObject {
public:
    explicit Sampler(const SamplerInfo &info);
    ~Sampler() override;

    static uint32_t computeHash(const SamplerInfo &info) { return Hasher<SamplerInfo>{}(info); }
    static SamplerInfo unpackFromHash(uint32_t hash);

    const SamplerInfo &getInfo() const { return _info; }
    uint32_t getHash() const { return _hash; }

protected:
    SamplerInfo _info;
    uint32_t _hash{0};
};

} // namespace ox::gfx
