#include "layers/metal/internal/ResourcesVk.h"

#include "base/Log.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include "layers/metal/internal/VkCheck.h"

namespace mtl::internal {

// ---------------------------------------------------------------------------------------------
// Buffers

Ref<BufferVk> BufferVk::create(DeviceVk *device, NSUInteger length, ResourceOptions options) {
    auto storage = static_cast<StorageMode>((options >> ResourceStorageModeShift) & 0xF);
    OX_FAIL_IF(length == 0 || storage > StorageMode::Memoryless, nullptr,
               "Metal layer: newBuffer with length %llu and options %llu is not valid",
               static_cast<unsigned long long>(length), static_cast<unsigned long long>(options));
    OX_FAIL_IF(storage == StorageMode::Memoryless, nullptr, "Metal layer: buffers cannot be memoryless");
    OX_FAIL_IF(length > device->maxBufferLength(), nullptr,
               "Metal layer: newBuffer with length %llu is longer than the device's largest buffer (%llu bytes)",
               static_cast<unsigned long long>(length), static_cast<unsigned long long>(device->maxBufferLength()));
    Ref<BufferVk> buffer(new (std::nothrow) BufferVk(device));
    if (!buffer) return nullptr;
    buffer->_length = length;
    buffer->_options = options;
    VkBufferCreateInfo info{VK_STRUCTURE_TYPE_BUFFER_CREATE_INFO};
    info.size = length;
    // A Metal buffer may serve as anything; the usage does not depend on the options.
    info.usage = VK_BUFFER_USAGE_TRANSFER_SRC_BIT | VK_BUFFER_USAGE_TRANSFER_DST_BIT |
                 VK_BUFFER_USAGE_UNIFORM_BUFFER_BIT | VK_BUFFER_USAGE_STORAGE_BUFFER_BIT |
                 VK_BUFFER_USAGE_VERTEX_BUFFER_BIT | VK_BUFFER_USAGE_INDEX_BUFFER_BIT |
                 VK_BUFFER_USAGE_INDIRECT_BUFFER_BIT;
    info.sharingMode = VK_SHARING_MODE_EXCLUSIVE;
    OX_VK_FAIL_IF(vkCreateBuffer, (device->vkDevice(), &info, nullptr, &buffer->_buffer), nullptr,
                  "Metal layer: cannot create a buffer of %llu bytes", static_cast<unsigned long long>(length));
    VkMemoryRequirements requirements;
    vkGetBufferMemoryRequirements(device->vkDevice(), buffer->_buffer, &requirements);
    MemoryUse use = storage == StorageMode::Private  ? MemoryUse::DeviceLocal
                    : storage == StorageMode::Shared ? MemoryUse::HostShared
                                                     : MemoryUse::HostCached;
    // The allocator and the checked bind say what failed.
    if (!device->allocator().allocate(requirements, use, false, &buffer->_memory) ||
        !OX_VK_CHECK(vkBindBufferMemory, device->vkDevice(), buffer->_buffer, buffer->_memory.memory,
                     buffer->_memory.offset)) {
        return nullptr;
    }
    return buffer;
}

BufferVk::~BufferVk() {
    if (_buffer) vkDestroyBuffer(_device->vkDevice(), _buffer, nullptr);
    _device->allocator().free(_memory);
}

void BufferVk::didModifyRange(Range range) {
    OX_FAIL_IF(storageMode() == StorageMode::Private || !contains(range.location, range.length), ,
               "Metal layer: didModifyRange outside the buffer or on private storage");
    if (_memory.coherent || range.length == 0) return;
    // Flush ranges must start and end on the atom size of the memory object.
    VkDeviceSize atom = _device->limits().nonCoherentAtomSize;
    VkDeviceSize begin = (_memory.offset + range.location) / atom * atom;
    VkDeviceSize end = _memory.offset + range.location + range.length;
    end = (end + atom - 1) / atom * atom;
    VkMappedMemoryRange flush{VK_STRUCTURE_TYPE_MAPPED_MEMORY_RANGE};
    flush.memory = _memory.memory;
    flush.offset = begin;
    flush.size = end - begin;
    OX_VK_CHECK(vkFlushMappedMemoryRanges, _device->vkDevice(), 1, &flush);
}

// ---------------------------------------------------------------------------------------------
// Textures

namespace {

struct TypeForm {
    TextureType type;
    VkImageType imageType;
    VkImageViewType viewType;
};
constexpr TypeForm kTypeForms[] = {
    {TextureType::Type1D, VK_IMAGE_TYPE_1D, VK_IMAGE_VIEW_TYPE_1D},
    {TextureType::Type1DArray, VK_IMAGE_TYPE_1D, VK_IMAGE_VIEW_TYPE_1D_ARRAY},
    {TextureType::Type2D, VK_IMAGE_TYPE_2D, VK_IMAGE_VIEW_TYPE_2D},
    {TextureType::Type2DArray, VK_IMAGE_TYPE_2D, VK_IMAGE_VIEW_TYPE_2D_ARRAY},
    {TextureType::Type2DMultisample, VK_IMAGE_TYPE_2D, VK_IMAGE_VIEW_TYPE_2D},
    {TextureType::TypeCube, VK_IMAGE_TYPE_2D, VK_IMAGE_VIEW_TYPE_CUBE},
    {TextureType::Type3D, VK_IMAGE_TYPE_3D, VK_IMAGE_VIEW_TYPE_3D},
};

const TypeForm *typeForm(TextureType type) {
    for (const TypeForm &form : kTypeForms) {
        if (form.type == type) return &form;
    }
    return nullptr;
}

// Bytes of every level and slice of an image, in 64 bits: extents each within their limits can
// together be more than the device makes.
uint64_t imageBytes(const FormatInfo &format, const VkImageCreateInfo &info) {
    uint64_t total = 0;
    for (uint32_t level = 0; level < info.mipLevels; ++level) {
        const uint64_t width = std::max(info.extent.width >> level, 1u);
        const uint64_t height = std::max(info.extent.height >> level, 1u);
        const uint64_t depth = std::max(info.extent.depth >> level, 1u);
        total += (width + format.blockWidth - 1) / format.blockWidth * ((height + format.blockHeight - 1) / format.blockHeight) *
                 depth * format.blockBytes;
    }
    return total * info.arrayLayers * info.samples;
}

NSUInteger fullMipCount(NSUInteger largest) {
    NSUInteger count = 1;
    while (largest > 1) {
        largest >>= 1;
        ++count;
    }
    return count;
}

// The image usages that a format supports among those wanted.
VkImageUsageFlags supportedUsage(const DeviceVk &device, VkFormat format, VkImageUsageFlags wanted) {
    struct Need {
        VkImageUsageFlags usage;
        VkFormatFeatureFlags feature;
    };
    static constexpr Need kNeeds[] = {
        {VK_IMAGE_USAGE_TRANSFER_SRC_BIT, VK_FORMAT_FEATURE_TRANSFER_SRC_BIT},
        {VK_IMAGE_USAGE_TRANSFER_DST_BIT, VK_FORMAT_FEATURE_TRANSFER_DST_BIT},
        {VK_IMAGE_USAGE_SAMPLED_BIT, VK_FORMAT_FEATURE_SAMPLED_IMAGE_BIT},
        {VK_IMAGE_USAGE_STORAGE_BIT, VK_FORMAT_FEATURE_STORAGE_IMAGE_BIT},
        {VK_IMAGE_USAGE_COLOR_ATTACHMENT_BIT, VK_FORMAT_FEATURE_COLOR_ATTACHMENT_BIT},
        {VK_IMAGE_USAGE_DEPTH_STENCIL_ATTACHMENT_BIT, VK_FORMAT_FEATURE_DEPTH_STENCIL_ATTACHMENT_BIT},
    };
    VkImageUsageFlags result = 0;
    for (const Need &need : kNeeds) {
        if ((wanted & need.usage) && device.formatSupports(format, need.feature)) result |= need.usage;
    }
    return result;
}

VkComponentMapping swizzleFor(const FormatInfo &info) {
    if (info.alphaOnly) {
        return {VK_COMPONENT_SWIZZLE_ZERO, VK_COMPONENT_SWIZZLE_ZERO, VK_COMPONENT_SWIZZLE_ZERO,
                VK_COMPONENT_SWIZZLE_R};
    }
    return {};
}

bool validDescriptor(const TextureDescriptor &d, const TypeForm &form) {
    const bool multisample = d.textureType == TextureType::Type2DMultisample;
    const bool is3D = d.textureType == TextureType::Type3D;
    const bool is1D = form.imageType == VK_IMAGE_TYPE_1D;
    const bool arrayed = d.textureType == TextureType::Type1DArray || d.textureType == TextureType::Type2DArray;
    const bool cube = d.textureType == TextureType::TypeCube;
    const NSUInteger largest = std::max({d.width, d.height, is3D ? d.depth : NSUInteger{1}});
    return d.width > 0 && d.height > 0 && d.depth > 0 && d.arrayLength > 0 && d.mipmapLevelCount > 0 &&
           d.sampleCount > 0 && (!is1D || d.height == 1) && (is3D || d.depth == 1) &&
           (arrayed || d.arrayLength == 1) && (!cube || d.width == d.height) &&
           (multisample ? d.mipmapLevelCount == 1 && d.sampleCount > 1 : d.sampleCount == 1) &&
           d.mipmapLevelCount <= fullMipCount(largest) && d.width <= UINT32_MAX && d.height <= UINT32_MAX &&
           d.depth <= UINT32_MAX && d.arrayLength <= UINT32_MAX;
}

// Every texture can be copied and sampled; the rest follows what it is made for.
VkImageUsageFlags wantedUsage(const FormatInfo &format, TextureUsage textureUsage) {
    const bool depthFormat = format.aspects & VK_IMAGE_ASPECT_DEPTH_BIT;
    VkImageUsageFlags wanted = VK_IMAGE_USAGE_TRANSFER_SRC_BIT | VK_IMAGE_USAGE_TRANSFER_DST_BIT |
                               VK_IMAGE_USAGE_SAMPLED_BIT;
    if ((textureUsage & TextureUsageShaderWrite) && !format.alphaOnly) wanted |= VK_IMAGE_USAGE_STORAGE_BIT;
    if ((textureUsage & TextureUsageRenderTarget) || textureUsage == TextureUsageUnknown) {
        wanted |= depthFormat ? VK_IMAGE_USAGE_DEPTH_STENCIL_ATTACHMENT_BIT : VK_IMAGE_USAGE_COLOR_ATTACHMENT_BIT;
    }
    if (format.alphaOnly) wanted &= ~VK_IMAGE_USAGE_COLOR_ATTACHMENT_BIT;
    return wanted;
}

// Every image lives in the general layout, so no encoder ever has to know an image's history.
bool toGeneralLayout(DeviceVk &device, VkImage image, VkImageAspectFlags aspects) {
    return device.runNow(
        [image, aspects](VkCommandBuffer cmd, VkBuffer) {
            VkImageMemoryBarrier2 barrier{VK_STRUCTURE_TYPE_IMAGE_MEMORY_BARRIER_2};
            barrier.srcStageMask = VK_PIPELINE_STAGE_2_NONE;
            barrier.dstStageMask = VK_PIPELINE_STAGE_2_ALL_COMMANDS_BIT;
            barrier.dstAccessMask = VK_ACCESS_2_MEMORY_READ_BIT | VK_ACCESS_2_MEMORY_WRITE_BIT;
            barrier.oldLayout = VK_IMAGE_LAYOUT_UNDEFINED;
            barrier.newLayout = VK_IMAGE_LAYOUT_GENERAL;
            barrier.srcQueueFamilyIndex = barrier.dstQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
            barrier.image = image;
            barrier.subresourceRange = {aspects, 0, VK_REMAINING_MIP_LEVELS, 0, VK_REMAINING_ARRAY_LAYERS};
            VkDependencyInfo dependency{VK_STRUCTURE_TYPE_DEPENDENCY_INFO};
            dependency.imageMemoryBarrierCount = 1;
            dependency.pImageMemoryBarriers = &barrier;
            vkCmdPipelineBarrier2(cmd, &dependency);
        },
        0, nullptr, nullptr);
}

} // namespace

Ref<TextureVk> TextureVk::create(DeviceVk *device, const TextureDescriptor &d) {
    const FormatInfo *format = formatInfo(d.pixelFormat);
    const TypeForm *form = typeForm(d.textureType);
    OX_FAIL_IF(!format || format->format == PixelFormat::X32_Stencil8 || !form, nullptr,
               "Metal layer: texture of pixel format %u and type %u is not supported",
               static_cast<unsigned>(d.pixelFormat), static_cast<unsigned>(d.textureType));
    const bool cube = d.textureType == TextureType::TypeCube;
    OX_FAIL_IF(!validDescriptor(d, *form), nullptr,
               "Metal layer: texture descriptor is not valid (%llux%llux%llu, %llu levels, %llu slices, %llu samples)",
               static_cast<unsigned long long>(d.width), static_cast<unsigned long long>(d.height),
               static_cast<unsigned long long>(d.depth), static_cast<unsigned long long>(d.mipmapLevelCount),
               static_cast<unsigned long long>(d.arrayLength), static_cast<unsigned long long>(d.sampleCount));
    Ref<TextureVk> texture(new (std::nothrow) TextureVk(device));
    if (!texture) return nullptr;
    texture->_format = format;
    texture->_type = d.textureType;
    texture->_storage = d.storageMode;
    texture->_usage = d.usage;
    texture->_width = d.width;
    texture->_height = d.height;
    texture->_depth = d.depth;
    texture->_levels = d.mipmapLevelCount;
    texture->_arrayLength = d.arrayLength;
    texture->_samples = d.sampleCount;
    texture->_layerCount = cube ? 6 : d.arrayLength;

    const VkImageUsageFlags usage = supportedUsage(*device, format->vkFormat, wantedUsage(*format, d.usage));
    OX_FAIL_IF(!(usage & (VK_IMAGE_USAGE_TRANSFER_DST_BIT | VK_IMAGE_USAGE_SAMPLED_BIT)), nullptr,
               "Metal layer: pixel format %u cannot be used on this device", static_cast<unsigned>(d.pixelFormat));
    texture->_mutableFormat = (d.usage & TextureUsagePixelFormatView) || format->srgbSibling != PixelFormat::Invalid;

    VkImageCreateInfo info{VK_STRUCTURE_TYPE_IMAGE_CREATE_INFO};
    info.flags = (cube ? VK_IMAGE_CREATE_CUBE_COMPATIBLE_BIT : 0) |
                 (texture->_mutableFormat ? VK_IMAGE_CREATE_MUTABLE_FORMAT_BIT : 0);
    info.imageType = form->imageType;
    info.format = format->vkFormat;
    info.extent = {static_cast<uint32_t>(d.width), static_cast<uint32_t>(d.height), static_cast<uint32_t>(d.depth)};
    info.mipLevels = static_cast<uint32_t>(d.mipmapLevelCount);
    info.arrayLayers = static_cast<uint32_t>(texture->_layerCount);
    info.samples = static_cast<VkSampleCountFlagBits>(d.sampleCount);
    info.tiling = VK_IMAGE_TILING_OPTIMAL;
    info.usage = usage;
    info.initialLayout = VK_IMAGE_LAYOUT_UNDEFINED;

    VkImageFormatProperties limits{};
    OX_FAIL_IF(!device->supportsTextureSampleCount(d.sampleCount) ||
                   !OX_VK_CHECK(vkGetPhysicalDeviceImageFormatProperties, device->vkPhysicalDevice(), info.format,
                                info.imageType, info.tiling, info.usage, info.flags, &limits) ||
               info.extent.width > limits.maxExtent.width || info.extent.height > limits.maxExtent.height ||
               info.extent.depth > limits.maxExtent.depth || info.arrayLayers > limits.maxArrayLayers ||
               !(limits.sampleCounts & info.samples), nullptr,
               "Metal layer: the device cannot make a %ux%ux%u texture of pixel format %u with %u slices",
               info.extent.width, info.extent.height, info.extent.depth, static_cast<unsigned>(d.pixelFormat),
               info.arrayLayers);
    const uint64_t bytes = imageBytes(*format, info);
    OX_FAIL_IF(bytes > limits.maxResourceSize || bytes > device->maxBufferLength(), nullptr,
               "Metal layer: a %ux%ux%u texture with %u slices and %u levels takes %llu bytes, more than the device "
               "makes in one texture (%llu) or one allocation (%llu)",
               info.extent.width, info.extent.height, info.extent.depth, info.arrayLayers, info.mipLevels,
               static_cast<unsigned long long>(bytes), static_cast<unsigned long long>(limits.maxResourceSize),
               static_cast<unsigned long long>(device->maxBufferLength()));
    texture->_imageUsage = usage;
    OX_VK_FAIL_IF(vkCreateImage, (device->vkDevice(), &info, nullptr, &texture->_image), nullptr,
                  "Metal layer: cannot create a texture");
    VkMemoryRequirements requirements;
    vkGetImageMemoryRequirements(device->vkDevice(), texture->_image, &requirements);
    // The driver may round the image up past the estimate.
    OX_FAIL_IF(requirements.size > device->maxBufferLength(), nullptr,
               "Metal layer: a %ux%u texture needs %llu bytes, more than the device holds in one allocation (%llu)",
               info.extent.width, info.extent.height, static_cast<unsigned long long>(requirements.size),
               static_cast<unsigned long long>(device->maxBufferLength()));
    if (!device->allocator().allocate(requirements, MemoryUse::DeviceLocal, true, &texture->_memory) ||
        !OX_VK_CHECK(vkBindImageMemory, device->vkDevice(), texture->_image, texture->_memory.memory,
                     texture->_memory.offset)) {
        return nullptr;
    }
    if (!texture->createView(form->viewType)) return nullptr;
    return toGeneralLayout(*device, texture->_image, format->aspects) ? texture : nullptr;
}

bool TextureVk::createView(VkImageViewType viewType) {
    VkImageViewCreateInfo info{VK_STRUCTURE_TYPE_IMAGE_VIEW_CREATE_INFO};
    info.image = _image;
    info.viewType = viewType;
    info.format = _format->vkFormat;
    info.components = swizzleFor(*_format);
    // Views read depth-stencil textures as depth; an X32_Stencil8 view reads the stencil.
    VkImageAspectFlags aspects = _format->aspects;
    if (aspects == (VK_IMAGE_ASPECT_DEPTH_BIT | VK_IMAGE_ASPECT_STENCIL_BIT)) aspects = VK_IMAGE_ASPECT_DEPTH_BIT;
    info.subresourceRange = {aspects, static_cast<uint32_t>(_baseLevel), static_cast<uint32_t>(_levels),
                             static_cast<uint32_t>(_baseLayer), static_cast<uint32_t>(_layerCount)};
    // A view in another format may support fewer usages than its image.
    const TextureVk &root = _parent ? *_parent : *this;
    VkImageViewUsageCreateInfo usage{VK_STRUCTURE_TYPE_IMAGE_VIEW_USAGE_CREATE_INFO};
    usage.usage = supportedUsage(*_device, _format->vkFormat, root._imageUsage);
    if (_format->alphaOnly) usage.usage &= ~(VK_IMAGE_USAGE_STORAGE_BIT | VK_IMAGE_USAGE_COLOR_ATTACHMENT_BIT);
    info.pNext = &usage;
    _vkUsage = usage.usage;
    OX_VK_FAIL_IF(vkCreateImageView, (_device->vkDevice(), &info, nullptr, &_view), false,
                  "Metal layer: cannot create a texture view");
    return true;
}

Ref<TextureVk> TextureVk::wrap(DeviceVk *device, VkImage image, PixelFormat format, NSUInteger width,
                               NSUInteger height, VkImageUsageFlags usage) {
    Ref<TextureVk> texture(new (std::nothrow) TextureVk(device));
    if (!texture) return nullptr;
    texture->_format = formatInfo(format);
    texture->_image = image;
    texture->_external = true;
    texture->_storage = StorageMode::Private;
    texture->_usage = TextureUsageRenderTarget | TextureUsageShaderRead;
    texture->_width = width;
    texture->_height = height;
    texture->_imageUsage = usage;
    if (!texture->_format || !texture->createView(VK_IMAGE_VIEW_TYPE_2D)) return nullptr;
    return texture;
}

TextureVk::~TextureVk() {
    if (_view) vkDestroyImageView(_device->vkDevice(), _view, nullptr);
    if (!_parent && !_external) {
        if (_image) vkDestroyImage(_device->vkDevice(), _image, nullptr);
        _device->allocator().free(_memory);
    }
}

Ref<Texture> TextureVk::newTextureView(PixelFormat format) {
    return newTextureView(format, _type, {0, _levels}, {0, _type == TextureType::TypeCube ? 1 : _arrayLength});
}

Ref<Texture> TextureVk::newTextureView(PixelFormat format, TextureType type, Range levels, Range slices) {
    const FormatInfo *info = formatInfo(format);
    const TypeForm *form = typeForm(type);
    // Slices count 2D images, as in Metal: a cube view takes six of them (a cube texture has six).
    bool cubeView = type == TextureType::TypeCube;
    NSUInteger layersPerSlice = cubeView ? 6 : 1;
    NSUInteger available = _layerCount;
    bool sameClass = info && info->blockBytes == _format->blockBytes && info->blockWidth == _format->blockWidth &&
                     info->aspects == _format->aspects;
    bool stencilView = info && info->format == PixelFormat::X32_Stencil8 &&
                       _format->format == PixelFormat::Depth32Float_Stencil8;
    bool formatOk = info && (info == _format || stencilView ||
                             (sameClass && (_mutableFormat && ((_usage & TextureUsagePixelFormatView) ||
                                                               info->format == _format->srgbSibling))));
    bool rangeOk = levels.length > 0 && levels.location < _levels && levels.length <= _levels - levels.location &&
                   slices.length > 0 && slices.location < available && slices.length <= available - slices.location;
    bool typeOk = form && (type == _type || (_type == TextureType::TypeCube && type == TextureType::Type2DArray) ||
                           (_type == TextureType::Type2DArray && (type == TextureType::Type2D || cubeView)) ||
                           (_type == TextureType::TypeCube && type == TextureType::Type2D) ||
                           (_type == TextureType::Type1DArray && type == TextureType::Type1D));
    if (typeOk && (type == TextureType::Type2D || type == TextureType::Type1D)) typeOk = slices.length == 1;
    if (typeOk && cubeView) typeOk = slices.length == 6;
    OX_FAIL_IF(!formatOk || !rangeOk || !typeOk, nullptr,
               "Metal layer: texture view (format %u, type %u, levels %llu+%llu, slices %llu+%llu) does not fit its texture",
               static_cast<unsigned>(format), static_cast<unsigned>(type),
               static_cast<unsigned long long>(levels.location), static_cast<unsigned long long>(levels.length),
               static_cast<unsigned long long>(slices.location), static_cast<unsigned long long>(slices.length));
    Ref<TextureVk> view(new (std::nothrow) TextureVk(_device.get()));
    if (!view) return nullptr;
    view->_parent = _parent ? _parent : Ref<TextureVk>(this);
    view->_format = info;
    view->_image = _image;
    view->_type = type;
    view->_storage = _storage;
    view->_usage = _usage;
    view->_baseLevel = _baseLevel + levels.location;
    view->_levels = levels.length;
    view->_baseLayer = _baseLayer + slices.location;
    view->_layerCount = slices.length;
    view->_arrayLength = cubeView ? view->_layerCount / layersPerSlice : view->_layerCount;
    Size size = levelSize(levels.location);
    view->_width = size.width;
    view->_height = size.height;
    view->_depth = size.depth;
    view->_samples = _samples;
    view->_mutableFormat = _mutableFormat;
    if (!view->createView(form->viewType)) return nullptr;
    return view;
}

Size TextureVk::levelSize(NSUInteger level) const {
    return {std::max<NSUInteger>(1, _width >> level), std::max<NSUInteger>(1, _height >> level),
            std::max<NSUInteger>(1, _depth >> level)};
}

VkImageSubresourceLayers TextureVk::subresource(NSUInteger level, NSUInteger slice) const {
    return {copyAspect(), static_cast<uint32_t>(_baseLevel + level), static_cast<uint32_t>(_baseLayer + slice), 1};
}

VkImageAspectFlags TextureVk::copyAspect() const {
    return (_format->aspects & VK_IMAGE_ASPECT_DEPTH_BIT) ? VkImageAspectFlags{VK_IMAGE_ASPECT_DEPTH_BIT} : _format->aspects;
}

bool TextureVk::checkRegion(const char *what, Origin origin, Size size, NSUInteger level, NSUInteger slice) const {
    Size extent = levelSize(level);
    auto fits = [](NSUInteger start, NSUInteger length, NSUInteger limit) {
        return start <= limit && length <= limit - start;
    };
    // Block-compressed regions start on a block and end on a block or at the level's edge.
    auto blockAligned = [](NSUInteger start, NSUInteger length, NSUInteger limit, NSUInteger block) {
        return start % block == 0 && (length % block == 0 || start + length == limit);
    };
    bool ok = level < _levels && slice < _layerCount && _samples == 1 && size.width > 0 && size.height > 0 &&
              size.depth > 0 && fits(origin.x, size.width, extent.width) &&
              fits(origin.y, size.height, extent.height) && fits(origin.z, size.depth, extent.depth) &&
              blockAligned(origin.x, size.width, extent.width, _format->blockWidth) &&
              blockAligned(origin.y, size.height, extent.height, _format->blockHeight);
    if (!ok) {
        OX_LOGE("Metal layer: %s: region (%llu,%llu,%llu)+(%llu,%llu,%llu) at level %llu slice %llu does not fit the "
                "texture",
                what, static_cast<unsigned long long>(origin.x), static_cast<unsigned long long>(origin.y),
                static_cast<unsigned long long>(origin.z), static_cast<unsigned long long>(size.width),
                static_cast<unsigned long long>(size.height), static_cast<unsigned long long>(size.depth),
                static_cast<unsigned long long>(level), static_cast<unsigned long long>(slice));
    }
    return ok;
}

void TextureVk::replaceRegion(const Region &region, NSUInteger level, NSUInteger slice, const void *bytes,
                              NSUInteger bytesPerRow, NSUInteger bytesPerImage) {
    OX_FAIL_IF(_storage == StorageMode::Private || !bytes, ,
               "Metal layer: replaceRegion needs bytes and a texture the CPU may write (not private storage)");
    copyRegion(true, region, level, slice, static_cast<uint8_t *>(const_cast<void *>(bytes)), bytesPerRow,
               bytesPerImage);
}

void TextureVk::getBytes(void *bytes, NSUInteger bytesPerRow, NSUInteger bytesPerImage, const Region &region,
                         NSUInteger level, NSUInteger slice) {
    OX_FAIL_IF(_storage == StorageMode::Private || !bytes, ,
               "Metal layer: getBytes needs memory and a texture the CPU may read (not private storage)");
    copyRegion(false, region, level, slice, static_cast<uint8_t *>(bytes), bytesPerRow, bytesPerImage);
}

bool TextureVk::readTight(NSUInteger level, NSUInteger slice, std::vector<uint8_t> *out) {
    Size size = levelSize(level);
    NSUInteger rowBytes = (size.width + _format->blockWidth - 1) / _format->blockWidth * _format->blockBytes;
    NSUInteger rows = (size.height + _format->blockHeight - 1) / _format->blockHeight;
    out->assign(rowBytes * rows * size.depth, 0);
    return copyRegion(false, {{0, 0, 0}, size}, level, slice, out->data(), rowBytes, rowBytes * rows);
}

bool TextureVk::copyRegion(bool upload, const Region &region, NSUInteger level, NSUInteger slice, uint8_t *bytes,
                           NSUInteger bytesPerRow, NSUInteger bytesPerImage) {
    const char *what = upload ? "replaceRegion" : "getBytes";
    if (!checkRegion(what, region.origin, region.size, level, slice)) return false;
    const FormatInfo &f = *_format;
    NSUInteger blocksWide = (region.size.width + f.blockWidth - 1) / f.blockWidth;
    NSUInteger rows = (region.size.height + f.blockHeight - 1) / f.blockHeight;
    NSUInteger depth = region.size.depth;
    NSUInteger rowBytes = blocksWide * f.blockBytes;
    if (bytesPerImage == 0 && depth == 1) bytesPerImage = bytesPerRow * rows;
    // The caller's pitches must hold a row and an image; sizes are bounded before they are multiplied.
    OX_FAIL_IF(bytesPerRow < rowBytes || rows > UINT32_MAX ||
               bytesPerImage / std::max<NSUInteger>(rows, 1) < bytesPerRow ||
               (depth > 1 && bytesPerImage > (NSUInteger{1} << 40) / depth), false,
               "Metal layer: %s: bytesPerRow %llu or bytesPerImage %llu too small for the region", what,
               static_cast<unsigned long long>(bytesPerRow), static_cast<unsigned long long>(bytesPerImage));
    VkDeviceSize tightImage = rowBytes * rows;
    VkDeviceSize stagingSize = tightImage * depth;
    // Rows are repacked tightly in the staging memory, so any caller pitch works.
    auto moveRows = [=](uint8_t *staging, bool toStaging) {
        if (bytesPerRow == rowBytes && bytesPerImage == tightImage) {
            toStaging ? std::memcpy(staging, bytes, stagingSize) : std::memcpy(bytes, staging, stagingSize);
            return;
        }
        for (NSUInteger z = 0; z < depth; ++z) {
            for (NSUInteger r = 0; r < rows; ++r) {
                uint8_t *packed = staging + z * tightImage + r * rowBytes;
                uint8_t *caller = bytes + z * bytesPerImage + r * bytesPerRow;
                toStaging ? std::memcpy(packed, caller, rowBytes) : std::memcpy(caller, packed, rowBytes);
            }
        }
    };
    auto pack = [=](uint8_t *staging) { moveRows(staging, true); };
    auto unpack = [=](const uint8_t *staging) { moveRows(const_cast<uint8_t *>(staging), false); };
    VkBufferImageCopy copy{};
    copy.imageSubresource = subresource(level, slice);
    copy.imageOffset = {static_cast<int32_t>(region.origin.x), static_cast<int32_t>(region.origin.y),
                        static_cast<int32_t>(region.origin.z)};
    copy.imageExtent = {static_cast<uint32_t>(region.size.width), static_cast<uint32_t>(region.size.height),
                        static_cast<uint32_t>(region.size.depth)};
    VkImage image = _image;
    auto record = [=](VkCommandBuffer cmd, VkBuffer staging) {
        if (upload) {
            vkCmdCopyBufferToImage(cmd, staging, image, VK_IMAGE_LAYOUT_GENERAL, 1, &copy);
        } else {
            vkCmdCopyImageToBuffer(cmd, image, VK_IMAGE_LAYOUT_GENERAL, staging, 1, &copy);
        }
    };
    if (upload) return _device->runNow(record, stagingSize, pack, nullptr);
    return _device->runNow(record, stagingSize, nullptr, unpack);
}

// ---------------------------------------------------------------------------------------------
// Samplers

namespace {

VkFilter toVk(SamplerMinMagFilter filter) {
    return filter == SamplerMinMagFilter::Linear ? VK_FILTER_LINEAR : VK_FILTER_NEAREST;
}

VkSamplerAddressMode toVk(SamplerAddressMode mode, bool mirrorClamp) {
    switch (mode) {
    case SamplerAddressMode::Repeat: return VK_SAMPLER_ADDRESS_MODE_REPEAT;
    case SamplerAddressMode::MirrorRepeat: return VK_SAMPLER_ADDRESS_MODE_MIRRORED_REPEAT;
    case SamplerAddressMode::MirrorClampToEdge:
        return mirrorClamp ? VK_SAMPLER_ADDRESS_MODE_MIRROR_CLAMP_TO_EDGE : VK_SAMPLER_ADDRESS_MODE_CLAMP_TO_EDGE;
    case SamplerAddressMode::ClampToZero:
    case SamplerAddressMode::ClampToBorderColor: return VK_SAMPLER_ADDRESS_MODE_CLAMP_TO_BORDER;
    default: return VK_SAMPLER_ADDRESS_MODE_CLAMP_TO_EDGE;
    }
}

bool usesBorder(const SamplerDescriptor &d, SamplerAddressMode mode) {
    return d.sAddressMode == mode || d.tAddressMode == mode || d.rAddressMode == mode;
}

} // namespace

Ref<SamplerVk> SamplerVk::create(DeviceVk *device, const SamplerDescriptor &d) {
    Ref<SamplerVk> sampler(new (std::nothrow) SamplerVk(device));
    if (!sampler) return nullptr;
    VkSamplerCreateInfo info{VK_STRUCTURE_TYPE_SAMPLER_CREATE_INFO};
    info.magFilter = toVk(d.magFilter);
    info.minFilter = toVk(d.minFilter);
    info.mipmapMode = d.mipFilter == SamplerMipFilter::Linear ? VK_SAMPLER_MIPMAP_MODE_LINEAR
                                                              : VK_SAMPLER_MIPMAP_MODE_NEAREST;
    bool mirrorClamp = device->mirrorClampToEdge();
    info.addressModeU = toVk(d.sAddressMode, mirrorClamp);
    info.addressModeV = toVk(d.tAddressMode, mirrorClamp);
    info.addressModeW = toVk(d.rAddressMode, mirrorClamp);
    float maxAnisotropy = std::min(static_cast<float>(std::max<NSUInteger>(d.maxAnisotropy, 1)),
                                   device->limits().maxSamplerAnisotropy);
    info.anisotropyEnable = device->samplerAnisotropy() && maxAnisotropy > 1.0f;
    info.maxAnisotropy = info.anisotropyEnable ? maxAnisotropy : 1.0f;
    // ClampToZero reads transparent black outside the texture, whatever the border colour says.
    static constexpr VkBorderColor kBorders[] = {VK_BORDER_COLOR_FLOAT_TRANSPARENT_BLACK,
                                                 VK_BORDER_COLOR_FLOAT_OPAQUE_BLACK,
                                                 VK_BORDER_COLOR_FLOAT_OPAQUE_WHITE};
    info.borderColor = usesBorder(d, SamplerAddressMode::ClampToZero) ||
                               static_cast<uint32_t>(d.borderColor) > 2
                           ? VK_BORDER_COLOR_FLOAT_TRANSPARENT_BLACK
                           : kBorders[static_cast<uint32_t>(d.borderColor)];
    float lodMin = std::isfinite(d.lodMinClamp) ? std::max(d.lodMinClamp, 0.0f) : 0.0f;
    float lodMax = std::isnan(d.lodMaxClamp) ? VK_LOD_CLAMP_NONE : std::max(d.lodMaxClamp, lodMin);
    info.minLod = lodMin;
    info.maxLod = lodMax;
    if (d.mipFilter == SamplerMipFilter::NotMipmapped) {
        // Only the base level is read.
        info.minLod = 0.0f;
        info.maxLod = 0.25f;
    }
    if (!d.normalizedCoordinates) {
        // Pixel coordinates allow one filter, no mipmaps and clamping only.
        info.unnormalizedCoordinates = VK_TRUE;
        info.minFilter = info.magFilter;
        info.mipmapMode = VK_SAMPLER_MIPMAP_MODE_NEAREST;
        info.minLod = info.maxLod = 0.0f;
        info.anisotropyEnable = VK_FALSE;
        info.addressModeU = info.addressModeV = info.addressModeW = VK_SAMPLER_ADDRESS_MODE_CLAMP_TO_EDGE;
    }
    OX_VK_FAIL_IF(vkCreateSampler, (device->vkDevice(), &info, nullptr, &sampler->_plain), nullptr,
                  "Metal layer: cannot create a sampler state");
    // Pixel-coordinate samplers cannot compare in Vulkan; they sample depth textures plainly.
    if (d.compareFunction != CompareFunction::Never && static_cast<uint32_t>(d.compareFunction) <= 7 &&
        d.normalizedCoordinates) {
        info.compareEnable = VK_TRUE;
        // Metal's compare functions have Vulkan's numbers.
        info.compareOp = static_cast<VkCompareOp>(d.compareFunction);
        OX_VK_FAIL_IF(vkCreateSampler, (device->vkDevice(), &info, nullptr, &sampler->_compare), nullptr,
                      "Metal layer: cannot create a comparing sampler state");
    }
    return sampler;
}

SamplerVk::~SamplerVk() {
    if (_plain) vkDestroySampler(_device->vkDevice(), _plain, nullptr);
    if (_compare) vkDestroySampler(_device->vkDevice(), _compare, nullptr);
}

} // namespace mtl::internal
