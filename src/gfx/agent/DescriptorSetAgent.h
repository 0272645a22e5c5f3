#pragma once

#include "gfx/agent/ResourceAgent.h"
#include "gfx/agent/internal/Labels.h"
#include "gfx/base/GFXDescriptorSet.h"

namespace ox::gfx {

// Keeps its own dirty tracking, so an update with nothing rebound sends nothing.
class DescriptorSetAgent final : public ResourceAgent<DescriptorSet, labels::DescriptorSetDestruct> {
public:
    explicit DescriptorSetAgent(DescriptorSet *actor) : ResourceAgent(actor) {}

    void update() override;
    void forceUpdate() override;
    void bindBuffer(uint32_t binding, Buffer *buffer, uint32_t index, AccessFlagBit flags) override;
    void bindSampler(uint32_t binding, Sampler *sampler, uint32_t index) override;
    void bindTexture(uint32_t binding, Texture *texture, uint32_t index, AccessFlagBit flags) override;

protected:
    void doInit(const DescriptorSetInfo &info) override;
    void doDestroy() override;

private:
    using ResourceAgent::before;
    bool before(labels::DescriptorSetUpdate);
    bool before(labels::DescriptorSetForceUpdate);
    // Binds keep the agent's own view of the set up to date too.
    bool before(labels::DescriptorSetBindBuffer, uint32_t binding, Buffer *buffer, uint32_t index, AccessFlagBit flags);
    bool before(labels::DescriptorSetBindTexture, uint32_t binding, Texture *texture, uint32_t index,
                AccessFlagBit flags);
    bool before(labels::DescriptorSetBindSampler, uint32_t binding, Sampler *sampler, uint32_t index);
};

} // namespace ox::gfx
