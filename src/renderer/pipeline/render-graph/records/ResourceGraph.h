#pragma once

// The registry of every named resource the render graph can use. It lives as long as the
// pipeline and only grows: a name declared again updates its vertex, and nothing is removed, so
// a resource's vertex ID stays valid for the pipeline's life.

#include <string_view>
#include <vector>

#include "core/RenderServices.h"
#include "gfx/base/GFXBuffer.h"
#include "gfx/base/GFXFramebuffer.h"
#include "gfx/base/GFXRenderPass.h"
#include "gfx/base/GFXTexture.h"
#include "renderer/pipeline/render-graph/records/GraphHandle.h"
#include "renderer/pipeline/render-graph/records/RenderGraphTypes.h"

namespace ox::gfx {
class Device;
class Swapchain;
}
namespace ox::scene {
class RenderWindow;
}

namespace ox::render {

struct ResourceDesc {
    ResourceDimension dimension{ResourceDimension::BUFFER};
    uint32_t alignment{0};
    uint32_t width{0};
    uint32_t height{0};
    uint16_t depthOrArraySize{0};
    uint16_t mipLevels{0};
    gfx::Format format{gfx::Format::UNKNOWN};
    gfx::SampleCount sampleCount{gfx::SampleCount::X1};
    gfx::TextureFlagBit textureFlags{gfx::TextureFlagBit::NONE};
    ResourceFlags flags{ResourceFlags::NONE};
    gfx::TextureType viewType{gfx::TextureType::TEX2D};
    bool operator==(const ResourceDesc &) const = default;
};

struct ResourceTraits {
    ResourceResidency residency{ResourceResidency::MANAGED};
    bool operator==(const ResourceTraits &) const = default;
};

// The residencies whose access state the graph keeps from one frame to the next.
inline bool carriesState(ResourceResidency residency) {
    return residency == ResourceResidency::PERSISTENT || residency == ResourceResidency::EXTERNAL ||
           residency == ResourceResidency::BACKBUFFER;
}

struct ResourceStates {
    gfx::AccessFlagBit states{gfx::AccessFlagBit::NONE};
    bool operator==(const ResourceStates &) const = default;
};

// Kinds 1 and 8 have no adder; their records stay empty so the other kinds keep their numbers.
struct ManagedResource {};
struct FormatView {};

struct ManagedBuffer {
    IntrusivePtr<gfx::Buffer> buffer;
    uint64_t fenceValue{0};
};

struct ManagedTexture {
    // True when the texture exists and still matches the description's size and format.
    bool checkResource(const ResourceDesc &desc) const;

    IntrusivePtr<gfx::Texture> texture;
    uint64_t fenceValue{0};
    // The texture last found to match the description, and that description: while both stay,
    // mounting need not look at the texture.
    const gfx::Texture *matchedTexture{nullptr};
    ResourceDesc matchedDesc;
};

struct PersistentBuffer {
    IntrusivePtr<gfx::Buffer> buffer;
    uint64_t fenceValue{0};
};

struct PersistentTexture {
    IntrusivePtr<gfx::Texture> texture;
    uint64_t fenceValue{0};
};

struct RenderSwapchain {
    static gfx::Texture *getColorTexture(const gfx::Swapchain *swapchain);
    // The first colour texture of the window's framebuffer.
    static gfx::Texture *getColorTexture(const services::RenderWindow *renderWindow);
    static gfx::Texture *getDepthStencilTexture(const gfx::Swapchain *swapchain);

