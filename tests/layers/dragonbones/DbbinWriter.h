#pragma once

#include <rapidjson/document.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace dragonBones {
class DragonBonesData;
}

namespace dragonBones::testing {

// What goes into a .dbbin: the JSON header and the packed arrays, in the layout an exporter uses.
struct DbbinParts {
    rapidjson::Document header;
    std::vector<int16_t> ints;
    std::vector<float> floats;
    std::vector<int16_t> frameInts;
    std::vector<float> frameFloats;
    std::vector<int16_t> frames;
    std::vector<uint16_t> timelines;
    // Written as a 7th block when set; colour key frames then point into it instead of ints.
    std::optional<std::vector<int16_t>> colors;
};

// Test-only: turns a JSON export into the parts of its binary form. `data` is the JSON reader's
// reading of the same text: its arrays become the blocks, each unshared mesh and each polygon
// names its record by "offset" instead of listing its numbers, each armature lists the actions
// its action frames index ("actions"), each animation lists its bases and names its timelines by
// offset ("bone", "slot", "constraint"), and weight bone indices go back to the export's bone
// order, as an exporter writes them. Colours stay in the int block.
DbbinParts toDbbinParts(const std::string &json, const DragonBonesData &data);

// Byte start and length of each block, in the header's "offset" order.
using BlockOffsets = std::vector<int64_t>;

// The file: "DBDT", version bytes 0 0 0 1, the header length, the header padded with spaces so
// the blocks start 4-byte aligned, the blocks (each padded to 4 bytes), all little-endian. The
// header's "offset" lists 6 (start, length) pairs, 7 with a colour block.
// editOffsets may change the block list written into the header.
std::vector<char> packDbbin(DbbinParts &parts, const std::function<void(BlockOffsets &)> &editOffsets = {});

inline std::vector<char> writeDbbin(const std::string &json, const DragonBonesData &data) {
    DbbinParts parts = toDbbinParts(json, data);
    return packDbbin(parts);
}

} // namespace dragonBones::testing
