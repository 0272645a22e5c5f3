// Arbitrary bytes as a DragonBones JSON export and as a texture atlas: no crash, and in every
// accepted export each mesh, polygon and weight record can be walked the way the slot walks it
// without leaving the packed arrays; returning the data leaves no record outside the pools.
#include <cstdint>

#include "DragonBonesFuzz.h"
#include "FuzzCheck.h"
#include "base/Log.h"
#include "layers/dragonbones/JSONDataParser.h"
#include "layers/dragonbones/TextureAtlasData.h"

namespace {

using namespace dragonBones;

class FuzzTextureData : public TextureData {
    DRAGONBONES_CLASS_TYPE(FuzzTextureData)
public:
    FuzzTextureData() = default;
};

class FuzzTextureAtlasData : public TextureAtlasData {
    DRAGONBONES_CLASS_TYPE(FuzzTextureAtlasData)
public:
    FuzzTextureAtlasData() = default;
    TextureData *createTexture() const override { return BaseObject::borrowObject<FuzzTextureData>(); }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *bytes, size_t size) {
    ox::Log::slogLevel = -1; // invalid input is the common case; its log lines are not wanted
    JSONDataParser parser;
    const bool dataTaken = ox::fuzz::parseAndWalk(parser, bytes, size);
    bool atlasTaken = false;
    {
        FuzzTextureAtlasData atlas;
        atlasTaken = parser.parseTextureAtlasData(reinterpret_cast<const char *>(bytes), size, atlas);
        ox::fuzz::check(atlasTaken || atlas.textures.empty());
    }
    ox::fuzz::verdict(dataTaken || atlasTaken);
    BaseObject::clearPool(0); // keeps a long run's memory flat
    return 0;
}
