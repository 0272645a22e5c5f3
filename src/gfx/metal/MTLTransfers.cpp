#include "gfx/metal/MTLTransfers.h"

#include "base/Log.h"
#include "layers/metal/mps/ImageKernels.h"
#include "gfx/metal/MTLBuffer.h"
#include "gfx/metal/MTLDevice.h"
#include "gfx/metal/MTLTexture.h"
#include "gfx/metal/MTLUtils.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
#include <mutex>
#include <numeric>
#include <vector>

namespace ox::gfx::mtltransfer {

namespace {

// A read-back that outlives this long is given up (its bytes are then never written).
constexpr auto READBACK_TIMEOUT = std::chrono::seconds(10);

OXMTLGPUStagingPool *currentStagingPool() {
    OXMTLDevice *device = OXMTLDevice::getInstance();
    return device ? device->stagingPool() : nullptr;
}

uint64_t divideUp(uint64_t value, uint64_t by) { return (value + by - 1) / by; }

// Bytes of w × h × d texels (whole blocks for compressed formats), without wrapping around.
uint64_t byteSize(Format format, uint64_t w, uint64_t h, uint64_t d) {
    const auto [bw, bh] = formatAlignment(format);
    return divideUp(w, bw) * divideUp(h, bh) * d * formatSize(format, bw, bh, 1);
}

// One texel, or one block of a compressed format.
uint32_t blockBytes(Format format) {
    const auto [bw, bh] = formatAlignment(format);
    return std::max(formatSize(format, bw, bh, 1), 1U);
}

// Only colour images can have their levels filtered down; depth and stencil ones cannot.
bool canGenerateMipmaps(Format format) {
    const uint32_t value = toNumber(format);
    return value < FORMAT_COUNT && !GFX_FORMAT_INFOS[value].hasDepth && !GFX_FORMAT_INFOS[value].hasStencil &&
           mu::pixelFormatIsColorRenderable(format);
}

uint32_t levelExtent(uint64_t size, uint32_t level) { return level >= 32 ? 1U : std::max<uint32_t>(1U, size >> level); }

uint32_t sliceCount(const mtl::Texture &t) {
    return static_cast<uint32_t>(t.arrayLength() * (t.textureType() == mtl::TextureType::TypeCube ? 6 : 1));
}

// Whether a box of `extent` at `offset` of level `level`, layers [baseLayer, +layerCount), lies in t.
bool boxInside(const mtl::Texture &t, const Offset &offset, const Extent &extent, uint32_t level, uint32_t baseLayer,
               uint32_t layerCount) {
    if (offset.x < 0 || offset.y < 0 || offset.z < 0 || level >= t.mipmapLevelCount()) return false;
    if (extent.width == 0 || extent.height == 0 || extent.depth == 0 || layerCount == 0) return false;
    return uint64_t{static_cast<uint32_t>(offset.x)} + extent.width <= levelExtent(t.width(), level) &&
           uint64_t{static_cast<uint32_t>(offset.y)} + extent.height <= levelExtent(t.height(), level) &&
           uint64_t{static_cast<uint32_t>(offset.z)} + extent.depth <= levelExtent(t.depth(), level) &&
           uint64_t{baseLayer} + layerCount <= sliceCount(t);
}

mtl::Texture *metalTexture(Texture *texture) { return static_cast<OXMTLTexture *>(texture)->mtlTexture(); }

// Where one upload goes and how its rows are laid out.
struct UploadTarget {
    mtl::BlitCommandEncoder *encoder;
    mtl::Texture *texture;
    OXMTLGPUStagingPool *pool;
    bool cpuWrite;     // written by the CPU (not private, or PVRTC)
    uint32_t alignment; // staging alignment: one texel or block
    uint32_t bytesPerRow;
    bool flat; // a 2D texture or PVRTC: no bytes per image
    uint32_t level;
};

void uploadBox(const UploadTarget &target, const uint8_t *bytes, uint64_t size, mtl::Origin origin, mtl::Size box,
               uint32_t layer) {
    const uint64_t bytesPerImage = target.flat ? 0 : size;
    if (target.cpuWrite) {
        target.texture->replaceRegion({origin, box}, target.level, layer, bytes, target.bytesPerRow, bytesPerImage);
        return;
    }
    OX_FAIL_IF(!target.pool || size > std::numeric_limits<uint32_t>::max(), ,
               "OXMTLCommandBuffer::copyBufferToTexture: no staging memory for %llu bytes",
               static_cast<unsigned long long>(size));
    const OXMTLStagingAllocation a = target.pool->allocate(static_cast<uint32_t>(size), target.alignment);
    if (!a.mtlBuffer) return;
    std::memcpy(a.mapped, bytes, size);
    target.encoder->copyFromBuffer(a.mtlBuffer, a.offset, target.bytesPerRow, bytesPerImage, box, target.texture,
                                   layer, target.level, origin);
}

// The bytes of `texels` source texels as the texture holds them: RGB data expanded to four
// channels (into memory the caller frees when it differs from source), else source itself.
// Null when the expansion failed.
const uint8_t *asTextureTexels(const uint8_t *source, uint64_t texels, Format sourceFormat) {
    if (sourceFormat != Format::RGB8 && sourceFormat != Format::RGB32F) return source;
    if (texels > std::numeric_limits<uint32_t>::max()) return nullptr;
    const uint8_t *expanded = mu::convertData(source, static_cast<uint32_t>(texels), sourceFormat);
    return expanded == source ? nullptr : expanded;
}

void uploadTexels(const UploadTarget &target, const uint8_t *source, uint64_t texels, Format sourceFormat,
                  uint64_t size, mtl::Origin origin, mtl::Size box, uint32_t layer) {
    const uint8_t *bytes = asTextureTexels(source, texels, sourceFormat);
    OX_FAIL_IF(!bytes, , "OXMTLCommandBuffer::copyBufferToTexture: pixels could not be expanded; upload skipped");
    uploadBox(target, bytes, size, origin, box, layer);
    if (bytes != source) std::free(const_cast<uint8_t *>(bytes));
}

// Copies of a read-back, handed from the completion thread to the waiting recorder.
struct Readback {
    std::mutex mutex;
    std::condition_variable done;
    bool finished{false};
    bool abandoned{false};
    std::vector<std::pair<const uint8_t *, uint64_t>> staged; // per region: staging bytes, size
    std::vector<uint8_t *> destinations;
};

bool sameExtent(const Extent &a, const Extent &b) {
    return a.width == b.width && a.height == b.height && a.depth == b.depth;
}

} // namespace

void updateBuffer(OXMTLTransferTarget &target, Buffer *buffer, const void *data, uint32_t size) {
    OX_FAIL_IF(!buffer, , "OXMTLCommandBuffer::updateBuffer: buffer is nullptr.");
    auto *mtlBuffer = static_cast<OXMTLBuffer *>(buffer);
    mtl::Buffer *destination = mtlBuffer->mtlBuffer();
    const uint32_t offset = mtlBuffer->currentOffset();
    if (!destination || !data || size == 0) return;
    OX_FAIL_IF(size > buffer->getSize() || uint64_t{offset} + size > destination->length(), ,
               "OXMTLCommandBuffer::updateBuffer: %u bytes at %u overrun the buffer", size, offset);
    OXMTLGPUStagingPool *pool = currentStagingPool();
    mtl::CommandBuffer *commandBuffer = target.getMTLCommandBuffer();
    if (!pool || !commandBuffer) return;
    const OXMTLStagingAllocation a = pool->allocate(size, 1);
    if (!a.mtlBuffer) return;
    std::memcpy(a.mapped, data, size);
    mtl::Ref<mtl::BlitCommandEncoder> encoder = commandBuffer->blitCommandEncoder();
    encoder->copyFromBuffer(a.mtlBuffer, a.offset, destination, offset, size);
    encoder->endEncoding();
}

void copyBuffersToTexture(OXMTLTransferTarget &target, const uint8_t *const *buffers, Texture *texture,
                          const BufferTextureCopy *regions, uint32_t count) {
    OX_FAIL_IF(!texture, , "OXMTLCommandBuffer::copyBufferToTexture: texture is nullptr");
    auto *tex = static_cast<OXMTLTexture *>(texture);
    mtl::Texture *t = tex->mtlTexture();
    // A texture without storage was reported when it failed to get it; a window's image, when the
    // window gave none.
    if (!t) return;
    OX_FAIL_IF(count > 0 && !buffers, , "OXMTLCommandBuffer::copyBufferToTexture: no data for %u regions", count);
    OX_FAIL_IF(count > 0 && !regions, , "OXMTLCommandBuffer::copyBufferToTexture: no regions for the data");
    const Format fmt = tex->convertedFormat();
    const Format srcFmt = tex->getFormat();
    const auto [bw, bh] = formatAlignment(fmt);
    mtl::CommandBuffer *commandBuffer = target.getMTLCommandBuffer();
    if (!commandBuffer) return;
    mtl::Ref<mtl::BlitCommandEncoder> encoder = commandBuffer->blitCommandEncoder();

    for (uint32_t r = 0; r < count; ++r) {
        const BufferTextureCopy &region = regions[r];
        const Extent &e = region.texExtent;
        const uint32_t rowLength = region.buffStride ? region.buffStride : e.width;
        const uint32_t imageHeight = region.buffTexHeight ? region.buffTexHeight : e.height;
        // Block-compressed data starts on a block boundary.
        Offset o = region.texOffset;
        if (o.x > 0) o.x = static_cast<int32_t>(divideUp(static_cast<uint32_t>(o.x), bw) * bw);
        if (o.y > 0) o.y = static_cast<int32_t>(divideUp(static_cast<uint32_t>(o.y), bh) * bh);
        const TextureSubresLayers &sub = region.texSubres;
        if (!buffers[r] || rowLength < e.width || imageHeight < e.height ||
            !boxInside(*t, o, e, sub.mipLevel, sub.baseArrayLayer, sub.layerCount)) {
            OX_LOGE("OXMTLCommandBuffer::copyBufferToTexture: region %u lies outside the texture or its data", r);
            continue;
        }
        const uint64_t srcRowBytes = byteSize(srcFmt, rowLength, 1, 1);
        const uint64_t srcSliceBytes = byteSize(srcFmt, rowLength, imageHeight, 1);
        const uint64_t srcLayerBytes = srcSliceBytes * e.depth;
        const uint64_t rowBytes = byteSize(fmt, e.width, 1, 1);
        const UploadTarget up{encoder.get(),
                              t,
                              currentStagingPool(),
                              t->storageMode() != mtl::StorageMode::Private || tex->isPVRTC(),
                              blockBytes(fmt),
                              tex->isPVRTC() ? 0 : static_cast<uint32_t>(rowBytes),
                              texture->getInfo().type == TextureType::TEX2D || tex->isPVRTC(),
                              sub.mipLevel};
        const auto x = static_cast<mtl::NSUInteger>(o.x), y = static_cast<mtl::NSUInteger>(o.y);
        for (uint32_t layer = 0; layer < sub.layerCount; ++layer) {
            for (uint32_t z = 0; z < e.depth; ++z) {
                const uint8_t *slice = buffers[r] + region.buffOffset + layer * srcLayerBytes + z * srcSliceBytes;
                const mtl::NSUInteger dz = static_cast<mtl::NSUInteger>(o.z) + z;
                const uint32_t destLayer = sub.baseArrayLayer + layer;
                if (rowLength == e.width) {
                    uploadTexels(up, slice, uint64_t{e.width} * e.height, srcFmt, byteSize(fmt, e.width, e.height, 1),
                                 {x, y, dz}, {e.width, e.height, 1}, destLayer);
                    continue;
                }
                // Rows of the data are longer than the box: one upload per row of blocks.
                for (uint32_t k = 0; uint64_t{k} * bh < e.height; ++k) {
                    const uint32_t rows = std::min<uint32_t>(bh, e.height - k * bh);
                    uploadTexels(up, slice + k * srcRowBytes, e.width, srcFmt, rowBytes, {x, y + uint64_t{k} * bh, dz},
                                 {e.width, rows, 1}, destLayer);
                }
            }
        }
    }
    if (hasFlag(texture->getInfo().flags, TEXTURE_FLAG_GEN_MIPMAP) && canGenerateMipmaps(fmt) &&
        t->mipmapLevelCount() > 1) {
        encoder->generateMipmapsForTexture(t);
    }
    encoder->endEncoding();
}

void copyTextureToBuffers(OXMTLTransferTarget &target, Texture *texture, uint8_t *const *buffers,
                          const BufferTextureCopy *regions, uint32_t count) {
    OX_FAIL_IF(!texture, , "OXMTLCommandBuffer::copyTextureToBuffers: texture is nullptr");
    mtl::Texture *t = metalTexture(texture);
    if (!t || count == 0 || !buffers || !regions) return;
    const Format fmt = static_cast<OXMTLTexture *>(texture)->convertedFormat();
    auto valid = [&](uint32_t r) {
        const BufferTextureCopy &region = regions[r];
        if (buffers[r] && boxInside(*t, region.texOffset, region.texExtent, region.texSubres.mipLevel,
                                    region.texSubres.baseArrayLayer, 1)) {
            return true;
        }
        OX_LOGE("OXMTLCommandBuffer::copyTextureToBuffers: region %u lies outside the texture", r);
        return false;
    };
    auto regionOf = [](const BufferTextureCopy &region) {
        const Offset &o = region.texOffset;
        const Extent &e = region.texExtent;
        return mtl::Region::make3D(static_cast<mtl::NSUInteger>(o.x), static_cast<mtl::NSUInteger>(o.y),
                                   static_cast<mtl::NSUInteger>(o.z), e.width, e.height, e.depth);
    };

    if (t->storageMode() == mtl::StorageMode::Shared) {
        for (uint32_t r = 0; r < count; ++r) {
            if (!valid(r)) continue;
            const Extent &e = regions[r].texExtent;
            t->getBytes(buffers[r], mu::getBytesPerRow(fmt, e.width), byteSize(fmt, e.width, e.height, 1),
                        regionOf(regions[r]), regions[r].texSubres.mipLevel, regions[r].texSubres.baseArrayLayer);
        }
        return;
    }

    OXMTLGPUStagingPool *pool = currentStagingPool();
    mtl::CommandBuffer *commandBuffer = target.getMTLCommandBuffer();
    if (!pool || !commandBuffer) return;
    auto readback = std::make_shared<Readback>();
    const uint32_t alignment = std::lcm(blockBytes(fmt), 4U);
    for (uint32_t r = 0; r < count; ++r) {
        if (!valid(r)) continue;
        const Extent &e = regions[r].texExtent;
        const uint64_t size = byteSize(fmt, e.width, e.height, e.depth);
        if (size > std::numeric_limits<uint32_t>::max()) continue;
        const OXMTLStagingAllocation a = pool->allocate(static_cast<uint32_t>(size), alignment);
        if (!a.mtlBuffer) continue;
        const mtl::Region box = regionOf(regions[r]);
        mtl::Ref<mtl::BlitCommandEncoder> encoder = commandBuffer->blitCommandEncoder();
        encoder->copyFromTexture(t, regions[r].texSubres.baseArrayLayer, regions[r].texSubres.mipLevel, box.origin,
                                 box.size, a.mtlBuffer, a.offset, mu::getBytesPerRow(fmt, e.width),
                                 byteSize(fmt, e.width, e.height, 1));
        encoder->endEncoding();
        readback->staged.emplace_back(a.mapped, size);
        readback->destinations.push_back(buffers[r]);
    }
    commandBuffer->addCompletedHandler([readback](mtl::CommandBuffer &) {
        std::lock_guard lock(readback->mutex);
        if (!readback->abandoned) {
            for (size_t i = 0; i < readback->staged.size(); ++i) {
                std::memcpy(readback->destinations[i], readback->staged[i].first, readback->staged[i].second);
            }
        }
        readback->finished = true;
        readback->done.notify_all();
    });
    // Everything recorded so far runs with the read-back; recording goes on in a new command buffer.
    target.commitMTLCommandBuffer();
    std::unique_lock lock(readback->mutex);
    if (!readback->done.wait_for(lock, READBACK_TIMEOUT, [&] { return readback->finished; })) {
        readback->abandoned = true;
        OX_LOGE("OXMTLCommandBuffer::copyTextureToBuffers: the GPU did not finish the read-back; bytes not copied");
    }
}

void blitTexture(OXMTLTransferTarget &target, Texture *src, Texture *dst, const TextureBlit *regions, uint32_t count,
                 Filter /*filter*/) {
    if (!src || !dst || !regions) return;
    mtl::Texture *s = metalTexture(src);
    mtl::Texture *d = metalTexture(dst);
    OXMTLDevice *device = OXMTLDevice::getInstance();
    // A texture without storage was reported when it failed to get it.
    if (!s || !d || !device || !device->mtlDevice()) return;
    mtl::CommandBuffer *commandBuffer = target.getMTLCommandBuffer();
    if (!commandBuffer) return;
    mtl::Device *mtlDevice = device->mtlDevice();
    auto copy = [&](mtl::Texture *from, uint32_t fromSlice, uint32_t fromLevel, mtl::Origin fromOrigin, mtl::Size size,
                    const TextureBlit &region) {
        mtl::Ref<mtl::BlitCommandEncoder> encoder = commandBuffer->blitCommandEncoder();
        encoder->copyFromTexture(from, fromSlice, fromLevel, fromOrigin, size, d, region.dstSubres.baseArrayLayer,
                                 region.dstSubres.mipLevel,
                                 {static_cast<mtl::NSUInteger>(region.dstOffset.x),
                                  static_cast<mtl::NSUInteger>(region.dstOffset.y),
                                  static_cast<mtl::NSUInteger>(region.dstOffset.z)});
        encoder->endEncoding();
    };
    auto newTexture = [&](mtl::NSUInteger width, mtl::NSUInteger height) {
        mtl::TextureDescriptor descriptor =
            mtl::TextureDescriptor::texture2DDescriptor(d->pixelFormat(), width, height, false);
        descriptor.usage = mtl::TextureUsageShaderRead | mtl::TextureUsageShaderWrite;
        descriptor.storageMode = mtl::StorageMode::Private;
        return mtlDevice->newTexture(descriptor);
    };
    mtl::Ref<mtl::Texture> converted; // level 0 of the source in the destination's format

    for (uint32_t r = 0; r < count; ++r) {
        const TextureBlit &region = regions[r];
        const mtl::Origin srcOrigin{static_cast<mtl::NSUInteger>(region.srcOffset.x),
                                    static_cast<mtl::NSUInteger>(region.srcOffset.y),
                                    static_cast<mtl::NSUInteger>(region.srcOffset.z)};
        if (!boxInside(*s, region.srcOffset, region.srcExtent, region.srcSubres.mipLevel,
                       region.srcSubres.baseArrayLayer, 1) ||
            !boxInside(*d, region.dstOffset, region.dstExtent, region.dstSubres.mipLevel,
                       region.dstSubres.baseArrayLayer, 1)) {
            OX_LOGE("OXMTLCommandBuffer::blitTexture: region %u lies outside a texture", r);
            continue;
        }
        const bool sameSize = sameExtent(region.srcExtent, region.dstExtent);
        if (sameSize && s->pixelFormat() == d->pixelFormat()) {
            copy(s, region.srcSubres.baseArrayLayer, region.srcSubres.mipLevel, srcOrigin,
                 {region.srcExtent.width, region.srcExtent.height, region.srcExtent.depth}, region);
            continue;
        }
        // Converting and scaling run on level 0 of a 2D source.
        if (region.srcSubres.mipLevel != 0 || region.srcSubres.baseArrayLayer != 0 || region.srcExtent.depth != 1 ||
            region.dstExtent.depth != 1) {
            OX_LOGE("OXMTLCommandBuffer::blitTexture: region %u converts or scales other than level 0 of a 2D image", r);
            continue;
        }
        if (!converted) {
            converted = newTexture(s->width(), s->height());
            mps::ImageConversion conversion(mtlDevice, mps::AlphaType::NonPremultiplied,
                                            mps::AlphaType::NonPremultiplied, nullptr, nullptr);
            OX_FAIL_IF(!converted || !conversion.valid(), ,
                       "OXMTLCommandBuffer::blitTexture: cannot convert the source");
            conversion.encodeToCommandBuffer(commandBuffer, s, converted.get());
        }
        if (sameSize) {
            copy(converted.get(), 0, 0, srcOrigin, {region.srcExtent.width, region.srcExtent.height, 1}, region);
            continue;
        }
        // Each axis of the source window is scaled to the destination extent.
        mtl::Ref<mtl::Texture> scaled = newTexture(region.dstExtent.width, region.dstExtent.height);
        mps::ImageLanczosScale lanczos(mtlDevice);
        if (!scaled || !lanczos.valid()) {
            OX_LOGE("OXMTLCommandBuffer::blitTexture: cannot scale region %u", r);
            continue;
        }
        mps::ScaleTransform transform;
        transform.scaleX = static_cast<double>(region.dstExtent.width) / region.srcExtent.width;
        transform.scaleY = static_cast<double>(region.dstExtent.height) / region.srcExtent.height;
        transform.translateX = -static_cast<double>(region.srcOffset.x) * transform.scaleX;
        transform.translateY = -static_cast<double>(region.srcOffset.y) * transform.scaleY;
        lanczos.setScaleTransform(&transform);
        lanczos.encodeToCommandBuffer(commandBuffer, converted.get(), scaled.get());
        copy(scaled.get(), 0, 0, {0, 0, 0}, {region.dstExtent.width, region.dstExtent.height, 1}, region);
    }
}

void copyTexture(OXMTLTransferTarget &target, Texture *src, Texture *dst, const TextureCopy *regions, uint32_t count) {
    if (!regions) return;
    std::vector<TextureBlit> blits(count);
    for (uint32_t i = 0; i < count; ++i) {
        const TextureCopy &c = regions[i];
        blits[i] = {c.srcSubres, c.srcOffset, c.extent, c.dstSubres, c.dstOffset, c.extent};
    }
    blitTexture(target, src, dst, blits.data(), count, Filter::POINT);
}

} // namespace ox::gfx::mtltransfer
