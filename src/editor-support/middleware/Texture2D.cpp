#include "editor-support/middleware/Texture2D.h"

#include <limits>
#include <new>
#include <unordered_map>

#include "base/IssuedHandles.h"
#include "base/ProcessLifetime.h"
#include "core/assets/TextureBase.h"

namespace ox::middleware {

Texture2D::Texture2D() = default;
namespace {

// Middleware textures holding each engine texture. When the last one lets go, the handle script
// got for the texture is revoked: the texture may end then, and a handle must never name an
// ended texture.
std::unordered_map<const TextureBase *, uint32_t> &holders() {
    static ProcessLifetime<std::unordered_map<const TextureBase *, uint32_t>> counts;
    return *counts;
}

void hold(TextureBase *texture) {
    if (texture) ++holders()[texture];
}

void letGo(TextureBase *texture) {
    if (!texture) return;
    auto it = holders().find(texture);
    if (it == holders().end() || --it->second > 0) return;
    holders().erase(it);
    revokeHandle(texture);
}

} // namespace

Texture2D::~Texture2D() { letGo(_realTexture.get()); }

void Texture2D::setRealTexture(TextureBase *texture) {
    if (_realTexture.get() == texture) return;
    hold(texture);
    letGo(_realTexture.get());
    _realTexture = texture;
}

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
