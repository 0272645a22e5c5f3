#pragma once

#include "gfx/base/GFXBuffer.h"
#include "gfx/base/GFXTexture.h"

namespace ox::gfx {

class Device;

// Small opaque-white textures and a buffer for bindings that have nothing bound. A texture the
// device cannot make (its size limits are below 2) stays null.
class DefaultResource {
public:
    explicit DefaultResource(Device *device);
    ~DefaultResource();

    DefaultResource(const DefaultResource &) = delete;
    DefaultResource &operator=(const DefaultResource &) = delete;

    Texture *getTexture(TextureType type) const;
    Buffer *getBuffer() const { return _buffer; }

private:
    // One reference held on each.
    Texture *_texture2D{nullptr};
    Texture *_texture2DArray{nullptr};
    Texture *_textureCube{nullptr};
    Texture *_texture3D{nullptr};
    Buffer *_buffer{nullptr};
};

} // namespace ox::gfx
