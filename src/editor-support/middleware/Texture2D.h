#pragma once

#include <cstdint>
#include <functional>

#include "base/Ptr.h"
#include "base/RefCounted.h"
#include "math/Rect.h"
#include "math/Size.h"
#include "math/Vec2.h"

namespace ox {
class TextureBase;
}

namespace ox::middleware {

// An engine texture as skeletal atlases see it: its pixel size, the index script recognises it
// by, the texture itself (held while stored) and the callback through which atlas loaders pass
// filtering and wrapping back to script.
class Texture2D final : public RefCounted {
public:
    struct TexParams {
        uint32_t minFilter{0};
        uint32_t magFilter{0};
        uint32_t wrapS{0};
        uint32_t wrapT{0};
    };
    using TexParamCallback = std::function<void(int32_t, uint32_t, uint32_t, uint32_t, uint32_t)>;

    Texture2D();
    ~Texture2D() override;

    int32_t getPixelsWide() const { return _pixelsWide; }
    void setPixelsWide(int32_t v) { _pixelsWide = v; }
    int32_t getPixelsHigh() const { return _pixelsHigh; }
    void setPixelsHigh(int32_t v) { _pixelsHigh = v; }
    int32_t getRealTextureIndex() const { return _realTextureIndex; }
    void setRealTextureIndex(int32_t v) { _realTextureIndex = v; }
    TextureBase *getRealTexture() const { return _realTexture.get(); }
    void setRealTexture(TextureBase *texture);

    void setTexParamCallback(const TexParamCallback &callback) { _texParamCallback = callback; }
    void setTexParameters(const TexParams &params) const;

private:
    int32_t _pixelsWide{0};
    int32_t _pixelsHigh{0};
    int32_t _realTextureIndex{0};
    TexParamCallback _texParamCallback;
    IntrusivePtr<TextureBase> _realTexture;
};

// A rectangle of a Texture2D, holding one reference to its texture.
class SpriteFrame final : public RefCounted {
public:
    SpriteFrame() = default;
    static SpriteFrame *createWithTexture(Texture2D *texture, const Rect &rect);
    static SpriteFrame *createWithTexture(Texture2D *texture, const Rect &rect, bool rotated, const Vec2 &offset,
                                          const Size &originalSize);
    ~SpriteFrame() override;

    bool initWithTexture(Texture2D *texture, const Rect &rect);
    bool initWithTexture(Texture2D *texture, const Rect &rect, bool rotated, const Vec2 &offset,
                         const Size &originalSize);
    void setTexture(Texture2D *texture);
    Texture2D *getTexture() const { return _texture; }
    const Rect &getRect() const { return _rect; }
    bool isRotated() const { return _rotated; }
    const Vec2 &getOffset() const { return _offset; }
    const Size &getOriginalSize() const { return _originalSize; }
    const Vec2 &getAnchorPoint() const { return _anchorPoint; }

private:
    Vec2 _anchorPoint;
    Rect _rect;
    bool _rotated{false};
    Vec2 _offset;
    Size _originalSize;
    Texture2D *_texture{nullptr};
};

} // namespace ox::middleware
