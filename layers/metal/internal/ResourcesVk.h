#pragma once

#include "layers/metal/internal/DeviceVk.h"
#include "layers/metal/internal/Formats.h"

namespace mtl::internal {

class BufferVk final : public Buffer {
public:
    static Ref<BufferVk> create(DeviceVk *device, NSUInteger length, ResourceOptions options);
    ~BufferVk() override;

    Device *device() const override { return _device.get(); }
    StorageMode storageMode() const override { return static_cast<StorageMode>((_options >> 4) & 0xF); }
    CPUCacheMode cpuCacheMode() const override { return static_cast<CPUCacheMode>(_options & 0xF); }
    NSUInteger length() const override { return _length; }
    ResourceOptions resourceOptions() const override { return _options; }
    void *contents() const override { return storageMode() == StorageMode::Private ? nullptr : _memory.mapped; }
    void didModifyRange(Range range) override;

    VkBuffer vkBuffer() const { return _buffer; }
    // True when [offset, offset + size) lies inside the buffer.
    bool contains(NSUInteger offset, NSUInteger size) const { return offset <= _length && size <= _length - offset; }

private:
    explicit BufferVk(DeviceVk *device) : _device(device) {}
    Ref<DeviceVk> _device;
    VkBuffer _buffer{VK_NULL_HANDLE};
    Allocation _memory;
    NSUInteger _length{0};
    ResourceOptions _options{0};
};

// A texture owns its image, or, as a view, shares its parent's image through a view of its own.
class TextureVk final : public Texture {
public:
    static Ref<TextureVk> create(DeviceVk *device, const TextureDescriptor &descriptor);
    // A texture over an image someone else owns (a swapchain's), already in the general layout
    // whenever it is used.
    static Ref<TextureVk> wrap(DeviceVk *device, VkImage image, PixelFormat format, NSUInteger width,
                               NSUInteger height, VkImageUsageFlags usage);
    ~TextureVk() override;

    Device *device() const override { return _device.get(); }
    StorageMode storageMode() const override { return _storage; }
    CPUCacheMode cpuCacheMode() const override { return CPUCacheMode::DefaultCache; }
    TextureType textureType() const override { return _type; }
    PixelFormat pixelFormat() const override { return _format->format; }
    NSUInteger width() const override { return _width; }
    NSUInteger height() const override { return _height; }
    NSUInteger depth() const override { return _depth; }
    NSUInteger mipmapLevelCount() const override { return _levels; }
    NSUInteger arrayLength() const override { return _arrayLength; }
    NSUInteger sampleCount() const override { return _samples; }
    TextureUsage usage() const override { return _usage; }
    Texture *parentTexture() const override { return _parent.get(); }
    NSUInteger parentRelativeLevel() const override { return _parent ? _baseLevel - _parent->_baseLevel : 0; }
    NSUInteger parentRelativeSlice() const override { return _parent ? _baseLayer - _parent->_baseLayer : 0; }

    void replaceRegion(const Region &region, NSUInteger level, NSUInteger slice, const void *bytes,
                       NSUInteger bytesPerRow, NSUInteger bytesPerImage) override;
    void getBytes(void *bytes, NSUInteger bytesPerRow, NSUInteger bytesPerImage, const Region &region,
                  NSUInteger level, NSUInteger slice) override;
    Ref<Texture> newTextureView(PixelFormat format) override;
    Ref<Texture> newTextureView(PixelFormat format, TextureType type, Range levels, Range slices) override;

    const FormatInfo &format() const { return *_format; }
    VkImage vkImage() const { return _image; }
    VkImageView vkView() const { return _view; }
    // Usages the view supports (storage writes need VK_IMAGE_USAGE_STORAGE_BIT).
    VkImageUsageFlags vkUsage() const { return _vkUsage; }
    // Slices of this texture: array layers, or six faces per cube.
    NSUInteger sliceCount() const { return _layerCount; }
    Size levelSize(NSUInteger level) const;
    // The image subresource of one level and slice of this texture (views map onto the parent's).
    VkImageSubresourceLayers subresource(NSUInteger level, NSUInteger slice) const;
    // The aspect a copy moves: depth for depth-stencil textures (the stencil only through an
    // X32_Stencil8 view).
    VkImageAspectFlags copyAspect() const;
    // Checks a copy region against one level and slice; logs and returns false when it does not fit.
    bool checkRegion(const char *what, Origin origin, Size size, NSUInteger level, NSUInteger slice) const;

    // Reads any level and slice into tightly packed rows (the test read-back path).
    bool readTight(NSUInteger level, NSUInteger slice, std::vector<uint8_t> *out);

private:
    explicit TextureVk(DeviceVk *device) : _device(device) {}
    bool createView(VkImageViewType viewType);
    bool copyRegion(bool upload, const Region &region, NSUInteger level, NSUInteger slice, uint8_t *bytes,
                    NSUInteger bytesPerRow, NSUInteger bytesPerImage);

    Ref<DeviceVk> _device;
    Ref<TextureVk> _parent; // keeps the image alive for a view
    const FormatInfo *_format{nullptr};
    VkImage _image{VK_NULL_HANDLE};
    VkImageView _view{VK_NULL_HANDLE};
    Allocation _memory; // empty for a view
    TextureType _type{TextureType::Type2D};
    StorageMode _storage{StorageMode::Shared};
    TextureUsage _usage{TextureUsageShaderRead};
    NSUInteger _width{1}, _height{1}, _depth{1};
    NSUInteger _levels{1}, _arrayLength{1}, _samples{1};
    NSUInteger _baseLevel{0}, _baseLayer{0}, _layerCount{1};
    bool _mutableFormat{false};
    bool _external{false};
    VkImageUsageFlags _vkUsage{0};
    VkImageUsageFlags _imageUsage{0}; // what the image was created with (the root's)
};

class SamplerVk final : public SamplerState {
public:
    static Ref<SamplerVk> create(DeviceVk *device, const SamplerDescriptor &descriptor);
    ~SamplerVk() override;
    Device *device() const override { return _device.get(); }
    // The comparing variant serves depth textures sampled with a reference value.
    VkSampler vkSampler(bool depthCompare) const { return depthCompare && _compare ? _compare : _plain; }

private:
    explicit SamplerVk(DeviceVk *device) : _device(device) {}
    Ref<DeviceVk> _device;
    VkSampler _plain{VK_NULL_HANDLE};
    VkSampler _compare{VK_NULL_HANDLE};
};

} // namespace mtl::internal
