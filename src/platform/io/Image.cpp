#include "platform/io/Image.h"

#include <cstdio>
#include <cstdlib>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <system_error>

#include <fcntl.h>
#include <unistd.h>

#include <zlib.h>

#include "base/Log.h"
#include "base/StringUtil.h"
#include "base/TextureHeaders.h"
#include "base/ZipUtils.h"
#include "base/FileUtils.h"
#include "platform/io/internal/PixelCodecs.h"

namespace ox {

namespace {

using GFXFormat = gfx::Format;

constexpr uint32_t PVR2_HEADER_SIZE = 52;
constexpr uint32_t PVR3_HEADER_SIZE = 52;
constexpr uint32_t PVR3_VERSION = 0x03525650; // "PVR\3"
constexpr uint32_t PVR2_FLIPPED = 0x10000;
constexpr uint32_t PKM_HEADER_SIZE = 16;
constexpr uint32_t ASTC_HEADER_SIZE = 16;
constexpr uint32_t MIPMAP_HEADER_SIZE = 8;
// An OXZ or gzip wrapper holds one image file: its pixels, or a compressed texture of no more
// bytes, and the file's own headers.
constexpr uint32_t MAX_WRAPPED_IMAGE_BYTES = static_cast<uint32_t>(pixelcodec::MAX_IMAGE_BYTES) + (64u << 10);
constexpr uint32_t WRAPPED_IMAGE_HINT = 256 * 1024;

struct Pvr2Format {
    uint8_t code;
    GFXFormat format;
};
constexpr Pvr2Format PVR2_FORMATS[] = {
    {0x1A, GFXFormat::BGRA8},       {0x12, GFXFormat::RGBA8},       {0x10, GFXFormat::RGBA4},
    {0x11, GFXFormat::RGB5A1},      {0x13, GFXFormat::R5G6B5},      {0x15, GFXFormat::RGB8},
    {0x1B, GFXFormat::A8},          {0x16, GFXFormat::L8},          {0x17, GFXFormat::LA8},
    {0x18, GFXFormat::PVRTC_RGBA2}, {0x19, GFXFormat::PVRTC_RGBA4},
};

struct Pvr3Format {
    uint64_t code;
    GFXFormat format;
};
constexpr Pvr3Format PVR3_FORMATS[] = {
    {0x0808080861726762ULL, GFXFormat::BGRA8},  {0x0808080861626772ULL, GFXFormat::RGBA8},
    {0x0404040461626772ULL, GFXFormat::RGBA4},  {0x0105050561626772ULL, GFXFormat::RGB5A1},
    {0x0005060500626772ULL, GFXFormat::R5G6B5}, {0x0008080800626772ULL, GFXFormat::RGB8},
    {0x0000000800000061ULL, GFXFormat::A8},     {0x000000080000006CULL, GFXFormat::L8},
    {0x000008080000616CULL, GFXFormat::LA8},    {0, GFXFormat::PVRTC_RGB2},
    {1, GFXFormat::PVRTC_RGBA2},                {2, GFXFormat::PVRTC_RGB4},
    {3, GFXFormat::PVRTC_RGBA4},                {6, GFXFormat::ETC_RGB8},
};

template <typename Table, typename Code>
bool lookUp(const Table &table, Code code, GFXFormat &format) {
    for (const auto &entry : table) {
        if (entry.code == code) {
            format = entry.format;
            return true;
        }
    }
    return false;
}

uint32_t readLE32(const unsigned char *p) {
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
           static_cast<uint32_t>(p[3]) << 24;
}

uint64_t readLE64(const unsigned char *p) { return readLE32(p) | static_cast<uint64_t>(readLE32(p + 4)) << 32; }

GFXFormat renderFormatOf(pixelcodec::Layout layout) {
    switch (layout) {
        case pixelcodec::Layout::L8: return GFXFormat::L8;
        case pixelcodec::Layout::LA8: return GFXFormat::LA8;
        case pixelcodec::Layout::RGB8: return GFXFormat::RGB8;
        case pixelcodec::Layout::RGBA8: return GFXFormat::RGBA8;
    }
    return GFXFormat::UNKNOWN;
}

struct Block {
    uint32_t width;
    uint32_t height;
    uint32_t bytes;
    uint32_t minBlocks; // per axis
};

// Block layout of the formats the decoders report; uncompressed formats are 1 × 1 blocks.
Block blockOf(GFXFormat format) {
    switch (format) {
        case GFXFormat::A8:
        case GFXFormat::L8: return {1, 1, 1, 1};
        case GFXFormat::LA8:
        case GFXFormat::R5G6B5:
        case GFXFormat::RGB5A1:
        case GFXFormat::RGBA4: return {1, 1, 2, 1};
        case GFXFormat::RGB8: return {1, 1, 3, 1};
        case GFXFormat::RGBA8:
        case GFXFormat::BGRA8: return {1, 1, 4, 1};
        case GFXFormat::ETC_RGB8:
        case GFXFormat::ETC2_RGB8: return {4, 4, 8, 1};
        case GFXFormat::ETC2_RGB8_A8: return {4, 4, 16, 1};
        case GFXFormat::PVRTC_RGB2:
        case GFXFormat::PVRTC_RGBA2: return {8, 4, 8, 2};
        case GFXFormat::PVRTC_RGB4:
        case GFXFormat::PVRTC_RGBA4: return {4, 4, 8, 2};
        case GFXFormat::ASTC_RGBA_4X4: return {4, 4, 16, 1};
        case GFXFormat::ASTC_RGBA_5X4: return {5, 4, 16, 1};
        case GFXFormat::ASTC_RGBA_5X5: return {5, 5, 16, 1};
        case GFXFormat::ASTC_RGBA_6X5: return {6, 5, 16, 1};
        case GFXFormat::ASTC_RGBA_6X6: return {6, 6, 16, 1};
        case GFXFormat::ASTC_RGBA_8X5: return {8, 5, 16, 1};
        case GFXFormat::ASTC_RGBA_8X6: return {8, 6, 16, 1};
        case GFXFormat::ASTC_RGBA_8X8: return {8, 8, 16, 1};
        case GFXFormat::ASTC_RGBA_10X5: return {10, 5, 16, 1};
        case GFXFormat::ASTC_RGBA_10X6: return {10, 6, 16, 1};
        case GFXFormat::ASTC_RGBA_10X8: return {10, 8, 16, 1};
        case GFXFormat::ASTC_RGBA_10X10: return {10, 10, 16, 1};
        case GFXFormat::ASTC_RGBA_12X10: return {12, 10, 16, 1};
        default: return {12, 12, 16, 1};
    }
}

// Bytes of the largest level of a width × height texture, computed without overflow.
uint64_t firstLevelBytes(GFXFormat format, uint32_t width, uint32_t height) {
    const Block block = blockOf(format);
    const uint64_t blocksX = std::max<uint64_t>((uint64_t{width} + block.width - 1) / block.width, block.minBlocks);
    const uint64_t blocksY = std::max<uint64_t>((uint64_t{height} + block.height - 1) / block.height, block.minBlocks);
    return blocksX * blocksY * block.bytes;
}

// Channels of pixels that the writers accept (RGB8 or RGBA8, uncompressed), else 0.
int savableChannels(const Image &image) {
    if (image.isCompressed() || image.getData() == nullptr) {
        return 0;
    }
    if (image.getRenderFormat() == GFXFormat::RGBA8) {
        return 4;
    }
    return image.getRenderFormat() == GFXFormat::RGB8 ? 3 : 0;
}

// A file whose folder is missing fails with "No such file or directory"; when the folder could not
// have been made (a read-only disk, no right to write where it goes), that is the real cause: the
// first folder above the file that exists tells it.
int causeOfMissingFolder(const std::string &filePath) {
    std::string folder = filePath;
    for (size_t slash = folder.rfind('/'); slash != std::string::npos && slash > 0; slash = folder.rfind('/')) {
        folder.resize(slash);
        if (::access(folder.c_str(), F_OK) != 0) continue;
        // With the rights the write itself had, not those of the user who started the program.
        return ::faccessat(AT_FDCWD, folder.c_str(), W_OK | X_OK, AT_EACCESS) == 0 ? ENOENT : errno;
    }
    return ENOENT;
}

// Says which file and why: the caller of a save only learns that it failed.
void reportWriteFailure(const std::string &filePath, int error) {
    if (error == ENOENT) error = causeOfMissingFolder(filePath);
    OX_LOGE("Image: cannot write %s: %s", filePath.c_str(), std::generic_category().message(error).c_str());
}

FILE *openForWriting(const std::string &filePath) {
    FileUtils *files = FileUtils::getInstance();
    FILE *file = std::fopen(files != nullptr ? files->getSuitableFOpen(filePath).c_str() : filePath.c_str(), "wb");
    if (file == nullptr) reportWriteFailure(filePath, errno);
    return file;
}

// A failed close means the buffered tail never reached the disk.
bool closeWritten(FILE *file, const std::string &filePath) {
    if (std::fclose(file) == 0) return true;
    reportWriteFailure(filePath, errno);
    return false;
}

} // namespace

Image::~Image() { freeData(); }

void Image::freeData() {
    std::free(_data);
    _data = nullptr;
    _dataLen = 0;
}

void Image::adopt(unsigned char *data, uint32_t dataLen, int32_t width, int32_t height, GFXFormat format,
                  bool compressed) {
    freeData();
    _data = data;
    _dataLen = dataLen;
    _width = width;
    _height = height;
    _renderFormat = format;
    _isCompressed = compressed;
}

bool Image::adoptCopy(const unsigned char *data, uint32_t dataLen, int32_t width, int32_t height, GFXFormat format,
                      bool compressed) {
    auto *copy = static_cast<unsigned char *>(std::malloc(dataLen));
    if (copy == nullptr) {
        return false;
    }
    std::memcpy(copy, data, dataLen);
    adopt(copy, dataLen, width, height, format, compressed);
    return true;
}

bool Image::initWithImageFile(const std::string &path) {
    _filePath = path;
    FileUtils *files = FileUtils::getInstance();
    if (files == nullptr) {
        return false;
    }
    const Data data = files->getDataFromFile(path);
    if (data.isNull()) {
        _failure = "no image file " + path;
        return false;
    }
    return initWithImageData(data.getBytes(), data.getSize());
}

bool Image::initWithImageData(const unsigned char *data, uint32_t dataLen) {
    _failure.clear();
    if (data == nullptr || dataLen == 0) {
        _failure = "no image data";
        return false;
    }
    unsigned char *unpacked = nullptr;
    const unsigned char *bytes = data;
    uint32_t length = dataLen;
    if (ZipUtils::isOXZBuffer(data, dataLen) || ZipUtils::isGZipBuffer(data, dataLen)) {
        _failure = unwrap(data, dataLen, &unpacked, &length);
        if (!_failure.empty()) {
            std::free(unpacked);
            return refused();
        }
        bytes = unpacked;
    }

    _fileType = detectFormat(bytes, length);
    bool ok = false;
    switch (_fileType) {
        case Format::PNG: ok = initWithPngData(bytes, length); break;
        case Format::JPG: ok = initWithJpgData(bytes, length); break;
        case Format::WEBP: ok = initWithWebpData(bytes, length); break;
        case Format::PVR: ok = initWithPVRData(bytes, length); break;
        case Format::ETC: ok = initWithETCData(bytes, length); break;
        case Format::ETC2: ok = initWithETC2Data(bytes, length); break;
        case Format::ASTC: ok = initWithASTCData(bytes, length); break;
        case Format::COMPRESSED_MIPMAP: ok = initWithCompressedMipsData(bytes, length); break;
        case Format::UNKNOWN: break;
    }
    std::free(unpacked);
    if (ok) {
        _failure.clear();
        return true;
    }
    if (_failure.empty()) _failure = _fileType == Format::UNKNOWN ? "not an image format this engine reads" : "the image data is broken";
    return refused();
}

// An OXZ or gzip wrapper's content, held to what one image file may be.
std::string Image::unwrap(const unsigned char *data, uint32_t dataLen, unsigned char **out, uint32_t *length) {
    if (ZipUtils::isOXZBuffer(data, dataLen)) {
        const int inflated = ZipUtils::inflateOXZBuffer(data, dataLen, out, MAX_WRAPPED_IMAGE_BYTES);
        if (inflated > 0 && *out != nullptr) {
            *length = static_cast<uint32_t>(inflated);
            return {};
        }
        return "the OXZ wrapper of the image is broken or inflates past " + std::to_string(MAX_WRAPPED_IMAGE_BYTES) +
               " bytes";
    }
    const int result = ZipUtils::inflateMemoryWithHint(data, dataLen, out, length, WRAPPED_IMAGE_HINT,
                                                       MAX_WRAPPED_IMAGE_BYTES);
    if (result == Z_OK && *out != nullptr) return {};
    if (result == Z_BUF_ERROR) {
        return "the gzip wrapper of the image inflates past the limit of " + std::to_string(MAX_WRAPPED_IMAGE_BYTES) +
               " bytes";
    }
    return "the gzip wrapper of the image is broken (zlib error " + std::to_string(result) + ")";
}

// Outside input that is refused is said once, where the whole file failed; the levels of a
// mipmap container fail with the container.
bool Image::refused() {
    if (!_decodingMipmapLevel) OX_LOGW("Image: %s", _failure.c_str());
    return false;
}

bool Image::initWithRawData(const unsigned char *data, uint32_t dataLen, int32_t width, int32_t height,
                            int32_t /*bitsPerComponent*/, bool /*preMulti*/) {
    uint32_t size = 0;
    if (width <= 0 || height <= 0 || !pixelcodec::blockSize(static_cast<uint64_t>(width), static_cast<uint64_t>(height), 4, size)) {
        return false;
    }
    if (data == nullptr || dataLen < size) {
        OX_LOGD("initWithRawData: %u bytes are fewer than width * height * 4 = %u", dataLen, size);
        return false;
    }
    return adoptCopy(data, size, width, height, GFXFormat::RGBA8, false);
}

// ---- format detection ----

bool Image::isPng(const unsigned char *data, uint32_t dataLen) {
    static constexpr unsigned char SIGNATURE[] = {0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A};
    return data != nullptr && dataLen >= 9 && std::memcmp(data, SIGNATURE, sizeof(SIGNATURE)) == 0;
}

bool Image::isJpg(const unsigned char *data, uint32_t dataLen) {
    return data != nullptr && dataLen >= 5 && data[0] == 0xFF && data[1] == 0xD8;
}

bool Image::isWebp(const unsigned char *data, uint32_t dataLen) {
    return data != nullptr && dataLen >= 13 && std::memcmp(data, "RIFF", 4) == 0 && std::memcmp(data + 8, "WEBP", 4) == 0;
}

bool Image::isPvr(const unsigned char *data, uint32_t dataLen) {
    return data != nullptr && dataLen >= PVR2_HEADER_SIZE &&
           (std::memcmp(data + 44, "PVR!", 4) == 0 || readLE32(data) == PVR3_VERSION);
}

bool Image::isEtc(const unsigned char *data, uint32_t dataLen) {
    return data != nullptr && dataLen >= PKM_HEADER_SIZE && etc1_pkm_is_valid(data, dataLen);
}

bool Image::isEtc2(const unsigned char *data, uint32_t dataLen) {
    return data != nullptr && dataLen >= PKM_HEADER_SIZE && etc2_pkm_is_valid(data, dataLen);
}

bool Image::isASTC(const unsigned char *data, uint32_t dataLen) {
    return data != nullptr && dataLen >= ASTC_HEADER_SIZE && isValidAstcHeader(data, dataLen);
}

bool Image::isCompressed(const unsigned char *data, uint32_t dataLen) {
    return data != nullptr && dataLen >= MIPMAP_HEADER_SIZE && isCompressedMipmap(data, dataLen);
}

Image::Format Image::detectFormat(const unsigned char *data, uint32_t dataLen) {
    struct Test {
        bool (*matches)(const unsigned char *, uint32_t);
        Format format;
    };
    static constexpr Test TESTS[] = {
        {isPng, Format::PNG},   {isJpg, Format::JPG},   {isWebp, Format::WEBP}, {isPvr, Format::PVR},
        {isEtc, Format::ETC},   {isEtc2, Format::ETC2}, {isASTC, Format::ASTC}, {isCompressed, Format::COMPRESSED_MIPMAP},
    };
    for (const Test &test : TESTS) {
        if (test.matches(data, dataLen)) {
            return test.format;
        }
    }
    return Format::UNKNOWN;
}

GFXFormat Image::getASTCFormat(const unsigned char *header) {
    const unsigned char w = header[4];
    const unsigned char h = header[5];
    switch (w) {
        case 4: return GFXFormat::ASTC_RGBA_4X4;
        case 5: return h == 4 ? GFXFormat::ASTC_RGBA_5X4 : GFXFormat::ASTC_RGBA_5X5;
        case 6: return h == 5 ? GFXFormat::ASTC_RGBA_6X5 : GFXFormat::ASTC_RGBA_6X6;
        case 8: return h == 5 ? GFXFormat::ASTC_RGBA_8X5 : h == 6 ? GFXFormat::ASTC_RGBA_8X6 : GFXFormat::ASTC_RGBA_8X8;
        case 10:
            return h == 5   ? GFXFormat::ASTC_RGBA_10X5
                   : h == 6 ? GFXFormat::ASTC_RGBA_10X6
                   : h == 8 ? GFXFormat::ASTC_RGBA_10X8
                            : GFXFormat::ASTC_RGBA_10X10;
        default: return h == 10 ? GFXFormat::ASTC_RGBA_12X10 : GFXFormat::ASTC_RGBA_12X12;
    }
}

// ---- pixel images ----

namespace {

bool takePixels(const pixelcodec::Failure &failure, const pixelcodec::Pixels &pixels, unsigned char *&data,
                uint32_t &dataLen, int32_t &width, int32_t &height, GFXFormat &renderFormat, bool &compressed) {
    if (!failure.empty()) {
        return false;
    }
    std::free(data);
    data = pixels.data;
    dataLen = pixels.length;
    width = pixels.width;
    height = pixels.height;
    renderFormat = renderFormatOf(pixels.layout);
    compressed = false;
    return true;
}

} // namespace

bool Image::initWithPngData(const unsigned char *data, uint32_t dataLen) {
    pixelcodec::Pixels pixels;
    _failure = pixelcodec::decodePng(data, dataLen, pixels);
    return takePixels(_failure, pixels, _data, _dataLen, _width, _height, _renderFormat, _isCompressed);
}

bool Image::initWithJpgData(const unsigned char *data, uint32_t dataLen) {
    pixelcodec::Pixels pixels;
    _failure = pixelcodec::decodeJpeg(data, dataLen, pixels);
    return takePixels(_failure, pixels, _data, _dataLen, _width, _height, _renderFormat, _isCompressed);
}

bool Image::initWithWebpData(const unsigned char *data, uint32_t dataLen) {
    pixelcodec::Pixels pixels;
    _failure = pixelcodec::decodeWebp(data, dataLen, pixels);
    return takePixels(_failure, pixels, _data, _dataLen, _width, _height, _renderFormat, _isCompressed);
}

// ---- compressed textures ----

bool Image::takeCompressed(const unsigned char *payload, uint32_t payloadLen, uint32_t width, uint32_t height,
                           GFXFormat format) {
    if (width > INT32_MAX || height > INT32_MAX) {
        _failure = StringUtil::format("the texture size %ux%u is out of range", width, height);
        return false;
    }
    const uint64_t needed = firstLevelBytes(format, width, height);
    if (payloadLen == 0 || payloadLen < needed) {
        _failure = StringUtil::format("the texture data of %u bytes is shorter than its first level (%llu bytes)",
                                      payloadLen, static_cast<unsigned long long>(needed));
        return false;
    }
    return adoptCopy(payload, payloadLen, static_cast<int32_t>(width), static_cast<int32_t>(height), format, true);
}

bool Image::initWithPVRData(const unsigned char *data, uint32_t dataLen) {
    return initWithPVRv2Data(data, dataLen) || initWithPVRv3Data(data, dataLen);
}

bool Image::initWithPVRv2Data(const unsigned char *data, uint32_t dataLen) {
    if (data == nullptr || dataLen < PVR2_HEADER_SIZE || std::memcmp(data + 44, "PVR!", 4) != 0) {
        return false;
    }
    const uint32_t flags = readLE32(data + 16);
    if ((flags & PVR2_FLIPPED) != 0) {
        OX_LOGD("initWithPVRv2Data: WARNING: Image is flipped. Regenerate it using PVRTexTool");
    }
    const auto code = static_cast<uint8_t>(flags & 0xFF);
    GFXFormat format = GFXFormat::UNKNOWN;
    if (!lookUp(PVR2_FORMATS, code, format)) {
        OX_LOGD("initWithPVRv2Data: WARNING: Unsupported PVR Pixel Format: 0x%02X. Re-encode it with a OpenGL pixel format variant",
                code);
        _failure = StringUtil::format("the PVR pixel format 0x%02X is not one this engine reads", code);
        return false;
    }
    return takeCompressed(data + PVR2_HEADER_SIZE, dataLen - PVR2_HEADER_SIZE, readLE32(data + 8), readLE32(data + 4),
                          format);
}

bool Image::initWithPVRv3Data(const unsigned char *data, uint32_t dataLen) {
    if (data == nullptr || dataLen < PVR3_HEADER_SIZE) {
        return false;
    }
    if (readLE32(data) != PVR3_VERSION) {
        OX_LOGD("initWithPVRv3Data: WARNING: pvr file version mismatch");
        return false;
    }
    const uint64_t code = readLE64(data + 8);
    GFXFormat format = GFXFormat::UNKNOWN;
    if (!lookUp(PVR3_FORMATS, code, format)) {
        OX_LOGD("initWithPVRv3Data: WARNING: Unsupported PVR Pixel Format: 0x%016llX. Re-encode it with a OpenGL pixel format variant",
                static_cast<unsigned long long>(code));
        _failure = StringUtil::format("the PVR pixel format 0x%016llX is not one this engine reads",
                                      static_cast<unsigned long long>(code));
        return false;
    }
    const uint64_t dataOffset = uint64_t{PVR3_HEADER_SIZE} + readLE32(data + 48);
    if (dataOffset > dataLen) {
        _failure = "the PVR metadata runs past the end of the data";
        return false;
    }
    const auto offset = static_cast<uint32_t>(dataOffset);
    return takeCompressed(data + offset, dataLen - offset, readLE32(data + 28), readLE32(data + 24), format);
}

bool Image::initWithETCData(const unsigned char *data, uint32_t dataLen) {
    if (!isEtc(data, dataLen)) {
        return false;
    }
    const uint32_t width = etc1_pkm_get_width(data);
    const uint32_t height = etc1_pkm_get_height(data);
    return width != 0 && height != 0 &&
           takeCompressed(data + PKM_HEADER_SIZE, dataLen - PKM_HEADER_SIZE, width, height, GFXFormat::ETC_RGB8);
}

bool Image::initWithETC2Data(const unsigned char *data, uint32_t dataLen) {
    if (!isEtc2(data, dataLen)) {
        return false;
    }
    const uint32_t width = etc2_pkm_get_width(data);
    const uint32_t height = etc2_pkm_get_height(data);
    const GFXFormat format = etc2_pkm_get_format(data) == 1 ? GFXFormat::ETC2_RGB8 : GFXFormat::ETC2_RGB8_A8;
    return width != 0 && height != 0 && takeCompressed(data + PKM_HEADER_SIZE, dataLen - PKM_HEADER_SIZE, width, height, format);
}

bool Image::initWithASTCData(const unsigned char *data, uint32_t dataLen) {
    if (!isASTC(data, dataLen)) {
        return false;
    }
    const uint32_t width = astcImageWidth(data);
    const uint32_t height = astcImageHeight(data);
    return width != 0 && height != 0 &&
           takeCompressed(data + ASTC_HEADER_SIZE, dataLen - ASTC_HEADER_SIZE, width, height, getASTCFormat(data));
}

bool Image::initWithCompressedMipsData(const unsigned char *data, uint32_t dataLen) {
    // Levels are single images: a container nested in a level would let a file recurse as deep
    // as its length allows.
    if (_decodingMipmapLevel || !isCompressed(data, dataLen)) {
        return false;
    }
    const uint32_t levels = readLE32(data + 4);
    const uint64_t tableEnd = MIPMAP_HEADER_SIZE + uint64_t{4} * levels;
    if (tableEnd > dataLen) {
        return false;
    }
    uint64_t chunksEnd = tableEnd;
    for (uint32_t i = 0; i < levels; ++i) {
        chunksEnd += readLE32(data + MIPMAP_HEADER_SIZE + 4 * i);
    }
    if (chunksEnd > dataLen) {
        _failure = "the mipmap levels run past the end of the data";
        return false;
    }

    freeData();
    _mipmapLevelDataSize.assign(levels, 0);
    unsigned char *joined = nullptr;
    uint64_t joinedLen = 0;
    int32_t width = 0;
    int32_t height = 0;
    bool ok = levels > 0;
    uint64_t offset = tableEnd;
    _decodingMipmapLevel = true;
    for (uint32_t i = 0; i < levels && ok; ++i) {
        const uint32_t chunkLen = readLE32(data + MIPMAP_HEADER_SIZE + 4 * i);
        freeData();
        ok = initWithImageData(data + offset, chunkLen);
        offset += chunkLen;
        if (!ok) {
            break;
        }
        // The levels together are held to what one image may hold, so that many small files of
        // large images cannot add up.
        if (joinedLen + _dataLen > pixelcodec::MAX_IMAGE_BYTES) {
            _failure = StringUtil::format("the mipmap levels pass %llu bytes in all",
                                          static_cast<unsigned long long>(pixelcodec::MAX_IMAGE_BYTES));
            ok = false;
            break;
        }
        auto *grown = static_cast<unsigned char *>(std::realloc(joined, joinedLen + _dataLen));
        if (grown == nullptr) {
            ok = false;
            break;
        }
        joined = grown;
        std::memcpy(joined + joinedLen, _data, _dataLen);
        joinedLen += _dataLen;
        _mipmapLevelDataSize[i] = _dataLen;
        if (i == 0) {
            width = _width;
            height = _height;
        }
    }
    _decodingMipmapLevel = false;
    freeData();
    _data = joined;
    _dataLen = static_cast<uint32_t>(joinedLen);
    _width = width;
    _height = height;
    return ok;
}

// ---- saving ----

bool Image::saveToFile(const std::string &filename, bool isToRGB) {
    if (savableChannels(*this) == 0) {
        OX_LOGD("saveToFile: Image: saveToFile is only support for gfx::Format::RGB8 or gfx::Format::RGBA8 uncompressed data for now");
        return false;
    }
    FileUtils *files = FileUtils::getInstance();
    const std::string extension = files != nullptr ? files->getFileExtension(filename) : std::string();
    if (extension == ".png") {
        return saveImageToPNG(filename, isToRGB);
    }
    if (extension == ".jpg") {
        return saveImageToJPG(filename);
    }
    OX_LOGD("saveToFile: Image: saveToFile no support file extension(only .png or .jpg) for file: %s", filename.c_str());
    return false;
}

bool Image::saveImageToPNG(const std::string &filePath, bool isToRGB) {
    const int channels = savableChannels(*this);
    if (channels == 0) {
        return false;
    }
    FILE *file = openForWriting(filePath);
    if (file == nullptr) {
        return false;
    }
    const bool hasAlpha = gfx::GFX_FORMAT_INFOS[static_cast<uint32_t>(_renderFormat)].hasAlpha;
    const bool written = pixelcodec::writePng(file, _data, _width, _height, channels, isToRGB || !hasAlpha);
    return closeWritten(file, filePath) && written;
}

bool Image::saveImageToJPG(const std::string &filePath) {
    const int channels = savableChannels(*this);
    if (channels == 0) {
        return false;
    }
    FILE *file = openForWriting(filePath);
    if (file == nullptr) {
        return false;
    }
    const bool written = pixelcodec::writeJpeg(file, _data, _width, _height, channels);
    return closeWritten(file, filePath) && written;
}

} // namespace ox
