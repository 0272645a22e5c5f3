#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "base/Ptr.h"
#include "core/ArrayBuffer.h"
#include "core/assets/Asset.h"
#include "core/assets/TextureBase.h"

namespace ox {

// Pixels held in a script array buffer, with their description.
struct IMemoryImageSource {
    IntrusivePtr<ArrayBuffer> data;
    bool compressed{false};
    uint32_t width{0};
    uint32_t height{0};
    PixelFormat format{PIXEL_FORMAT_RGBA8};
    std::vector<uint32_t> mipmapLevelDataSize;
};

// The pixels of one image in memory: level 0 followed by further levels when the image
// carries a whole mip chain. Sizes and level sizes are outside input; the byte length of the
// data is kept so that every reader can check them.
class ImageAsset final : public Asset {
public:
    ImageAsset() = default;
    ~ImageAsset() override;

    // Takes an ox::Image * (its pixel block is taken over) or an IMemoryImageSource (its
    // buffer is shared); anything else is logged and ignored.
    void setNativeAsset(const std::any &value) override;

    const uint8_t *getData() const { return _data; }
    // Pixels that live in a script buffer: bytes [offset, offset + length) of it, the buffer
    // held while the image may read them. A range outside the buffer, or no buffer, leaves the
    // image without data.
    void setData(IntrusivePtr<ArrayBuffer> buffer, uint32_t offset, uint32_t length);
    uint32_t getDataLength() const { return _dataLength; }
    // What the bytes live in: a script buffer (getDataBuffer), or a block taken from an ox::Image
    // (getDataBlock, shared by every image and view naming it, freed when the last one goes and
    // safe to let go of on any thread). At most one is set.
    const IntrusivePtr<ArrayBuffer> &getDataBuffer() const { return _arrayBuffer; }
    std::shared_ptr<const void> getDataBlock() const { return _block; }
    uint32_t getWidth() const { return _width; }
    uint32_t getHeight() const { return _height; }
    PixelFormat getFormat() const { return _format; }
    const std::string &getUrl() const { return _url; }
    const std::vector<uint32_t> &getMipmapLevelDataSize() const { return _mipmapLevelDataSize; }
    void setWidth(uint32_t width) { _width = width; }
    void setHeight(uint32_t height) { _height = height; }
    void setFormat(PixelFormat format) { _format = format; }
    void setUrl(const std::string &url) { _url = url; }
    void setMipmapLevelDataSize(const std::vector<uint32_t> &sizes) { _mipmapLevelDataSize = sizes; }
    void setNeedFreeData(bool flag);
    void setFixedFormat(PixelFormat format) {
        _format = format;
        _isFormatFixed = true;
    }
    bool isFormatFixed() const { return _isFormatFixed; }
    bool isCompressed() const { return TextureBase::isCompressedFormat(_format); }

    // Level 0 as a new image pointing into these bytes, keeping what they live in.
    IntrusivePtr<ImageAsset> extractMipmap0() const;
    // One image per level (this image itself when it carries no level sizes); empty, with a log
    // line, when the level sizes overrun the data.
    std::vector<IntrusivePtr<ImageAsset>> extractMipmaps();

private:
    void freeOwnedData();
    IntrusivePtr<ImageAsset> viewOf(uint32_t offset, uint32_t length, uint32_t width, uint32_t height) const;

    const uint8_t *_data{nullptr};
    uint32_t _dataLength{0};
    PixelFormat _format{PIXEL_FORMAT_RGBA8};
    uint32_t _width{0};
    uint32_t _height{0};
    bool _isFormatFixed{false};
    // The malloc'ed block taken from an ox::Image: only this is ever freed, whatever script
    // sets the free flag to.
    struct PixelBlock {
        uint8_t *bytes{nullptr};
        bool free{true};
        ~PixelBlock();
    };
    std::shared_ptr<PixelBlock> _block;
    IntrusivePtr<ArrayBuffer> _arrayBuffer;
    std::string _url;
    std::vector<uint32_t> _mipmapLevelDataSize;
};

} // namespace ox
