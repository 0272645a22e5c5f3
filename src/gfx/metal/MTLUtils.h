#pragma once

// Conversions from gfx values to the Metal layer's values, pixel expansion for the three-channel
// formats Metal lacks, and row pitches of compressed formats.

#include "layers/metal/MetalRender.h"
#include "gfx/base/GFXDef.h"
#include "gfx/base/GFXInfos.h"

#include <cstdint>

namespace ox::gfx {
class OXMTLDevice;
class OXMTLRenderPass;
} // namespace ox::gfx

namespace ox::gfx::mu {

mtl::ResourceOptions toMTLResourceOption(MemoryUsageBit usage);
mtl::LoadAction toMTLLoadAction(LoadOp op);
mtl::StoreAction toMTLStoreAction(StoreOp op);
mtl::MultisampleDepthResolveFilter toMTLDepthResolveMode(ResolveMode mode);
mtl::MultisampleStencilResolveFilter toMTLStencilResolveMode(ResolveMode mode);
mtl::ClearColor toMTLClearColor(const Color &color);
mtl::Viewport toMTLViewport(const Viewport &viewport);
mtl::ScissorRect toMTLScissorRect(const Rect &rect);
mtl::VertexFormat toMTLVertexFormat(Format format, bool normalized);
// RGB8 and RGB32F have no Metal form; their textures use the four-channel format.
Format convertGFXPixelFormat(Format format);
mtl::PixelFormat toMTLPixelFormat(Format format);
mtl::ColorWriteMask toMTLColorWriteMask(ColorMask mask);
mtl::BlendFactor toMTLBlendFactor(BlendFactor factor);
mtl::BlendOperation toMTLBlendOperation(BlendOp op);
mtl::CullMode toMTLCullMode(CullMode mode);
mtl::Winding toMTLWinding(bool isFrontFaceCCW);
mtl::TriangleFillMode toMTLTriangleFillMode(PolygonMode mode);
mtl::DepthClipMode toMTLDepthClipMode(bool isDepthClip);
mtl::CompareFunction toMTLCompareFunction(ComparisonFunc func);
mtl::StencilOperation toMTLStencilOperation(StencilOp op);
mtl::PrimitiveType toMTLPrimitiveType(PrimitiveMode mode);
mtl::TextureUsage toMTLTextureUsage(TextureUsageBit usage);
mtl::TextureType toMTLTextureType(TextureType type);
uint32_t toMTLSampleCount(SampleCount count);
mtl::SamplerAddressMode toMTLSamplerAddressMode(Address address);
mtl::SamplerMinMagFilter toMTLSamplerMinMagFilter(Filter filter);
mtl::SamplerMipFilter toMTLSamplerMipFilter(Filter filter);
bool isFramebufferFetchSupported();

// Clears the area of the colour attachments whose bit is set in clearMask (bit = attachment
// index) to their own clear colours by drawing a rectangle; other attachments, depth and
// stencil are left alone. The encoder must be the render pass's, just begun.
void clearRenderArea(OXMTLDevice *device, mtl::RenderCommandEncoder *encoder, OXMTLRenderPass *renderPass,
                     const Rect &area, const Color *colors, uint32_t clearMask);
// Destroys the pipelines the area clear keeps.
void clearUtilResource();

// Expands count RGB8 or RGB32F pixels to four channels (alpha 255 or 1.0) in memory from
// std::malloc, which the caller frees. Other formats, and a failed allocation (logged), give
// source itself; callers compare the result with source.
const uint8_t *convertData(const uint8_t *source, uint32_t count, Format format);
const uint8_t *convertRGB8ToRGBA8(const uint8_t *source, uint32_t count);
const uint8_t *convertRGB32FToRGBA32F(const uint8_t *source, uint32_t count);

// Bytes per block of a compressed format, else bytes per texel.
uint32_t getBlockSize(Format format);
uint32_t getBytesPerRow(Format format, uint32_t width);
bool pixelFormatIsColorRenderable(Format format);

// The newest macOS feature set the device answers yes to; the newest one when it answers none.
mtl::FeatureSet highestSupportedFeatureSet(const mtl::Device &device);
uint32_t getGPUFamily(mtl::FeatureSet featureSet);
const char *featureSetToString(mtl::FeatureSet featureSet);

// Limits and support per GPU family (families 0 to 7).
uint32_t getMaxVertexAttributes(uint32_t family);
uint32_t getMaxUniformBufferBindings(uint32_t family);
uint32_t getMaxEntriesInBufferArgumentTable(uint32_t family);
uint32_t getMaxEntriesInTextureArgumentTable(uint32_t family);
uint32_t getMaxEntriesInSamplerStateArgumentTable(uint32_t family);
uint32_t getMaxTexture2DWidthHeight(uint32_t family);
uint32_t getMaxCubeMapTextureWidthHeight(uint32_t family);
uint32_t getMaxThreadsPerGroup(uint32_t family);
uint32_t getMaxColorRenderTarget(uint32_t family);
uint32_t getMinBufferOffsetAlignment(uint32_t family);
bool isIndirectDrawSupported(uint32_t family);
bool isSamplerDescriptorCompareFunctionSupported(uint32_t family);
bool isPVRTCSuppported(uint32_t family);
bool isEAC_ETCCSuppported(uint32_t family);
bool isASTCSuppported(uint32_t family);
bool isBCSupported(uint32_t family);
bool isUISamplerSupported(uint32_t family);
bool isRGB10A2UIStorageSupported(uint32_t family);
bool isDDepthStencilFilterSupported(uint32_t family);

} // namespace ox::gfx::mu
