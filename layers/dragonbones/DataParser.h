#pragma once

#include <cstddef>

namespace dragonBones {

class DragonBonesData;
class TextureAtlasData;

// A reader of one export format. Every failure gives null data (or false) and a log line; files
// are outside input, so every count, offset and index is checked before it is stored.
class DataParser {
public:
    virtual ~DataParser() = default;
    // Translations are multiplied by scale; mesh and weight floats stay as written (the slot
    // applies the armature's scale when it poses them).
    virtual DragonBonesData *parseDragonBonesData(const char *rawData, std::size_t length, float scale = 1.0F) = 0;
    // Fills atlas, whose textures come from its createTexture. A scale above 0 replaces the file's.
    virtual bool parseTextureAtlasData(const char *rawData, std::size_t length, TextureAtlasData &atlas,
                                       float scale = 0.0F) = 0;
};

} // namespace dragonBones
