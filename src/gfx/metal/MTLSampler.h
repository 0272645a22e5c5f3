#pragma once

#include "layers/metal/Metal.h"
#include "gfx/base/GFXSampler.h"

namespace ox::gfx {

class OXMTLSampler final : public Sampler {
public:
    explicit OXMTLSampler(const SamplerInfo &info);
    ~OXMTLSampler() override;

    // Created on first use; bound where a descriptor set has a texture but no sampler.
    static OXMTLSampler *getDefaultSampler();
    static void deleteDefaultSampler();

    mtl::SamplerState *mtlSamplerState() const { return _mtlSamplerState.get(); }
    // The descriptor the state was made from.
    const mtl::SamplerDescriptor &descriptor() const { return _descriptor; }

private:
    mtl::SamplerDescriptor _descriptor;
    mtl::Ref<mtl::SamplerState> _mtlSamplerState;
};

} // namespace ox::gfx
