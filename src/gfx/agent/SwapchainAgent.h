#pragma once

#include "gfx/agent/ResourceAgent.h"
#include "gfx/agent/internal/Labels.h"
#include "gfx/base/GFXSwapchain.h"

namespace ox::gfx {

// The swapchain calls wait for the render thread: callers read the new sizes, generation and
// images as soon as they return. The images are mirrored as texture agents that do not own
// their actors.
class SwapchainAgent final : public ResourceAgent<Swapchain, labels::SwapchainDestruct> {
public:
    explicit SwapchainAgent(Swapchain *actor) : ResourceAgent(actor) {}
    ~SwapchainAgent() override;

    void updateInfo();

protected:
    void doInit(const SwapchainInfo &info) override;
    void doDestroy() override;
    void doResize(uint32_t width, uint32_t height, SurfaceTransform transform) override;
    void doDestroySurface() override;
    void doCreateSurface(void *windowHandle) override;

private:
    using ResourceAgent::after;
    using ResourceAgent::before;
    // The images are mirrored once the actor made them, the sizes once it resized them.
    void after(labels::SwapchainInit, const SwapchainInfo &info);
    void after(labels::SwapchainResize, uint32_t width, uint32_t height, SurfaceTransform transform);
    bool before(labels::SwapchainDestroy);
    void releaseTextureAgents();
};

} // namespace ox::gfx