    gfx::Swapchain *swapchain{nullptr};
    // An off-screen window and its colour texture are held: script may destroy the window, or let
    // it be collected, between naming it and the frame that draws into it.
    IntrusivePtr<services::RenderWindow> renderWindow;
    uint32_t currentID{0};
    uint32_t numBackBuffers{0};
    uint32_t generation{0xFFFFFFFF};
    bool isDepthStencil{false};
    // Set once the window lost its colour texture (destroyed); passes using it are skipped.
    bool lost{false};
    IntrusivePtr<gfx::Texture> texture;
};

struct SubresourceView {
    IntrusivePtr<gfx::Texture> textureView;
    gfx::Format format{gfx::Format::UNKNOWN};
    uint16_t indexOrFirstMipLevel{0};
    uint16_t numMipLevels{0};
    uint16_t firstArraySlice{0};
    uint16_t numArraySlices{0};
    uint16_t firstPlane{0};
    uint16_t numPlanes{0};
};

struct PersistentRenderPassAndFramebuffer {
    OX_RENDER_RECORD(PersistentRenderPassAndFramebuffer, renderPass, framebuffer, clearColors, clearDepth,
                     clearStencil);
    explicit PersistentRenderPassAndFramebuffer(const allocator_type &alloc) : clearColors(alloc) {}
    PersistentRenderPassAndFramebuffer(IntrusivePtr<gfx::RenderPass> renderPass,
                                       IntrusivePtr<gfx::Framebuffer> framebuffer, const allocator_type &alloc)
    : renderPass(std::move(renderPass)), framebuffer(std::move(framebuffer)), clearColors(alloc) {}

    IntrusivePtr<gfx::RenderPass> renderPass;
    IntrusivePtr<gfx::Framebuffer> framebuffer;
    PmrVector<gfx::Color> clearColors;
    float clearDepth{0};
    uint8_t clearStencil{0};
};

#define OX_RESOURCE_GRAPH_KINDS(X)                               \
    X(ManagedResource, resources, ManagedResource)               \
    X(ManagedBuffer, managedBuffers, ManagedBuffer)              \
    X(ManagedTexture, managedTextures, ManagedTexture)           \
    X(PersistentBuffer, persistentBuffers, PersistentBuffer)     \
    X(PersistentTexture, persistentTextures, PersistentTexture)  \
    X(Framebuffer, framebuffers, IntrusivePtr<gfx::Framebuffer>) \
    X(Swapchain, swapchains, RenderSwapchain)                    \
    X(FormatView, formatViews, FormatView)                       \
    X(SubresourceView, subresourceViews, SubresourceView)

#define OX_RESOURCE_GRAPH_TAG(Name, member, Type) OX_RENDER_KIND_TAG(Name)
OX_RESOURCE_GRAPH_KINDS(OX_RESOURCE_GRAPH_TAG)
#undef OX_RESOURCE_GRAPH_TAG

using ResourceGraphHandle = GraphHandle<ManagedResourceTag, ManagedBufferTag, ManagedTextureTag, PersistentBufferTag,
                                        PersistentTextureTag, FramebufferTag, SwapchainTag, FormatViewTag,
                                        SubresourceViewTag>;

class ResourceGraph {
public:
    using allocator_type = Allocator;

    using Vertex = GraphVertex<ResourceGraphHandle>;

    explicit ResourceGraph(const allocator_type &alloc);
    ResourceGraph(const ResourceGraph &) = delete;
    ResourceGraph &operator=(const ResourceGraph &) = delete;

    uint32_t numVertices() const { return static_cast<uint32_t>(vertices.size()); }
    void reserve(uint32_t count);

    // Creates the gfx object of a managed resource (or of a view's root) on first use and stamps
    // it with this frame's fence value; persistent and external resources are left alone.
    void mount(gfx::Device *device, uint32_t id);
    // Releases the managed buffers and textures no frame after completedFenceValue mounted.
    void unmount(uint64_t completedFenceValue);
    // Notices recreated swapchains; their old images may sit in cached framebuffers.
    void validateSwapchains();
    // Follows off-screen windows whose framebuffer was made again; appends the vertices of windows
    // that have none any more (destroyed) to `lost`, logging each once.
    void validateWindows(std::vector<uint32_t> &lost);
    void invalidatePersistentRenderPassAndFramebuffer(const gfx::Texture *texture);

