// The two answers the recorder takes from a frame's analysis: what a raster pass's gfx render pass
// and framebuffer are made of, and which resource backs each descriptor a pass binds.

#include <cmath>

#include "gfx/base/GFXFramebuffer.h"
#include "renderer/pipeline/render-graph/records/CheckedLookup.h"
#include "renderer/pipeline/render-graph/analysis/FrameGraphDispatcher.h"
#include "renderer/pipeline/render-graph/records/LayoutGraphData.h"
#include "renderer/pipeline/render-graph/records/RenderGraph.h"
#include "renderer/pipeline/render-graph/records/ResourceGraph.h"
#include "renderer/pipeline/render-graph/records/SubresourceNames.h"

namespace ox::render {

namespace {

template <class Tag>
const auto *payloadIf(const ResourceGraph &g, uint32_t id) {
    return boost::variant2::holds_alternative<Tag>(g.vertices[id].handle) ? &get(Tag{}, id, g) : nullptr;
}

// The stencil clear value is a float in the graph; one that no 32-bit integer holds clears to 0
// rather than converting out of range.
uint8_t stencilOf(float value) {
    if (!std::isfinite(value) || std::fabs(value) >= 2147483648.0F) return 0;
    return static_cast<uint8_t>(static_cast<int32_t>(value) & 0xFF);
}

gfx::Texture *depthStencilTexture(const ResourceGraph &g, uint32_t id) {
    if (const auto *managed = payloadIf<ManagedTextureTag>(g, id)) return managed->texture.get();
    if (const auto *swapchain = payloadIf<SwapchainTag>(g, id)) {
        return RenderSwapchain::getDepthStencilTexture(swapchain->swapchain);
    }
    return nullptr; // persistent textures and views: left to the pass's own depth-stencil
}

gfx::Texture *colorTexture(const ResourceGraph &g, uint32_t id, bool &known) {
    known = true;
    if (const auto *managed = payloadIf<ManagedTextureTag>(g, id)) return managed->texture.get();
    if (const auto *persistent = payloadIf<PersistentTextureTag>(g, id)) return persistent->texture.get();
    if (const auto *framebuffer = payloadIf<FramebufferTag>(g, id)) {
        return (*framebuffer)->getColorTextures().at(0);
    }
    if (const auto *swapchain = payloadIf<SwapchainTag>(g, id)) {
        return swapchain->swapchain ? RenderSwapchain::getColorTexture(swapchain->swapchain)
                                    : RenderSwapchain::getColorTexture(swapchain->renderWindow);
    }
    if (const auto *view = payloadIf<SubresourceViewTag>(g, id)) return view->textureView.get();
    known = false;
    return nullptr;
}

struct InputSlot {
    std::string_view resource;
    std::string_view plane;
};

} // namespace

RenderingInfo FrameGraphDispatcher::getRenderPassAndFrameBuffer(uint32_t passID, const ResourceGraph &resources) const {
    const auto &passInfo = accessGraph.passInfos[vertexOf(passID)];
    RenderingInfo info{Allocator(scratch)};
    info.renderPassInfo = passInfo.renderPassInfo;
    getClearValues(passID, info);
    auto &fb = info.framebufferInfo;
    for (const auto &name : passInfo.attachmentOrder) {
        const AttachmentInfo &attachment = checkedAt(passInfo.attachments, name, ORDERED_KEY_NOT_FOUND);
        const uint32_t id = checkedAt(accessGraph.nameToResource, name);
        if (attachment.attachmentSlot == NULL_VERTEX) {
            (attachment.isResolve ? fb.depthStencilResolveTexture : fb.depthStencilTexture) =
                depthStencilTexture(resources, id);
            continue;
        }
        bool known = false;
        gfx::Texture *texture = colorTexture(resources, id, known);
        if (known) fb.colorTextures.push_back(texture);
    }
    fb.renderPass = nullptr;
    return info;
}

void FrameGraphDispatcher::getClearValues(uint32_t passID, RenderingInfo &info) const {
    const auto &passInfo = accessGraph.passInfos[vertexOf(passID)];
    const RasterPass &pass = get(RasterPassTag{}, passID, renderGraph);
    info.clearColors.clear();
    info.clearDepth = 0;
    info.clearStencil = 0;
    for (const auto &name : passInfo.attachmentOrder) {
        const AttachmentInfo &attachment = checkedAt(passInfo.attachments, name, ORDERED_KEY_NOT_FOUND);
        const gfx::Color clear = attachment.isResolve ? gfx::Color{}
                                                      : checkedAt(pass.rasterViews, name, ORDERED_KEY_NOT_FOUND).clearColor;
        if (attachment.attachmentSlot != NULL_VERTEX) {
            info.clearColors.push_back(clear);
        } else if (!attachment.isResolve) {
            info.clearDepth = clear.x;
            info.clearStencil = stencilOf(clear.y);
        }
    }
}

void FrameGraphDispatcher::buildDescriptorIndex(const ComputeViewMap &computeViews, DescriptorIndex &out) const {
    out.reserve(out.size() + computeViews.size() * 2);
    for (const auto &[name, views] : computeViews) {
        const uint32_t resource = checkedAt(accessGraph.nameToResource, name);
        const bool moved = accessGraph.moveSources.find(name) != accessGraph.moveSources.end();
        for (const ComputeView &view : views) {
            const uint32_t descriptor = checkedAt(layoutGraph.descriptorIndex, view.name, FLAT_KEY_NOT_FOUND).value;
            uint32_t target = resource;
            if (!moved) {
                const PmrString plane = getSubresNameByPlane(name, view.plane, resourceGraph, scratch);
                target = findVertex(plane, resourceGraph);
            }
            out.emplace(descriptor, target);
        }
    }
}

void FrameGraphDispatcher::buildDescriptorIndex(const ComputeViewMap &computeViews, const RasterViewMap &rasterViews,
                                                DescriptorIndex &out) const {
    buildDescriptorIndex(computeViews, out);
    if (rasterViews.empty()) return;
    PmrMap<std::string_view, InputSlot> slots(Allocator{scratch});
    auto collect = [&](std::string_view slot, std::string_view resource, std::string_view plane) {
        if (slot.empty() || slot == "_") return;
        slots.emplace(slot, InputSlot{resource, plane});
    };
    for (const auto &[name, view] : rasterViews) {
        if (view.accessType == AccessType::WRITE) continue;
        collect(view.slotName, name, view.attachmentType == AttachmentType::DEPTH_STENCIL ? "depth" : "");
        collect(view.stencilSlotName, name, "stencil");
    }
    uint32_t slotID = FIRST_INPUT_SLOT;
    for (const auto &[slot, input] : slots) {
        uint32_t resource = checkedAt(accessGraph.nameToResource, input.resource);
        if (!input.plane.empty()) resource = locateSubres(resource, resourceGraph, input.plane);
        out.emplace(slotID++, resource);
    }
}

} // namespace ox::render
