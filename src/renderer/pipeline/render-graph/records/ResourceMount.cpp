// Gfx objects behind the resource graph's names: created when a frame first uses them, released
// at the end of the first frame that does not, and the render-pass cache kept free of them.

#include <algorithm>

#include "base/Log.h"
#include "gfx/base/GFXDevice.h"
#include "gfx/base/GFXSwapchain.h"
#include "renderer/pipeline/render-graph/records/ResourceGraph.h"
#include "scene/RenderWindow.h"

namespace ox::render {

namespace {

uint32_t bits(auto value) { return static_cast<uint32_t>(value); }

template <class Tag>
bool holds(const ResourceGraph &g, uint32_t id) {
    return boost::variant2::holds_alternative<Tag>(g.vertices[id].handle);
}

uint32_t firstParent(const ResourceGraph &g, uint32_t id) {
    const auto &in = g.vertices[id].inEdges;
    return in.empty() ? NULL_VERTEX : in.front();
}

gfx::BufferInfo managedBufferInfo(const ResourceDesc &desc) {
    const uint32_t f = bits(desc.flags);
    uint32_t usage = 0x3U;
    if ((f & 0x1U) != 0) usage |= 0x10U;
    if ((f & 0x4U) != 0) usage |= 0x20U;
    if ((f & 0x2U) != 0) usage |= 0x40U;
    return {static_cast<gfx::BufferUsageBit>(usage), gfx::MemoryUsageBit::DEVICE, desc.width, 1,
            gfx::BufferFlagBit::NONE};
}

gfx::TextureInfo managedTextureInfo(const ResourceDesc &desc) {
    const uint32_t f = bits(desc.flags);
    uint32_t usage = f & 0xF0U;
    if ((f & 0x4U) != 0) usage |= 0x8U;
    if ((f & 0x8U) != 0) usage |= 0x4U;
    if ((f & 0x100U) != 0) usage |= 0x1U;
    if ((f & 0x200U) != 0) usage |= 0x2U;
    const bool volume = desc.viewType == gfx::TextureType::TEX3D;
    gfx::TextureInfo info;
    info.type = desc.viewType;
    info.usage = static_cast<gfx::TextureUsageBit>(usage);
    info.format = desc.format;
    info.width = desc.width;
    info.height = desc.height;
    info.flags = desc.textureFlags;
    info.layerCount = volume ? 1U : desc.depthOrArraySize;
    info.levelCount = desc.mipLevels;
    info.samples = desc.sampleCount;
    info.depth = volume ? desc.depthOrArraySize : 1U;
    return info;
}

// The view's own ranges plus those of every subresource view above it, and the first ancestor
// that is no view; a format view on the way is a malformed graph (NULL_VERTEX root).
struct ResolvedView {
    uint32_t root{NULL_VERTEX};
    uint32_t mip{0};
    uint32_t slice{0};
    uint32_t plane{0};
};

ResolvedView resolveView(const ResourceGraph &g, uint32_t id) {
    const auto &own = get(SubresourceViewTag{}, id, g);
    ResolvedView out{NULL_VERTEX, own.indexOrFirstMipLevel, own.firstArraySlice, own.firstPlane};
    auto v = firstParent(g, id);
    for (uint32_t steps = 0; v != NULL_VERTEX && steps < g.numVertices(); ++steps) {
        if (holds<FormatViewTag>(g, v)) break;
        if (!holds<SubresourceViewTag>(g, v)) {
            out.root = v;
            return out;
        }
        const auto &up = get(SubresourceViewTag{}, v, g);
        out.mip += up.indexOrFirstMipLevel;
        out.slice += up.firstArraySlice;
        out.plane += up.firstPlane;
        v = firstParent(g, v);
    }
    OX_LOGE("Resource graph: subresource view %s has no texture above it", g.names[id].c_str());
    return out;
}

// The texture a view of the root looks into.
gfx::Texture *viewedTexture(const ResourceGraph &g, uint32_t root) {
    // Persistent textures are viewed like managed ones: a view needs a texture to look into.
    if (holds<PersistentTextureTag>(g, root)) return get(PersistentTextureTag{}, root, g).texture.get();
    return g.getTexture(root);
}

bool viewMatches(const gfx::Texture *view, const ResourceDesc &desc) {
    return view != nullptr && view->getWidth() == desc.width && view->getHeight() == desc.height &&
           view->getFormat() == desc.format;
}

void createView(gfx::Device *device, ResourceGraph &g, uint32_t id, const ResolvedView &chain) {
    auto &view = get(SubresourceViewTag{}, id, g);
    auto *texture = viewedTexture(g, chain.root);
    OX_FAIL_IF(texture == nullptr, , "Resource graph: %s views a resource without a texture", g.names[id].c_str());
    gfx::TextureViewInfo info;
    info.texture = texture;
    info.type = g.descs[chain.root].viewType;
    info.format = view.format;
    info.baseLevel = chain.mip;
    info.levelCount = view.numMipLevels;
    info.baseLayer = chain.slice;
    info.layerCount = view.numArraySlices;
    info.basePlane = chain.plane;
    info.planeCount = view.numPlanes;
    IntrusivePtr<gfx::Texture> made = device->createTexture();
    if (made) made->initialize(info);
    view.textureView = std::move(made);
    g.changed();
}

// Views of a recreated texture, nested ones included, would keep looking into the old one.
void rebuildViewsBelow(gfx::Device *device, ResourceGraph &g, uint32_t root) {
    PmrVector<uint32_t> pending(g.vertices[root].outEdges, g.vertices.get_allocator());
    for (uint32_t steps = 0; !pending.empty() && steps < g.numVertices(); ++steps) {
        const auto v = pending.back();
        pending.pop_back();
        if (!holds<SubresourceViewTag>(g, v)) continue;
        createView(device, g, v, resolveView(g, v));
        pending.insert(pending.end(), g.vertices[v].outEdges.begin(), g.vertices[v].outEdges.end());
    }
}

void mountBuffer(gfx::Device *device, ResourceGraph &g, uint32_t id) {
    auto &record = get(ManagedBufferTag{}, id, g);
    // A buffer is never remade for a changed description: uploads clamp to its size instead.
    if (!record.buffer) {
        record.buffer = device->createBuffer(managedBufferInfo(g.descs[id]));
        g.changed();
    }
    record.fenceValue = g.nextFenceValue;
}

void mountTexture(gfx::Device *device, ResourceGraph &g, uint32_t id) {
    auto &record = get(ManagedTextureTag{}, id, g);
    const ResourceDesc &desc = g.descs[id];
    if (!record.texture || record.texture.get() != record.matchedTexture || !(record.matchedDesc == desc)) {
        if (!record.checkResource(desc)) {
            record.texture = device->createTexture(managedTextureInfo(desc));
            g.changed();
            rebuildViewsBelow(device, g, id);
        }
        const bool matches = record.checkResource(desc);
        record.matchedTexture = matches ? record.texture.get() : nullptr;
        record.matchedDesc = desc;
    }
    record.fenceValue = g.nextFenceValue;
}

} // namespace

void ResourceGraph::mount(gfx::Device *device, uint32_t id) {
    if (holds<ManagedBufferTag>(*this, id)) {
        mountBuffer(device, *this, id);
    } else if (holds<ManagedTextureTag>(*this, id)) {
        mountTexture(device, *this, id);
    } else if (holds<FormatViewTag>(*this, id)) {
        // A format view stands for the first resource above it that is not a view.
        auto v = firstParent(*this, id);
        for (uint32_t steps = 0; v != NULL_VERTEX && isTextureView(v) && steps < numVertices(); ++steps) {
            v = firstParent(*this, v);
        }
        if (v != NULL_VERTEX && !isTextureView(v)) mount(device, v);
    } else if (holds<SubresourceViewTag>(*this, id)) {
        const auto chain = resolveView(*this, id);
        if (chain.root == NULL_VERTEX) return;
        mount(device, chain.root);
        if (!viewMatches(get(SubresourceViewTag{}, id, *this).textureView.get(), descs[id])) {
            createView(device, *this, id, chain);
        }
    }
}

void ResourceGraph::unmount(uint64_t completedFenceValue) {
    // Most frames release nothing: the records alone say so, without walking the vertices.
    const auto expired = [&](const auto &record, const auto &object) {
        return object && record.fenceValue <= completedFenceValue;
    };
    const bool anyBuffer = std::any_of(managedBuffers.begin(), managedBuffers.end(),
                                       [&](const ManagedBuffer &r) { return expired(r, r.buffer); });
    const bool anyTexture = std::any_of(managedTextures.begin(), managedTextures.end(),
                                        [&](const ManagedTexture &r) { return expired(r, r.texture); });
    if (!anyBuffer && !anyTexture) return;
    changed();
    for (uint32_t id = 0; id < numVertices(); ++id) {
        if (holds<ManagedBufferTag>(*this, id)) {
            auto &record = get(ManagedBufferTag{}, id, *this);
            if (record.buffer && record.fenceValue <= completedFenceValue) record.buffer = nullptr;
        } else if (holds<ManagedTextureTag>(*this, id)) {
            auto &record = get(ManagedTextureTag{}, id, *this);
            if (!record.texture || record.fenceValue > completedFenceValue) continue;
            invalidatePersistentRenderPassAndFramebuffer(record.texture.get());
            record.texture = nullptr;
            if (carriesState(traits[id].residency)) states[id].states = gfx::AccessFlagBit::NONE;
        }
    }
}

void ResourceGraph::validateSwapchains() {
    bool recreated = false;
    for (auto &record : swapchains) {
        if (record.swapchain == nullptr || record.swapchain->getGeneration() == record.generation) continue;
        record.generation = record.swapchain->getGeneration();
        recreated = true;
    }
    if (recreated) {
        renderPasses.clear();
        ++renderPassDrops;
        changed();
    }
}

void ResourceGraph::validateWindows(std::vector<uint32_t> &lost) {
    // Only off-screen windows are followed; most graphs have none, and their payloads say so
    // without a walk over every vertex.
    if (std::none_of(swapchains.begin(), swapchains.end(),
                     [](const RenderSwapchain &r) { return r.swapchain == nullptr && r.renderWindow; })) {
        return;
    }
    for (uint32_t v = 0; v != numVertices(); ++v) {
        if (!holds<SwapchainTag>(*this, v)) continue;
        RenderSwapchain &record = get(SwapchainTag{}, v, *this);
        if (record.swapchain != nullptr || !record.renderWindow) continue;
        gfx::Texture *color = RenderSwapchain::getColorTexture(record.renderWindow.get());
        if (color == nullptr) {
            if (!record.lost) {
                OX_LOGW("render graph: window '%s' has no colour texture (destroyed?); the passes using it are skipped", names[v].c_str());
                invalidatePersistentRenderPassAndFramebuffer(record.texture.get());
                changed();
            }
            record.lost = true;
            lost.push_back(v);
            continue;
        }
        if (record.lost) changed();
        record.lost = false;
        if (color == record.texture.get()) continue;
        invalidatePersistentRenderPassAndFramebuffer(record.texture.get());
        record.texture = color;
        changed();
    }
}

void ResourceGraph::invalidatePersistentRenderPassAndFramebuffer(const gfx::Texture *texture) {
    if (texture == nullptr) return;
    for (auto it = renderPasses.begin(); it != renderPasses.end();) {
        const auto *framebuffer = it->second.framebuffer.get();
        bool uses = false;
        if (framebuffer != nullptr) {
            for (const auto *color : framebuffer->getColorTextures()) uses = uses || color == texture;
            uses = uses || framebuffer->getDepthStencilTexture() == texture;
        }
        if (uses) ++renderPassDrops;
        it = uses ? renderPasses.erase(it) : std::next(it);
    }
}

bool ResourceGraph::isTexture(uint32_t id) const { return !holds<ManagedBufferTag>(*this, id); }

bool ResourceGraph::isTextureView(uint32_t id) const {
    return holds<FormatViewTag>(*this, id) || holds<SubresourceViewTag>(*this, id);
}

gfx::Buffer *ResourceGraph::getBuffer(uint32_t id) const {
    return holds<ManagedBufferTag>(*this, id) ? get(ManagedBufferTag{}, id, *this).buffer.get() : nullptr;
}

gfx::Texture *ResourceGraph::getTexture(uint32_t id) const {
    if (holds<ManagedTextureTag>(*this, id)) return get(ManagedTextureTag{}, id, *this).texture.get();
    if (holds<FramebufferTag>(*this, id)) {
        const auto &framebuffer = get(FramebufferTag{}, id, *this);
        if (!framebuffer || framebuffer->getColorTextures().empty()) return nullptr;
        return framebuffer->getColorTextures().front();
    }
    if (holds<SwapchainTag>(*this, id)) return get(SwapchainTag{}, id, *this).texture.get();
    if (holds<SubresourceViewTag>(*this, id)) return get(SubresourceViewTag{}, id, *this).textureView.get();
    return nullptr;
}

gfx::Texture *RenderSwapchain::getColorTexture(const gfx::Swapchain *swapchain) {
    return swapchain != nullptr ? swapchain->getColorTexture() : nullptr;
}

gfx::Texture *RenderSwapchain::getColorTexture(const services::RenderWindow *renderWindow) {
    const auto *framebuffer = renderWindow != nullptr ? renderWindow->getFramebuffer() : nullptr;
    if (framebuffer == nullptr || framebuffer->getColorTextures().empty()) return nullptr;
    return framebuffer->getColorTextures().front();
}

gfx::Texture *RenderSwapchain::getDepthStencilTexture(const gfx::Swapchain *swapchain) {
    return swapchain != nullptr ? swapchain->getDepthStencilTexture() : nullptr;
}

} // namespace ox::render
