#pragma once

#include "layers/dragonbones/JSONDataParser.h"

namespace dragonBones {

// Reads the binary export (.dbbin): the tag "DBDT", 4 version bytes, the header length (32-bit
// little-endian), the header (the JSON export with meshes and polygons naming records by
// "offset", and "offset" at the root listing byte start and length of the int, float, frame int,
// frame float, frame, timeline and colour blocks after the header), then the blocks, little-endian.
// The arrays are copied: the bytes may be freed once the call returns. Atlases are JSON.
class BinaryDataParser : public JSONDataParser {
public:
    DragonBonesData *parseDragonBonesData(const char *rawData, std::size_t length, float scale = 1.0F) override;
};

} // namespace dragonBones
