#include "layers/dragonbones/TextureAtlasData.h"

#include <algorithm>
#include <vector>

namespace dragonBones {

void TextureData::setFrame(Rectangle *value) {
    std::erase(_retiredFrames, value);
    if (frame != nullptr && frame != value) {
        _retiredFrames.push_back(frame);
    }
    frame = value;
}

bool TextureData::setParent(TextureAtlasData *value) {
    const bool live = value == nullptr || (BaseObject::isLive(value) && !value->isInPool());
    if (value != nullptr && !linkTo(_holds, TextureAtlasData::holderOf(*this), live ? value : nullptr, "TextureData.setParent")) {
        return false;
    }
    parent = value;
    return true;
}

void TextureData::_onClear() {
    _holds.release();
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

TextureAtlasData *TextureAtlasData::holderOf(const TextureData &texture) {
    for (BaseObject *object : BaseObject::getAllObjects()) {
        auto *atlas = dynamic_cast<TextureAtlasData *>(object);
        if (atlas != nullptr && !atlas->isInPool() &&
            std::any_of(atlas->textures.begin(), atlas->textures.end(), [&texture](const auto &named) { return named.second == &texture; })) {
            return atlas;
        }
    }
    return nullptr;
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
