#pragma once

// Conversions from gfx values to the Metal layer's values, pixel expansion for the three-channel
// formats Metal lacks, and row pitches of compressed formats.

#include "layers/metal/MetalRender.h"
#include "renderer/gfx-base/GFXDef.h"
#include "renderer/gfx-base/GFXInfos.h"

#include <cstdint>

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

} // namespace ox::gfx::mu
