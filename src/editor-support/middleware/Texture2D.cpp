#include "editor-support/middleware/Texture2D.h"

#include <limits>
#include <new>

#include "core/assets/TextureBase.h"

namespace ox::middleware {

Texture2D::Texture2D() = default;
Texture2D::~Texture2D() = default;

void Texture2D::setRealTexture(TextureBase *texture) { _realTexture = texture; }

void Texture2D::setTexParameters(const TexParams &params) const {
    if (_texParamCallback) _texParamCallback(_realTextureIndex, params.minFilter, params.magFilter, params.wrapS, params.wrapT);
}

SpriteFrame *SpriteFrame::createWithTexture(Texture2D *texture, const Rect &rect) {
    auto *frame = new (std::nothrow) SpriteFrame();
    if (frame) frame->initWithTexture(texture, rect);
    return frame;
}

SpriteFrame *SpriteFrame::createWithTexture(Texture2D *texture, const Rect &rect, bool rotated, const Vec2 &offset,
                                            const Size &originalSize) {
    auto *frame = new (std::nothrow) SpriteFrame();
    if (frame) frame->initWithTexture(texture, rect, rotated, offset, originalSize);
    return frame;
}

SpriteFrame::~SpriteFrame() {
    if (_texture) _texture->release();
}

bool SpriteFrame::initWithTexture(Texture2D *texture, const Rect &rect) {
    return initWithTexture(texture, rect, false, Vec2::ZERO, Size(rect.width, rect.height));
}

bool SpriteFrame::initWithTexture(Texture2D *texture, const Rect &rect, bool rotated, const Vec2 &offset,
                                  const Size &originalSize) {
    // Taken before the old one goes, so re-initialising with the same texture keeps it alive.
    if (texture) texture->addRef();
    if (_texture) _texture->release();
    _texture = texture;
    const float nan = std::numeric_limits<float>::quiet_NaN();
    _anchorPoint = Vec2(nan, nan);
    _rect = rect;
    _rotated = rotated;
    _offset = offset;
    _originalSize = originalSize;
    return true;
}

void SpriteFrame::setTexture(Texture2D *texture) {
    if (_texture == texture) return;
    if (texture) texture->addRef();
    if (_texture) _texture->release();
    _texture = texture;
}

} // namespace ox::middleware
