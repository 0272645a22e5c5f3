#pragma once

#include "layers/dragonbones/TextureAtlasData.h"

namespace ox::middleware {
class SpriteFrame;
class Texture2D;
} // namespace ox::middleware

namespace dragonBones {

// A region of an engine atlas: the sprite frame the slots draw from.
class OXTextureData : public TextureData {
    DRAGONBONES_CLASS_TYPE(OXTextureData)
public:
    OXTextureData() = default;
    ~OXTextureData() override;

    ox::middleware::SpriteFrame *spriteFrame{nullptr}; // holds one reference

    void releaseFrame();

protected:
    void _onClear() override;
};

// An engine atlas: the middleware texture script hands in, and a sprite frame per region.
class OXTextureAtlasData : public TextureAtlasData {
    DRAGONBONES_CLASS_TYPE(OXTextureAtlasData)
public:
    OXTextureAtlasData() = default;
    ~OXTextureAtlasData() override;

    TextureData *createTexture() const override;
    // Regions that have no sprite frame yet get one on the new texture; a null texture drops
    // every region's frame.
    void setRenderTexture(ox::middleware::Texture2D *texture);
    ox::middleware::Texture2D *getRenderTexture() const { return _renderTexture; }

protected:
    void _onClear() override;

private:
    void releaseTexture();
    ox::middleware::Texture2D *_renderTexture{nullptr}; // holds one reference
};

} // namespace dragonBones
