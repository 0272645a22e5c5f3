#pragma once

#include "layers/dragonbones/JSONDataParser.h"

namespace dragonBones {

// Reads the binary export (.dbbin): the tag "DBDT", 4 version bytes (not checked: the header's
// "version" is), the header length (32-bit little-endian), the header, then the blocks,
// little-endian. The header is the JSON export in which meshes and polygons name their records
// by "offset" and animations name their timelines by offset; its root "offset" lists byte start
// and length of the int (int16), float (float32), frame int (int16), frame float (float32), frame
// (int16) and timeline (uint16) blocks after the header, and optionally of a colour block
// (int16): without one, colour key frames point into the int block. The arrays are copied: the bytes may be freed once the call returns. Atlases are JSON.
class BinaryDataParser : public JSONDataParser {
public:
    DragonBonesData *parseDragonBonesData(const char *rawData, std::size_t length, float scale = 1.0F) override;
};

} // namespace dragonBones
