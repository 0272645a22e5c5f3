#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "base/RefCounted.h"
#include "gfx/base/GFXDef.h"

namespace ox {

// One image file turned into a block of pixels or of compressed-texture data, with its size and
// pixel format, ready for upload; uncompressed RGB and RGBA images can be saved as PNG or JPEG.
// Image files are outside input (hot update replaces them): every decoder checks the file's
// fields against its length and fails cleanly on anything it cannot trust. PNG, JPEG and WebP
// images are decoded up to 16384 pixels a side and 8192 × 8192 pixels in all, a mipmap
// container's levels up to 256 MiB together; a JPEG whose data ends before half of its rows
// fails (later ends keep the grey rows libjpeg fills in).
class Image : public RefCounted {
public:
    // What the file was detected as.
    enum class Format : int32_t {
        JPG = 0,
        PNG = 1,
        WEBP = 2,
        PVR = 3,
        ETC = 4,
        ETC2 = 5,
        ASTC = 6,
        COMPRESSED_MIPMAP = 7,
        UNKNOWN = 9,
    };

    Image() = default;
    ~Image() override;
    Image(const Image &) = delete;
    Image &operator=(const Image &) = delete;

    // Reads the file through the file utilities; an empty or missing file gives false.
    bool initWithImageFile(const std::string &path);
    // Undoes an OXZ or gzip wrapper, then decodes by the detected format.
    bool initWithImageData(const unsigned char *data, uint32_t dataLen);
    // Copies width × height RGBA8 pixels; refuses data shorter than that.
    bool initWithRawData(const unsigned char *data, uint32_t dataLen, int32_t width, int32_t height,
                         int32_t bitsPerComponent, bool preMulti);

    static Format detectFormat(const unsigned char *data, uint32_t dataLen);
    static bool isPng(const unsigned char *data, uint32_t dataLen);
    static bool isJpg(const unsigned char *data, uint32_t dataLen);
    static bool isWebp(const unsigned char *data, uint32_t dataLen);
    static bool isPvr(const unsigned char *data, uint32_t dataLen);
    static bool isEtc(const unsigned char *data, uint32_t dataLen);
    static bool isEtc2(const unsigned char *data, uint32_t dataLen);
    static bool isASTC(const unsigned char *data, uint32_t dataLen);
    // The compressed-mipmap container magic.
    static bool isCompressed(const unsigned char *data, uint32_t dataLen);
    // The format of an ASTC header's block footprint (bytes 4 and 5).
    static gfx::Format getASTCFormat(const unsigned char *header);

    // Per-format decoders, for an image that holds nothing yet.
    bool initWithPngData(const unsigned char *data, uint32_t dataLen);
    bool initWithJpgData(const unsigned char *data, uint32_t dataLen);
    bool initWithWebpData(const unsigned char *data, uint32_t dataLen);
    bool initWithPVRData(const unsigned char *data, uint32_t dataLen);
    bool initWithPVRv2Data(const unsigned char *data, uint32_t dataLen);
    bool initWithPVRv3Data(const unsigned char *data, uint32_t dataLen);
    bool initWithETCData(const unsigned char *data, uint32_t dataLen);
    bool initWithETC2Data(const unsigned char *data, uint32_t dataLen);
    bool initWithASTCData(const unsigned char *data, uint32_t dataLen);
    bool initWithCompressedMipsData(const unsigned char *data, uint32_t dataLen);

    // Saves RGB8 or RGBA8 pixels by the file's extension: ".png" or ".jpg" (any case).
    bool saveToFile(const std::string &filename, bool isToRGB = true);
    bool saveImageToPNG(const std::string &filePath, bool isToRGB = true);
    bool saveImageToJPG(const std::string &filePath);

    unsigned char *getData() const { return _data; }
    // Hands the malloc'ed pixel block to the caller, who frees it; the image keeps its
    // description but no longer holds pixels.
    unsigned char *releaseData() {
        unsigned char *data = _data;
        _data = nullptr;
        return data;
    }
    uint32_t getDataLen() const { return _dataLen; }
    int32_t getWidth() const { return _width; }
    int32_t getHeight() const { return _height; }
    Format getFileType() const { return _fileType; }
    gfx::Format getRenderFormat() const { return _renderFormat; }
    const std::string &getFilePath() const { return _filePath; }
    bool isCompressed() const { return _isCompressed; }
    const std::vector<uint32_t> &getMipmapLevelDataSize() const { return _mipmapLevelDataSize; }
    // Why the last initWithImageFile or initWithImageData gave no image (its size past the
    // limits, data that ends early, a wrapper that inflates too far, ...); empty after one that did.
    const std::string &getFailure() const { return _failure; }

private:
    // Takes a payload slice of a compressed-texture file after checking that it holds at least
    // the first level of the given size and format.
    bool takeCompressed(const unsigned char *payload, uint32_t payloadLen, uint32_t width, uint32_t height,
                        gfx::Format format);
    // Frees the held pixels and takes ownership of data (malloc'ed) with its description.
    void adopt(unsigned char *data, uint32_t dataLen, int32_t width, int32_t height, gfx::Format format,
               bool compressed);
    // adopt() of a copy of the bytes; false, with the image unchanged, when there is no memory.
    bool adoptCopy(const unsigned char *data, uint32_t dataLen, int32_t width, int32_t height, gfx::Format format,
                   bool compressed);
    void freeData();
    std::string unwrap(const unsigned char *data, uint32_t dataLen, unsigned char **out, uint32_t *length);
    bool refused();

    unsigned char *_data{nullptr}; // malloc'ed
    uint32_t _dataLen{0};
    int32_t _width{0};
    int32_t _height{0};
    Format _fileType{Format::UNKNOWN};
    gfx::Format _renderFormat{gfx::Format::UNKNOWN};
    std::string _filePath;
    bool _isCompressed{false};
    std::vector<uint32_t> _mipmapLevelDataSize;
    bool _decodingMipmapLevel{false};
    std::string _failure;
};

} // namespace ox