    bool isTexture(uint32_t id) const;
    bool isTextureView(uint32_t id) const;
    // Managed buffers only: persistent ones belong to script.
    gfx::Buffer *getBuffer(uint32_t id) const;
    gfx::Texture *getTexture(uint32_t id) const;

    PmrVector<Vertex> vertices;
    PmrVector<PmrString> names;
    PmrVector<ResourceDesc> descs;
    PmrVector<ResourceTraits> traits;
    PmrVector<ResourceStates> states;
    PmrVector<gfx::SamplerInfo> samplerInfo;
#define OX_RESOURCE_GRAPH_ARRAY(Name, member, Type) PmrVector<Type> member;
    OX_RESOURCE_GRAPH_KINDS(OX_RESOURCE_GRAPH_ARRAY)
#undef OX_RESOURCE_GRAPH_ARRAY
    PmrUnorderedMap<PmrString, uint32_t, PmrStringHash, PmrStringEqual> valueIndex;
    PmrUnorderedMap<RasterPass, PersistentRenderPassAndFramebuffer, RasterPassKeyHash, RasterPassKeyEqual> renderPasses;
    // Counts entries dropped from renderPasses (only the two calls above drop any): recording keeps
    // pointers to entries, good while this count stays.
    uint64_t renderPassDrops{0};
    uint64_t nextFenceValue{0};

    // Moves on every change a frame could find: a vertex added, a description, residency, carried
    // state or view changed, a gfx object behind a name made, replaced or released, a window
    // followed to another texture or lost, an analysis run over the graph. While it stays, a
    // frame that keeps its analysis mounts and compares nothing: it would find what the last one
    // found.
    uint64_t revision() const { return _revision; }
    void changed() { ++_revision; }
    // The vertex's description, the revision moved when it differs.
    void setDesc(uint32_t id, const ResourceDesc &desc);

private:
    uint64_t _revision{0};
};

#define OX_RESOURCE_GRAPH_PAYLOADS(Name, member, Type)                                                       \
    inline PmrVector<Type> &payloads(Name##Tag /*kind*/, ResourceGraph &g) { return g.member; }              \
    inline const PmrVector<Type> &payloads(Name##Tag /*kind*/, const ResourceGraph &g) { return g.member; }
OX_RESOURCE_GRAPH_KINDS(OX_RESOURCE_GRAPH_PAYLOADS)
#undef OX_RESOURCE_GRAPH_PAYLOADS

// Inserts a resource of the tag's kind (the payload is copied) under the parent (the null vertex
// for none). The caller looks the name up first: a repeated name is appended, but the name
// index keeps pointing at the earlier vertex.
template <class Tag, class Payload>
uint32_t addVertex(Tag kind, std::string_view name, const ResourceDesc &desc, const ResourceTraits &traits,
                   const gfx::SamplerInfo &sampler, const Payload &payload, ResourceGraph &g, uint32_t parent) {
    const auto v = static_cast<uint32_t>(g.vertices.size());
    g.changed();
    g.vertices.emplace_back();
    g.valueIndex.emplace(makeString(name, g.valueIndex.get_allocator()), v);
    g.names.emplace_back(name.data(), name.size());
    g.descs.push_back(desc);
    g.traits.push_back(traits);
    g.states.emplace_back();
    g.samplerInfo.push_back(sampler);
    auto &array = payloads(kind, g);
    g.vertices.back().handle = Tag{static_cast<uint32_t>(array.size())};
    array.push_back(payload);
    if (parent != NULL_VERTEX) {
        g.vertices[parent].outEdges.push_back(v);
        g.vertices[v].inEdges.push_back(parent);
    }
    return v;
}

// The vertex of a name, or the null vertex; a look-up never inserts.
uint32_t findVertex(std::string_view name, const ResourceGraph &g);
bool contains(std::string_view name, const ResourceGraph &g);

} // namespace ox::render
