#pragma once

#include "gfx/agent/ResourceAgent.h"
#include "gfx/agent/internal/Labels.h"
#include "gfx/base/GFXDescriptorSet.h"

namespace ox::gfx {

// Keeps its own dirty tracking, so an update with nothing rebound sends nothing.
class DescriptorSetAgent final
    : public ResourceAgent<DescriptorSet, labels::DescriptorSetDestroy, labels::DescriptorSetDestruct> {
public:
    explicit DescriptorSetAgent(DescriptorSet *actor) : ResourceAgent(actor) {}

    void update() override;
    void forceUpdate() override;
    void bindBuffer(uint32_t binding, Buffer *buffer, uint32_t index, AccessFlagBit flags) override;
    void bindSampler(uint32_t binding, Sampler *sampler, uint32_t index) override;
    void bindTexture(uint32_t binding, Texture *texture, uint32_t index, AccessFlagBit flags) override;

protected:
    void doInit(const DescriptorSetInfo &info) override;
    void doDestroy() override { destroyActor(); }
};

} // namespace ox::gfx
