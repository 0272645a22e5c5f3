#include "editor-support/dragonbones/OXTextureAtlasData.h"

#include "editor-support/middleware/Texture2D.h"

namespace dragonBones {

OXTextureData::~OXTextureData() { releaseFrame(); }

void OXTextureData::_onClear() {
    TextureData::_onClear();
    releaseFrame();
}

void OXTextureData::releaseFrame() {
    if (spriteFrame != nullptr) {
        spriteFrame->release();
        spriteFrame = nullptr;
    }
}

OXTextureAtlasData::~OXTextureAtlasData() { releaseTexture(); }

void OXTextureAtlasData::_onClear() {
    TextureAtlasData::_onClear();
    releaseTexture();
}

void OXTextureAtlasData::releaseTexture() {
    if (_renderTexture != nullptr) {
        _renderTexture->release();
        _renderTexture = nullptr;
    }
}

TextureData *OXTextureAtlasData::createTexture() const { return BaseObject::borrowObject<OXTextureData>(); }

void OXTextureAtlasData::setRenderTexture(ox::middleware::Texture2D *texture) {
    if (texture == _renderTexture) {
        return;
    }
    releaseTexture();
    _renderTexture = texture;
    for (auto &entry : textures) {
        if (entry.second == nullptr || entry.second->getClassTypeIndex() != OXTextureData::getTypeIndex()) {
            continue;
        }
        auto *region = static_cast<OXTextureData *>(entry.second);
        if (texture == nullptr) {
            region->releaseFrame();
            continue;
        }
        if (region->spriteFrame != nullptr) {
            continue;
        }
        const Rectangle &r = region->region;
        const float w = region->rotated ? r.height : r.width;
        const float h = region->rotated ? r.width : r.height;
        region->spriteFrame = ox::middleware::SpriteFrame::createWithTexture(
            texture, ox::Rect(r.x, r.y, w, h), region->rotated, ox::Vec2(0, 0), ox::Size(w, h));
        if (region->spriteFrame != nullptr) {
            region->spriteFrame->addRef();
        }
    }
    if (texture != nullptr) {
        texture->addRef();
    }
}

} // namespace dragonBones
