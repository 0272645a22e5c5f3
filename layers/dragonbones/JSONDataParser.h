#pragma once

#include "layers/dragonbones/DataParser.h"

namespace dragonBones {

// Reads the 5.x JSON export and the texture atlas JSON.
class JSONDataParser : public DataParser {
public:
    DragonBonesData *parseDragonBonesData(const char *rawData, std::size_t length, float scale = 1.0F) override;
    bool parseTextureAtlasData(const char *rawData, std::size_t length, TextureAtlasData &atlas,
                               float scale = 0.0F) override;
};

} // namespace dragonBones
