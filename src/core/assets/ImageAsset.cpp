#include "core/assets/ImageAsset.h"

#include <algorithm>
#include <cstdlib>

#include "base/Log.h"
#include "platform/io/Image.h"

namespace ox {

ImageAsset::~ImageAsset() = default;

ImageAsset::PixelBlock::~PixelBlock() {
    if (free) std::free(bytes);
}

void ImageAsset::freeOwnedData() { _block.reset(); }

void ImageAsset::setNeedFreeData(bool flag) {
    if (_block) _block->free = flag;
}

void ImageAsset::setNativeAsset(const std::any &value) {
    if (!value.has_value()) return;
    if (auto *const *imagePtr = std::any_cast<Image *>(&value)) {
        Image *image = *imagePtr;
        OX_FAIL_IF(!image, , "ImageAsset::setNativeAsset: null image");
        // A block taken earlier would otherwise be lost.
        freeOwnedData();
        _dataLength = image->getData() ? image->getDataLen() : 0;
        _arrayBuffer = nullptr;
        _block = std::make_shared<PixelBlock>();
        _block->bytes = image->releaseData();
        _data = _block->bytes;
        _width = static_cast<uint32_t>(std::max(image->getWidth(), 0));
        _height = static_cast<uint32_t>(std::max(image->getHeight(), 0));
        _format = static_cast<PixelFormat>(image->getRenderFormat());
        _url = image->getFilePath();
        _mipmapLevelDataSize = image->getMipmapLevelDataSize();
        return;
    }
    if (const auto *source = std::any_cast<IMemoryImageSource>(&value)) {
        // The bytes now belong to the buffer: nothing of ours may be freed in their place.
        freeOwnedData();
        _arrayBuffer = source->data;
        _data = _arrayBuffer ? _arrayBuffer->getData() : nullptr;
        _dataLength = _data ? _arrayBuffer->byteLength() : 0;
        _width = source->width;
        _height = source->height;
        _format = source->format;
        _mipmapLevelDataSize = source->mipmapLevelDataSize;
        return;
    }
    OX_LOGW("ImageAsset::setNativeAsset, unknown type!");
}

void ImageAsset::setData(IntrusivePtr<ArrayBuffer> buffer, uint32_t offset, uint32_t length) {
    freeOwnedData();
    _arrayBuffer = std::move(buffer);
    uint8_t *bytes = _arrayBuffer ? _arrayBuffer->getData() : nullptr;
    const bool inside = bytes && uint64_t{offset} + length <= _arrayBuffer->byteLength();
    _data = inside ? bytes + offset : nullptr;
    _dataLength = inside ? length : 0;
}

IntrusivePtr<ImageAsset> ImageAsset::viewOf(uint32_t offset, uint32_t length, uint32_t width,
                                            uint32_t height) const {
    IntrusivePtr<ImageAsset> image(new ImageAsset());
    image->_data = _data ? _data + offset : nullptr;
    image->_block = _block;
    image->_arrayBuffer = _arrayBuffer;
    image->_dataLength = _data ? length : 0;
    image->_format = _format;
    image->_width = width;
    image->_height = height;
    image->_uuid = _uuid;
    return image;
}

IntrusivePtr<ImageAsset> ImageAsset::extractMipmap0() const { return viewOf(0, _dataLength, _width, _height); }

std::vector<IntrusivePtr<ImageAsset>> ImageAsset::extractMipmaps() {
    if (_mipmapLevelDataSize.empty()) return {IntrusivePtr<ImageAsset>(this)};
    uint64_t total = 0;
    for (const uint32_t size : _mipmapLevelDataSize) total += size;
    OX_FAIL_IF(total > _dataLength, {},
               "ImageAsset: mip level sizes (%llu bytes) overrun the image data (%u bytes)",
               static_cast<unsigned long long>(total), _dataLength);
    std::vector<IntrusivePtr<ImageAsset>> levels;
    levels.reserve(_mipmapLevelDataSize.size());
    uint32_t offset = 0;
    uint32_t width = _width;
    uint32_t height = _height;
    for (const uint32_t size : _mipmapLevelDataSize) {
        levels.push_back(viewOf(offset, size, width, height));
        offset += size;
        width = std::max(width, 2U) / 2;
        height = std::max(height, 2U) / 2;
    }
    return levels;
}

} // namespace ox
