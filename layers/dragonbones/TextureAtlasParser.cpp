#include <climits>
#include <cmath>
#include <string>
#include <vector>

#include "base/Log.h"
#include "layers/dragonbones/JSONDataParser.h"
#include "layers/dragonbones/JsonReader.h"
#include "layers/dragonbones/TextureAtlasData.h"

namespace dragonBones {
namespace {

using json::Value;

// Region and frame stay in atlas pixels as written; the atlas scale is kept for display sizes.
bool readTexture(json::Reader &read, const Value &raw, const TextureAtlasData &atlas, TextureData &texture) {
    if (!raw.IsObject()) {
        return read.fail("a SubTexture is not an object");
    }
    texture.name = read.string(raw, "name");
    texture.rotated = read.boolean(raw, "rotated", false);
    texture.region = {read.number(raw, "x", 0.0F), read.number(raw, "y", 0.0F), read.number(raw, "width", 0.0F),
                      read.number(raw, "height", 0.0F)};
    const Rectangle &r = texture.region;
    if (r.x < 0.0F || r.y < 0.0F || r.width < 0.0F || r.height < 0.0F ||
        (atlas.width > 0 && r.x + r.width > static_cast<float>(atlas.width)) ||
        (atlas.height > 0 && r.y + r.height > static_cast<float>(atlas.height))) {
        return read.fail("a SubTexture lies outside its atlas");
    }
    const float frameWidth = read.number(raw, "frameWidth", -1.0F);
    const float frameHeight = read.number(raw, "frameHeight", -1.0F);
    if (frameWidth > 0.0F && frameHeight > 0.0F) { // untrimmed regions come without a frame
        Rectangle *frame = TextureData::createRectangle();
        *frame = {read.number(raw, "frameX", 0.0F), read.number(raw, "frameY", 0.0F), frameWidth, frameHeight};
        texture.setFrame(frame);
    }
    return !read.failed();
}

} // namespace

bool JSONDataParser::parseTextureAtlasData(const char *rawData, std::size_t length, TextureAtlasData &atlas,
                                           float scale) {
    rapidjson::Document document;
    if (!json::parseDocument(document, rawData, length, "texture atlas")) {
        return false;
    }
    json::Reader read("texture atlas");
    atlas.name = read.string(document, "name");
    atlas.imagePath = read.string(document, "imagePath");
    atlas.width = static_cast<unsigned>(read.integer(document, "width", 0, 0, INT_MAX));
    atlas.height = static_cast<unsigned>(read.integer(document, "height", 0, 0, INT_MAX));
    atlas.scale = scale > 0.0F && std::isfinite(scale) ? scale : read.number(document, "scale", 1.0F);
    if (!(atlas.scale > 0.0F)) {
        read.fail("the scale is not above 0");
    }
    std::vector<std::string> added;
    if (const Value *list = read.array(document, "SubTexture"); list != nullptr && !read.failed()) {
        for (const Value &item : list->GetArray()) {
            TextureData *texture = atlas.createTexture();
            if (texture == nullptr) {
                read.fail("the atlas made no texture record");
                break;
            }
            if (!readTexture(read, item, atlas, *texture) || !atlas.addTexture(texture)) {
                texture->returnToPool();
                read.fail("a SubTexture name is listed twice");
                break;
            }
            added.push_back(texture->name);
        }
    }
    if (!read.failed()) {
        return true;
    }
    // A refused file leaves no texture of its own behind.
    for (const std::string &name : added) {
        if (TextureData *texture = atlas.getTexture(name)) {
            atlas.textures.erase(name);
            texture->returnToPool();
        }
    }
    return false;
}

} // namespace dragonBones
