#include "layers/dragonbones/BinaryDataParser.h"

#include <cstdint>
#include <cstring>
#include <vector>

#include "base/Log.h"
#include "layers/dragonbones/DragonBonesData.h"
#include "layers/dragonbones/ExportTree.h"

namespace dragonBones {
namespace {

constexpr std::size_t kPrefixSize = 12; // tag, version, header length
constexpr std::size_t kBlockCount = 6; // and the optional colour block


uint32_t readU32(const unsigned char *bytes) {
    return static_cast<uint32_t>(bytes[0]) | static_cast<uint32_t>(bytes[1]) << 8 |
           static_cast<uint32_t>(bytes[2]) << 16 | static_cast<uint32_t>(bytes[3]) << 24;
}

template <typename T>
void decode(const unsigned char *bytes, std::size_t count, std::vector<T> &out) {
    out.resize(count);
    for (std::size_t i = 0; i < count; ++i, bytes += sizeof(T)) {
        if constexpr (sizeof(T) == 2) {
            const auto raw = static_cast<uint16_t>(bytes[0] | bytes[1] << 8);
            std::memcpy(&out[i], &raw, sizeof(T));
        } else {
            const uint32_t raw = readU32(bytes);
            std::memcpy(&out[i], &raw, sizeof(T));
        }
    }
}

// Each block in the order of the header's "offset" list.
template <typename T>
bool loadBlock(json::Reader &read, const json::Value &offsets, std::size_t block, const unsigned char *blocks,
               std::size_t blocksSize, std::vector<T> &out) {
    int start = 0;
    int length = 0;
    if (!read.integer(offsets[static_cast<rapidjson::SizeType>(block * 2)], 0, INT32_MAX, start) ||
        !read.integer(offsets[static_cast<rapidjson::SizeType>(block * 2 + 1)], 0, INT32_MAX, length)) {
        return false;
    }
    const auto begin = static_cast<std::size_t>(start);
    const auto size = static_cast<std::size_t>(length);
    if (size % sizeof(T) != 0 || begin > blocksSize || size > blocksSize - begin) {
        return read.fail("a block lies beyond the file or does not hold whole entries");
    }
    decode(blocks + begin, size / sizeof(T), out);
    return true;
}

bool loadBlocks(json::Reader &read, const json::Value &root, const unsigned char *blocks, std::size_t blocksSize,
                DragonBonesData &data) {
    const json::Value *offsets = read.array(root, "offset");
    const bool colorBlock = offsets != nullptr && offsets->Size() == (kBlockCount + 1) * 2;
    if (offsets == nullptr || (offsets->Size() != kBlockCount * 2 && !colorBlock)) {
        return read.fail("the header lists no start and length of its %zu blocks (and colour block)", kBlockCount);
    }
    // Without a colour block the colour key frames point into the integer block.
    return loadBlock(read, *offsets, 0, blocks, blocksSize, data.intArray) &&
           loadBlock(read, *offsets, 1, blocks, blocksSize, data.floatArray) &&
           loadBlock(read, *offsets, 2, blocks, blocksSize, data.frameIntArray) &&
           loadBlock(read, *offsets, 3, blocks, blocksSize, data.frameFloatArray) &&
           loadBlock(read, *offsets, 4, blocks, blocksSize, data.frameArray) &&
           loadBlock(read, *offsets, 5, blocks, blocksSize, data.timelineArray) &&
           (!colorBlock || loadBlock(read, *offsets, 6, blocks, blocksSize, data.colorArray));
}

} // namespace

DragonBonesData *BinaryDataParser::parseDragonBonesData(const char *rawData, std::size_t length, float scale) {
    if (!isUsableDataScale(scale)) {
        return nullptr;
    }
    const auto *bytes = reinterpret_cast<const unsigned char *>(rawData);
    OX_FAIL_IF(bytes == nullptr || length < kPrefixSize || std::memcmp(bytes, "DBDT", 4) != 0, nullptr,
               "dragonBones: binary data refused: it does not start with the tag DBDT");
    const std::size_t headerLength = readU32(bytes + 8);
    OX_FAIL_IF(headerLength > length - kPrefixSize, nullptr,
               "dragonBones: binary data refused: its header runs past the end of the file");
    // Exporters pad the header so the blocks start aligned; RapidJSON ends the text at a NUL.
    rapidjson::Document header;
    if (!json::parseDocument(header, rawData + kPrefixSize, headerLength, "DragonBones binary header")) {
        return nullptr;
    }
    json::Reader read("DragonBones binary data");
    auto *data = BaseObject::borrowObject<DragonBonesData>();
    const std::size_t blocksStart = kPrefixSize + headerLength;
    if (!loadBlocks(read, header, bytes + blocksStart, length - blocksStart, *data)) {
        data->returnToPool();
        return nullptr;
    }
    return readExportTree(header, scale, data);
}

} // namespace dragonBones
