#include "layers/dragonbones/TextureAtlasData.h"

#include <vector>

namespace dragonBones {

void TextureData::setFrame(Rectangle *value) {
    std::erase(_retiredFrames, value);
    if (frame != nullptr && frame != value) {
        _retiredFrames.push_back(frame);
    }
    frame = value;
}

void TextureData::_onClear() {
    for (Rectangle *retired : _retiredFrames) {
        delete retired;
    }
    _retiredFrames.clear();
    delete frame;
    frame = nullptr;
    rotated = false;
    name.clear();
    region.clear();
    parent = nullptr;
}

bool TextureAtlasData::addTexture(TextureData *value) {
    if (value == nullptr || textures.count(value->name) != 0) {
        return false;
    }
    value->parent = this;
    textures.emplace(value->name, value);
    return true;
}

TextureData *TextureAtlasData::getTexture(const std::string &textureName) const {
    const auto it = textures.find(textureName);
    return it != textures.end() ? it->second : nullptr;
}

void TextureAtlasData::_onClear() {
    SharedRecord::_onClear();
    for (auto &entry : textures) {
        entry.second->returnToPool();
    }
    textures.clear();
    autoSearch = false;
    width = 0;
    height = 0;
    scale = 1.0F;
    name.clear();
    imagePath.clear();
}

} // namespace dragonBones
