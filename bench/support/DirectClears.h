#pragma once

// The baseline of the render-graph frame benches: a chain of square colour targets, each with its
// render pass and framebuffer made once, cleared one after the other straight through gfx.
#include <vector>

#include "base/Ptr.h"
#include "gfx/base/GFXCommandBuffer.h"
#include "gfx/base/GFXDevice.h"
#include "gfx/base/GFXFramebuffer.h"
#include "gfx/base/GFXRenderPass.h"
#include "gfx/base/GFXTexture.h"

namespace ox::bench {

class DirectClears {
public:
    explicit DirectClears(uint32_t size) : _size(size) {}

    void add(gfx::Device *device) {
        gfx::TextureInfo info;
        info.usage = gfx::TextureUsageBit::COLOR_ATTACHMENT | gfx::TextureUsageBit::SAMPLED;
        info.format = gfx::Format::RGBA8;
        info.width = _size;
        info.height = _size;
        _textures.emplace_back(device->createTexture(info));
        gfx::RenderPassInfo rp;
        rp.colorAttachments.push_back({gfx::Format::RGBA8});
        _passes.emplace_back(device->createRenderPass(rp));
        framebuffers.emplace_back(device->createFramebuffer({_passes.back().get(), {_textures.back().get()}, nullptr, nullptr}));
    }

    // Each target cleared in its own render pass with the viewport set, as the graph's passes do.
    void record(gfx::CommandBuffer &cmd) const {
        const gfx::Color clear{0, 0, 0, 1};
        for (const auto &framebuffer : framebuffers) {
            cmd.beginRenderPass(framebuffer->getRenderPass(), framebuffer.get(), {0, 0, _size, _size}, &clear, 1.F, 0,
                                nullptr, 0);
            cmd.setViewport({0, 0, _size, _size, 0.F, 1.F});
            cmd.endRenderPass();
        }
    }

    // Released before the device goes.
    void clear() {
        framebuffers.clear();
        _passes.clear();
        _textures.clear();
    }

    std::vector<IntrusivePtr<gfx::Framebuffer>> framebuffers;

private:
    uint32_t _size;
    std::vector<IntrusivePtr<gfx::Texture>> _textures;
    std::vector<IntrusivePtr<gfx::RenderPass>> _passes;
};

} // namespace ox::bench
