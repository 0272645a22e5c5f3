#include "renderer/pipeline/render-graph/execution/NativeResources.h"

#include <algorithm>

#include "base/Log.h"
#include "gfx/base/GFXSwapchain.h"
#include "renderer/pipeline/render-graph/records/LayoutGraphUtils.h"
#include "renderer/pipeline/render-graph/execution/NativeRenderContext.h"
#include "scene/RenderWindow.h"

namespace ox::render {

namespace {

constexpr auto RENDER_TARGET_FLAGS = static_cast<ResourceFlags>(0x358);
constexpr auto DEPTH_STENCIL_FLAGS = static_cast<ResourceFlags>(0x368);
constexpr auto STORAGE_BUFFER_FLAGS = static_cast<ResourceFlags>(0x304);
constexpr auto STORAGE_TEXTURE_FLAGS = static_cast<ResourceFlags>(0x30C);
constexpr auto SHADING_RATE_FLAGS = static_cast<ResourceFlags>(0x38C);
constexpr auto DEPTH_STENCIL_TEXTURE_FLAGS = static_cast<gfx::TextureFlagBit>(0x40);
constexpr auto MEMORYLESS_TEXTURE_FLAGS = static_cast<gfx::TextureFlagBit>(0x10);

const gfx::SamplerInfo LINEAR_SAMPLER{};
const gfx::SamplerInfo POINT_SAMPLER{gfx::Filter::POINT, gfx::Filter::POINT};

// Script may pass any 32-bit count; the description keeps 16 bits.
uint16_t narrow16(uint32_t v) { return static_cast<uint16_t>(std::min<uint32_t>(v, 0xFFFF)); }

ResourceDesc texture2D(uint32_t width, uint32_t height, gfx::Format format, ResourceFlags flags) {
    ResourceDesc desc;
    desc.dimension = ResourceDimension::TEXTURE2D;
    desc.width = width;
    desc.height = height;
    desc.depthOrArraySize = 1;
    desc.mipLevels = 1;
    desc.format = format;
    desc.flags = flags;
    return desc;
}

ResourceDesc bufferDesc(uint32_t size, uint32_t rest, gfx::Format format, ResourceFlags flags) {
    ResourceDesc desc;
    desc.width = size;
    desc.height = rest;
    desc.depthOrArraySize = narrow16(rest);
    desc.mipLevels = narrow16(rest);
    desc.format = format;
    desc.flags = flags;
    return desc;
}

gfx::Format keep(gfx::Format given, gfx::Format stored) { return given == gfx::Format::UNKNOWN ? stored : given; }

// An existing name's vertex, or none.
uint32_t existing(const ResourceSite &site, std::string_view name) { return findVertex(name, *site.graph); }

template <class Tag>
bool holdsKind(const ResourceGraph &g, uint32_t v) {
    return boost::variant2::holds_alternative<Tag>(g.vertices[v].handle);
}

template <class Tag, class Payload>
uint32_t add(const ResourceSite &site, std::string_view name, const ResourceDesc &desc, ResourceResidency residency,
             const gfx::SamplerInfo &sampler, const Payload &payload, uint32_t parentID = NULL_VERTEX) {
    return addVertex(Tag{}, name, desc, ResourceTraits{residency}, sampler, payload, *site.graph, parentID);
}

// Width, height and format into the vertex and its plane views; then cached passes over the old
// texture go.
void resizeManagedTexture(ResourceGraph &g, uint32_t v, uint32_t width, uint32_t height, gfx::Format format) {
    ResourceDesc &desc = g.descs[v];
    if (desc.width == width && desc.height == height && desc.format == format) return;
    for (uint32_t child : g.vertices[v].outEdges) {
        g.descs[child].width = width;
        g.descs[child].height = height;
        g.descs[child].format = format;
    }
    desc.width = width;
    desc.height = height;
    desc.format = format;
    g.changed();
    g.invalidatePersistentRenderPassAndFramebuffer(get(ManagedTextureTag{}, v, g).texture.get());
}

void updateDepthStencilVertex(const ResourceSite &site, uint32_t v, uint32_t width, uint32_t height,
                              gfx::Format format, gfx::Swapchain *swapchain) {
    ResourceGraph &g = *site.graph;
    if (format == gfx::Format::UNKNOWN) {
        gfx::Texture *swapchainDS = swapchain ? RenderSwapchain::getDepthStencilTexture(swapchain) : nullptr;
        format = site.usesSwapchainDepthStencil && swapchainDS ? swapchainDS->getFormat() : g.descs[v].format;
    }
    if (holdsKind<ManagedTextureTag>(g, v)) {
        resizeManagedTexture(g, v, width, height, format);
        return;
    }
    if (!holdsKind<SwapchainTag>(g, v)) return;
    RenderSwapchain &payload = get(SwapchainTag{}, v, g);
    ResourceDesc &desc = g.descs[v];
    const uint32_t generation = swapchain ? swapchain->getGeneration() : payload.generation;
    if (!swapchain) swapchain = payload.swapchain;
    if (desc.width == width && desc.height == height && desc.format == format && payload.swapchain == swapchain &&
        payload.generation == generation) {
        return;
    }
    desc.width = width;
    desc.height = height;
    desc.format = format;
    payload.swapchain = swapchain;
    payload.generation = generation;
    g.changed();
    g.invalidatePersistentRenderPassAndFramebuffer(RenderSwapchain::getDepthStencilTexture(swapchain));
}

struct WindowDepthStencil {
    gfx::Format format{gfx::Format::DEPTH_STENCIL};
    ResourceResidency residency{ResourceResidency::MANAGED};
    gfx::Swapchain *swapchain{nullptr};
};

WindowDepthStencil depthStencilOf(const ResourceSite &site, scene::RenderWindow &window) {
    gfx::Swapchain *swapchain = window.getSwapchain();
    gfx::Texture *texture = swapchain ? RenderSwapchain::getDepthStencilTexture(swapchain) : nullptr;
    if (!site.usesSwapchainDepthStencil || !texture) return {};
    return {texture->getFormat(), ResourceResidency::BACKBUFFER, swapchain};
}

} // namespace

bool containsResource(const ResourceSite &site, std::string_view name) { return contains(name, *site.graph); }

// ---- render windows ----

uint32_t addRenderWindow(const ResourceSite &site, std::string_view name, gfx::Format /*format*/, uint32_t width,
                         uint32_t height, scene::RenderWindow *window, std::string_view depthStencilName) {
    OX_FAIL_IF(!window, NULL_VERTEX,
               "addRenderWindow %.*s: no window given", static_cast<int>(name.size()), name.data());
    if (const uint32_t v = existing(site, name); v != NULL_VERTEX) {
        updateRenderWindow(site, name, window, depthStencilName);
        return v;
    }
    // The colour format is the window's own, whatever was asked for.
    gfx::Texture *color = RenderSwapchain::getColorTexture(window);
    OX_FAIL_IF(!color, NULL_VERTEX,
               "addRenderWindow %.*s: the window has no colour texture", static_cast<int>(name.size()), name.data());
    if (!depthStencilName.empty()) {
        const WindowDepthStencil ds = depthStencilOf(site, *window);
        addDepthStencilOf(site, depthStencilName, ds.format, width, height, ds.residency, ds.swapchain);
    }
    ResourceDesc desc = texture2D(width, height, color->getFormat(), RENDER_TARGET_FLAGS);
    RenderSwapchain payload;
    ResourceResidency residency = ResourceResidency::BACKBUFFER;
    if (gfx::Swapchain *swapchain = window->getSwapchain()) {
        payload.swapchain = swapchain;
        payload.texture = RenderSwapchain::getColorTexture(swapchain);
    } else {
        payload.renderWindow = window;
        payload.texture = color;
        desc.sampleCount = color->getInfo().samples;
        residency = ResourceResidency::EXTERNAL;
    }
    return add<SwapchainTag>(site, name, desc, residency, LINEAR_SAMPLER, payload);
}

void updateRenderWindow(const ResourceSite &site, std::string_view name, scene::RenderWindow *window,
                        std::string_view depthStencilName) {
    ResourceGraph &g = *site.graph;
    const uint32_t v = existing(site, name);
    if (v == NULL_VERTEX) return;
    OX_FAIL_IF(!window, , "updateRenderWindow %.*s: no window given", static_cast<int>(name.size()), name.data());
    uint32_t width = 0;
    uint32_t height = 0;
    if (holdsKind<FramebufferTag>(g, v)) {
        IntrusivePtr<gfx::Framebuffer> &framebuffer = get(FramebufferTag{}, v, g);
        if (framebuffer.get() != window->getFramebuffer()) g.changed();
        framebuffer = window->getFramebuffer();
        width = window->getWidth();
        height = window->getHeight();
    } else if (holdsKind<SwapchainTag>(g, v)) {
        RenderSwapchain &payload = get(SwapchainTag{}, v, g);
        gfx::Swapchain *swapchain = window->getSwapchain();
        gfx::Texture *color =
            swapchain ? RenderSwapchain::getColorTexture(swapchain) : RenderSwapchain::getColorTexture(window);
        // Script names its windows every frame: cached passes over the window stay while it keeps
        // its texture at the size they were made for.
        const bool same = color && payload.texture.get() == color && payload.swapchain == swapchain &&
                          (!swapchain || payload.generation == swapchain->getGeneration()) &&
                          g.descs[v].width == color->getWidth() && g.descs[v].height == color->getHeight();
        if (!same) g.invalidatePersistentRenderPassAndFramebuffer(g.getTexture(v));
        if (!same || payload.lost || payload.renderWindow.get() != (swapchain ? nullptr : window)) g.changed();
        payload.swapchain = swapchain;
        payload.renderWindow = swapchain ? nullptr : window;
        payload.generation = swapchain ? swapchain->getGeneration() : 0xFFFFFFFF;
        // Barriers and copies read the texture: it must be the window's current one.
        payload.texture = color;
        payload.lost = false;
        OX_FAIL_IF(!color, ,
                   "updateRenderWindow %.*s: the window has no colour texture", static_cast<int>(name.size()),
                   name.data());
        width = color->getWidth();
        height = color->getHeight();
    } else {
        // Only windows and framebuffers follow a window; anything else keeps its size.
        OX_LOGE("updateRenderWindow %.*s: the resource is not a window", static_cast<int>(name.size()), name.data());
        return;
    }
    ResourceDesc desc = g.descs[v];
    desc.width = width;
    desc.height = height;
    g.setDesc(v, desc);
    if (!depthStencilName.empty()) {
        const WindowDepthStencil ds = depthStencilOf(site, *window);
        addDepthStencilOf(site, depthStencilName, ds.format, width, height, ds.residency, ds.swapchain);
    }
}

// ---- render targets and depth-stencils ----

uint32_t addRenderTarget(const ResourceSite &site, std::string_view name, gfx::Format format, uint32_t width,
                         uint32_t height, ResourceResidency residency) {
    if (const uint32_t v = existing(site, name); v != NULL_VERTEX) {
        updateRenderTarget(site, name, width, height, format);
        return v;
    }
    return add<ManagedTextureTag>(site, name, texture2D(width, height, format, RENDER_TARGET_FLAGS), residency,
                                  LINEAR_SAMPLER, ManagedTexture{});
}

uint32_t addDepthStencil(const ResourceSite &site, std::string_view name, gfx::Format format, uint32_t width,
                         uint32_t height, ResourceResidency residency) {
    return addDepthStencilOf(site, name, format, width, height, residency, nullptr);
}

uint32_t addDepthStencilOf(const ResourceSite &site, std::string_view name, gfx::Format format, uint32_t width,
                           uint32_t height, ResourceResidency residency, gfx::Swapchain *swapchain) {
    ResourceGraph &g = *site.graph;
    if (const uint32_t v = existing(site, name); v != NULL_VERTEX) {
        updateDepthStencilVertex(site, v, width, height, format, swapchain);
        return v;
    }
    ResourceDesc desc = texture2D(width, height, format, DEPTH_STENCIL_FLAGS);
    desc.textureFlags = DEPTH_STENCIL_TEXTURE_FLAGS;
    uint32_t v = NULL_VERTEX;
    if (swapchain) {
        RenderSwapchain payload;
        payload.swapchain = swapchain;
        payload.isDepthStencil = true;
        payload.texture = RenderSwapchain::getDepthStencilTexture(swapchain);
        v = add<SwapchainTag>(site, name, desc, residency, POINT_SAMPLER, payload);
    } else {
        v = add<ManagedTextureTag>(site, name, desc, residency, POINT_SAMPLER, ManagedTexture{});
    }
    const Allocator alloc = g.names.get_allocator();
    for (const auto &[suffix, plane] : {std::pair{"/depth", 0}, std::pair{"/stencil", 1}}) {
        PmrString viewName = makeString(name, alloc);
        viewName.append(suffix);
        SubresourceView planeView;
        planeView.format = gfx::Format::DEPTH_STENCIL;
        planeView.numMipLevels = 1;
        planeView.numArraySlices = 1;
        planeView.firstPlane = static_cast<uint16_t>(plane);
        planeView.numPlanes = 1;
        add<SubresourceViewTag>(site, view(viewName), desc, residency, POINT_SAMPLER, planeView, v);
    }
    return v;
}

void updateRenderTarget(const ResourceSite &site, std::string_view name, uint32_t width, uint32_t height,
                        gfx::Format format) {
    ResourceGraph &g = *site.graph;
    const uint32_t v = existing(site, name);
    if (v == NULL_VERTEX || !holdsKind<ManagedTextureTag>(g, v)) return;
    resizeManagedTexture(g, v, width, height, keep(format, g.descs[v].format));
}

void updateDepthStencil(const ResourceSite &site, std::string_view name, uint32_t width, uint32_t height,
                        gfx::Format format) {
    if (const uint32_t v = existing(site, name); v != NULL_VERTEX) {
        updateDepthStencilVertex(site, v, width, height, format, nullptr);
    }
}

// ---- buffers and textures ----

uint32_t addBuffer(const ResourceSite &site, std::string_view name, uint32_t size, ResourceFlags flags,
                   ResourceResidency residency) {
    if (const uint32_t v = existing(site, name); v != NULL_VERTEX) {
        updateBuffer(site, name, size);
        return v;
    }
    return add<ManagedBufferTag>(site, name, bufferDesc(size, 0, gfx::Format::UNKNOWN, flags), residency,
                                 LINEAR_SAMPLER, ManagedBuffer{});
}

void updateBuffer(const ResourceSite &site, std::string_view name, uint32_t size) {
    updateResource(site, name, gfx::Format::UNKNOWN, size, 0, 0, 0, 0, gfx::SampleCount::X1);
}

uint32_t addTexture(const ResourceSite &site, std::string_view name, gfx::TextureType type, gfx::Format format,
                    uint32_t width, uint32_t height, uint32_t depth, uint32_t arraySize, uint32_t mipLevels,
                    gfx::SampleCount sampleCount, ResourceFlags flags, ResourceResidency residency) {
    if (const uint32_t v = existing(site, name); v != NULL_VERTEX) {
        updateResource(site, name, format, width, height, depth, arraySize, mipLevels, sampleCount);
        return v;
    }
    ResourceDesc desc;
    desc.dimension = getResourceDimension(type);
    desc.width = width;
    desc.height = height;
    desc.depthOrArraySize = narrow16(desc.dimension == ResourceDimension::TEXTURE3D ? depth : arraySize);
    desc.mipLevels = narrow16(mipLevels);
    desc.format = format;
    desc.sampleCount = sampleCount;
    desc.textureFlags =
        residency == ResourceResidency::MEMORYLESS ? MEMORYLESS_TEXTURE_FLAGS : gfx::TextureFlagBit::NONE;
    desc.flags = flags;
    desc.viewType = type;
    return add<ManagedTextureTag>(site, name, desc, residency, LINEAR_SAMPLER, ManagedTexture{});
}

uint32_t addResource(const ResourceSite &site, std::string_view name, ResourceDimension dimension, gfx::Format format,
                     uint32_t width, uint32_t height, uint32_t depth, uint32_t arraySize, uint32_t mipLevels,
                     gfx::SampleCount sampleCount, ResourceFlags flags, ResourceResidency residency) {
    if (const uint32_t v = existing(site, name); v != NULL_VERTEX) {
        updateResource(site, name, format, width, height, depth, arraySize, mipLevels, sampleCount);
        return v;
    }
    if (dimension == ResourceDimension::BUFFER) return addBuffer(site, name, width, flags, residency);
    return addTexture(site, name, getTextureType(dimension, arraySize), format, width, height, depth, arraySize,
                      mipLevels, sampleCount, flags, residency);
}

void updateResource(const ResourceSite &site, std::string_view name, gfx::Format format, uint32_t width,
                    uint32_t height, uint32_t depth, uint32_t arraySize, uint32_t mipLevels,
                    gfx::SampleCount sampleCount) {
    ResourceGraph &g = *site.graph;
    const uint32_t v = existing(site, name);
    if (v == NULL_VERTEX) return;
    const ResourceDesc &desc = g.descs[v];
    if (holdsKind<ManagedBufferTag>(g, v)) {
        ResourceDesc next = desc;
        next.width = width;
        g.setDesc(v, next);
        return;
    }
    if (!holdsKind<ManagedTextureTag>(g, v)) return;
    ResourceDesc next = desc;
    next.width = width;
    next.height = height;
    next.depthOrArraySize = narrow16(desc.dimension == ResourceDimension::TEXTURE3D ? depth : arraySize);
    next.mipLevels = narrow16(mipLevels);
    next.format = keep(format, desc.format);
    next.sampleCount = sampleCount;
    if (next.width == desc.width && next.height == desc.height && next.depthOrArraySize == desc.depthOrArraySize &&
        next.mipLevels == desc.mipLevels && next.format == desc.format && next.sampleCount == desc.sampleCount) {
        return;
    }
    g.setDesc(v, next);
    g.invalidatePersistentRenderPassAndFramebuffer(get(ManagedTextureTag{}, v, g).texture.get());
}

// ---- external and custom objects ----

namespace {
ResourceDesc describe(const gfx::Texture &texture, ResourceFlags flags) {
    const gfx::TextureInfo &info = texture.getInfo();
    ResourceDesc desc;
    desc.dimension = getResourceDimension(info.type);
    desc.width = info.width;
    desc.height = info.height;
    desc.depthOrArraySize =
        narrow16(desc.dimension == ResourceDimension::TEXTURE3D ? info.depth : info.layerCount);
    desc.mipLevels = narrow16(info.levelCount);
    desc.format = texture.getFormat();
    desc.textureFlags = info.flags;
    desc.flags = flags;
    desc.viewType = info.type;
    return desc;
}
} // namespace

uint32_t addExternalTexture(const ResourceSite &site, std::string_view name, gfx::Texture *texture,
                            ResourceFlags flags) {
    OX_FAIL_IF(!texture, NULL_VERTEX,
               "addExternalTexture %.*s: no texture given", static_cast<int>(name.size()), name.data());
    if (const uint32_t v = existing(site, name); v != NULL_VERTEX) {
        updateExternalTexture(site, name, texture);
        return v;
    }
    return add<PersistentTextureTag>(site, name, describe(*texture, flags), ResourceResidency::EXTERNAL,
                                     LINEAR_SAMPLER, PersistentTexture{texture, 0});
}

void updateExternalTexture(const ResourceSite &site, std::string_view name, gfx::Texture *texture) {
    ResourceGraph &g = *site.graph;
    const uint32_t v = existing(site, name);
    if (v == NULL_VERTEX || !texture || !holdsKind<PersistentTextureTag>(g, v)) return;
    PersistentTexture &payload = get(PersistentTextureTag{}, v, g);
    if (payload.texture.get() == texture) return;
    // Passes and framebuffers cached over the old texture would keep drawing into it.
    g.invalidatePersistentRenderPassAndFramebuffer(payload.texture.get());
    payload.texture = texture;
    g.changed();
    g.setDesc(v, describe(*texture, g.descs[v].flags));
}

uint32_t addStorageBuffer(const ResourceSite &site, std::string_view name, gfx::Format format, uint32_t size,
                          ResourceResidency residency) {
    if (const uint32_t v = existing(site, name); v != NULL_VERTEX) {
        updateStorageBuffer(site, name, size, format);
        return v;
    }
    return add<ManagedBufferTag>(site, name, bufferDesc(size, 1, format, STORAGE_BUFFER_FLAGS), residency,
                                 LINEAR_SAMPLER, ManagedBuffer{});
}

uint32_t addStorageTexture(const ResourceSite &site, std::string_view name, gfx::Format format, uint32_t width,
                           uint32_t height, ResourceResidency residency) {
    if (const uint32_t v = existing(site, name); v != NULL_VERTEX) {
        updateStorageTexture(site, name, width, height, format);
        return v;
    }
    return add<ManagedTextureTag>(site, name, texture2D(width, height, format, STORAGE_TEXTURE_FLAGS), residency,
                                  POINT_SAMPLER, ManagedTexture{});
}

uint32_t addShadingRateTexture(const ResourceSite &site, std::string_view name, uint32_t width, uint32_t height,
                               ResourceResidency residency) {
    if (const uint32_t v = existing(site, name); v != NULL_VERTEX) {
        updateShadingRateTexture(site, name, width, height);
        return v;
    }
    return add<ManagedTextureTag>(site, name, texture2D(width, height, gfx::Format::R8UI, SHADING_RATE_FLAGS),
                                  residency, POINT_SAMPLER, ManagedTexture{});
}

void updateStorageBuffer(const ResourceSite &site, std::string_view name, uint32_t size, gfx::Format format) {
    ResourceGraph &g = *site.graph;
    const uint32_t v = existing(site, name);
    if (v == NULL_VERTEX || !holdsKind<ManagedBufferTag>(g, v)) return;
    ResourceDesc desc = g.descs[v];
    desc.width = size;
    desc.format = keep(format, desc.format);
    g.setDesc(v, desc);
}

void updateStorageTexture(const ResourceSite &site, std::string_view name, uint32_t width, uint32_t height,
                          gfx::Format format) {
    ResourceGraph &g = *site.graph;
    const uint32_t v = existing(site, name);
    if (v == NULL_VERTEX || !holdsKind<ManagedTextureTag>(g, v)) return;
    ResourceDesc desc = g.descs[v];
    desc.width = width;
    desc.height = height;
    desc.format = keep(format, desc.format);
    g.setDesc(v, desc);
}

void updateShadingRateTexture(const ResourceSite &site, std::string_view name, uint32_t width, uint32_t height) {
    ResourceGraph &g = *site.graph;
    const uint32_t v = existing(site, name);
    if (v == NULL_VERTEX || !holdsKind<ManagedTextureTag>(g, v)) return;
    ResourceDesc desc = g.descs[v];
    desc.width = width;
    desc.height = height;
    g.setDesc(v, desc);
}

namespace {
bool hasContext(const ResourceSite &site, std::string_view operation, std::string_view name) {
    OX_FAIL_IF(!site.customContext, false,
               "%.*s %.*s: no custom context is set", static_cast<int>(operation.size()), operation.data(),
               static_cast<int>(name.size()), name.data());
    return true;
}
template <class Object>
bool made(const Object &object, std::string_view operation, std::string_view name) {
    OX_FAIL_IF(!object, false,
               "%.*s %.*s: the custom context made nothing", static_cast<int>(operation.size()), operation.data(),
               static_cast<int>(name.size()), name.data());
    return true;
}
} // namespace

uint32_t addCustomBuffer(const ResourceSite &site, std::string_view name, const gfx::BufferInfo &info,
                         std::string_view type) {
    if (!hasContext(site, "addCustomBuffer", name)) return NULL_VERTEX;
    if (const uint32_t v = existing(site, name); v != NULL_VERTEX) {
        updateResource(site, name, gfx::Format::UNKNOWN, info.size, 0, 0, 0, 0, gfx::SampleCount::X1);
        return v;
    }
    IntrusivePtr<gfx::Buffer> buffer = site.customContext->createCustomBuffer(type, info);
    if (!made(buffer, "addCustomBuffer", name)) return NULL_VERTEX;
    return add<PersistentBufferTag>(site, name, bufferDesc(info.size, 1, gfx::Format::UNKNOWN, ResourceFlags::NONE),
                                    ResourceResidency::EXTERNAL, LINEAR_SAMPLER, PersistentBuffer{buffer, 0});
}

uint32_t addCustomTexture(const ResourceSite &site, std::string_view name, const gfx::TextureInfo &info,
                          std::string_view type) {
    if (!hasContext(site, "addCustomTexture", name)) return NULL_VERTEX;
    if (const uint32_t v = existing(site, name); v != NULL_VERTEX) {
        updateResource(site, name, info.format, info.width, info.height, info.depth, info.layerCount, info.levelCount,
                       info.samples);
        return v;
    }
    IntrusivePtr<gfx::Texture> texture = site.customContext->createCustomTexture(type, info);
    if (!made(texture, "addCustomTexture", name)) return NULL_VERTEX;
    ResourceDesc desc = texture2D(info.width, info.height, info.format, ResourceFlags::NONE);
    desc.depthOrArraySize = narrow16(info.layerCount);
    desc.mipLevels = narrow16(info.levelCount);
    desc.textureFlags = info.flags;
    return add<PersistentTextureTag>(site, name, desc, ResourceResidency::EXTERNAL, LINEAR_SAMPLER,
                                     PersistentTexture{texture, 0});
}

} // namespace ox::render
