#pragma once

// Declaring the frame's resources by name in the pipeline's resource graph. Declaring a name
// again updates its vertex (declaring every frame is the normal use), so a changed size or
// format reaches the existing resource; updates of a name that is not there change nothing.
// A format of UNKNOWN keeps the stored one.

#include <cstdint>
#include <string_view>

#include "renderer/pipeline/render-graph/records/ResourceGraph.h"

namespace ox::gfx {
class Swapchain;
}
namespace ox::scene {
class RenderWindow;
}

namespace ox::render {

class CustomPipelineContext;

// The resource graph with what the declarations need of the pipeline: whether a window's depth
// and stencil come from its swapchain, and the custom context that makes custom objects.
struct ResourceSite {
    ResourceGraph *graph{nullptr};
    bool usesSwapchainDepthStencil{false};
    CustomPipelineContext *customContext{nullptr};
};

bool containsResource(const ResourceSite &site, std::string_view name);

uint32_t addRenderWindow(const ResourceSite &site, std::string_view name, gfx::Format format, uint32_t width,
                         uint32_t height, scene::RenderWindow *window, std::string_view depthStencilName);
void updateRenderWindow(const ResourceSite &site, std::string_view name, scene::RenderWindow *window,
                        std::string_view depthStencilName);

uint32_t addRenderTarget(const ResourceSite &site, std::string_view name, gfx::Format format, uint32_t width,
                         uint32_t height, ResourceResidency residency);
uint32_t addDepthStencil(const ResourceSite &site, std::string_view name, gfx::Format format, uint32_t width,
                         uint32_t height, ResourceResidency residency);
// A depth-stencil with its two plane views "<name>/depth" and "<name>/stencil"; with a swapchain
// the resource is that swapchain's depth-stencil texture.
uint32_t addDepthStencilOf(const ResourceSite &site, std::string_view name, gfx::Format format, uint32_t width,
                           uint32_t height, ResourceResidency residency, gfx::Swapchain *swapchain);
void updateRenderTarget(const ResourceSite &site, std::string_view name, uint32_t width, uint32_t height,
                        gfx::Format format);
void updateDepthStencil(const ResourceSite &site, std::string_view name, uint32_t width, uint32_t height,
                        gfx::Format format);

uint32_t addBuffer(const ResourceSite &site, std::string_view name, uint32_t size, ResourceFlags flags,
                   ResourceResidency residency);
void updateBuffer(const ResourceSite &site, std::string_view name, uint32_t size);

uint32_t addExternalTexture(const ResourceSite &site, std::string_view name, gfx::Texture *texture,
                            ResourceFlags flags);
// The texture is replaced; cached passes and framebuffers that used the old one are dropped.
void updateExternalTexture(const ResourceSite &site, std::string_view name, gfx::Texture *texture);

uint32_t addTexture(const ResourceSite &site, std::string_view name, gfx::TextureType type, gfx::Format format,
                    uint32_t width, uint32_t height, uint32_t depth, uint32_t arraySize, uint32_t mipLevels,
                    gfx::SampleCount sampleCount, ResourceFlags flags, ResourceResidency residency);
uint32_t addResource(const ResourceSite &site, std::string_view name, ResourceDimension dimension, gfx::Format format,
                     uint32_t width, uint32_t height, uint32_t depth, uint32_t arraySize, uint32_t mipLevels,
                     gfx::SampleCount sampleCount, ResourceFlags flags, ResourceResidency residency);
// Also serves as the texture update: a buffer takes width as its size.
void updateResource(const ResourceSite &site, std::string_view name, gfx::Format format, uint32_t width,
                    uint32_t height, uint32_t depth, uint32_t arraySize, uint32_t mipLevels,
                    gfx::SampleCount sampleCount);

uint32_t addStorageBuffer(const ResourceSite &site, std::string_view name, gfx::Format format, uint32_t size,
                          ResourceResidency residency);
uint32_t addStorageTexture(const ResourceSite &site, std::string_view name, gfx::Format format, uint32_t width,
                           uint32_t height, ResourceResidency residency);
uint32_t addShadingRateTexture(const ResourceSite &site, std::string_view name, uint32_t width, uint32_t height,
                               ResourceResidency residency);
void updateStorageBuffer(const ResourceSite &site, std::string_view name, uint32_t size, gfx::Format format);
void updateStorageTexture(const ResourceSite &site, std::string_view name, uint32_t width, uint32_t height,
                          gfx::Format format);
void updateShadingRateTexture(const ResourceSite &site, std::string_view name, uint32_t width, uint32_t height);

// Objects made by the site's custom context; without one the call logs and gives the null vertex.
uint32_t addCustomBuffer(const ResourceSite &site, std::string_view name, const gfx::BufferInfo &info,
                         std::string_view type);
uint32_t addCustomTexture(const ResourceSite &site, std::string_view name, const gfx::TextureInfo &info,
                          std::string_view type);

} // namespace ox::render
