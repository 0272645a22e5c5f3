#include "core/assets/BuiltinResMgr.h"

#include <array>
#include <bit>
#include <vector>

#include "base/Log.h"
#include "core/assets/ImageAsset.h"
#include "core/assets/Texture2D.h"
#include "core/assets/TextureCube.h"

namespace ox {

namespace {
BuiltinResMgr *instance = nullptr;

using Rgba = std::array<uint8_t, 4>;

std::vector<uint8_t> solid(Rgba color, uint32_t size) {
    std::vector<uint8_t> pixels;
    pixels.reserve(size * size * 4);
    for (uint32_t i = 0; i < size * size; ++i) pixels.insert(pixels.end(), color.begin(), color.end());
    return pixels;
}

// Four 8 × 8 squares, dark at the top left and bottom right.
std::vector<uint8_t> checker() {
    constexpr Rgba DARK{85, 85, 85, 255};
    constexpr Rgba LIGHT{221, 221, 221, 255};
    std::vector<uint8_t> pixels;
    pixels.reserve(16 * 16 * 4);
    for (uint32_t y = 0; y < 16; ++y) {
        for (uint32_t x = 0; x < 16; ++x) {
            const Rgba &c = ((x < 8) == (y < 8)) ? DARK : LIGHT;
            pixels.insert(pixels.end(), c.begin(), c.end());
        }
    }
    return pixels;
}

IMemoryImageSource rgba8Source(const uint8_t *pixels, uint32_t byteLength, uint32_t width, uint32_t height) {
    IMemoryImageSource source;
    source.data = new ArrayBuffer(pixels, pixels ? byteLength : 0);
    source.width = width;
    source.height = height;
    source.format = PIXEL_FORMAT_RGBA8;
    return source;
}

IntrusivePtr<ImageAsset> imageFrom(const IMemoryImageSource &source) {
    IntrusivePtr<ImageAsset> image(new ImageAsset());
    image->setNativeAsset(source);
    return image;
}

// The next level of a square RGBA8 image: every texel the rounded mean of its 2 × 2 block.
std::vector<uint8_t> halved(const std::vector<uint8_t> &level, uint32_t size) {
    const uint32_t half = size / 2;
    std::vector<uint8_t> out(size_t{half} * half * 4);
    for (uint32_t y = 0; y < half; ++y) {
        for (uint32_t x = 0; x < half; ++x) {
            for (uint32_t c = 0; c < 4; ++c) {
                auto at = [&](uint32_t dx, uint32_t dy) {
                    return uint32_t{level[((2 * y + dy) * size + 2 * x + dx) * 4 + c]};
                };
                out[(y * half + x) * 4 + c] = static_cast<uint8_t>((at(0, 0) + at(1, 0) + at(0, 1) + at(1, 1) + 2) / 4);
            }
        }
    }
    return out;
}

// Gives a one-level cube its full chain, filtered here. Asking the device for it instead costs a
// blit pipeline per cube on a software driver, at start-up, for images of a few texels whose
// chain is exact (solid colours, a checker with even squares). False when the data does not fit
// a square power-of-two RGBA8 chain; the cube is left as it was.
bool uploadChain(TextureCube &cube, const uint8_t *pixels, uint32_t byteLength, uint32_t size, uint32_t height) {
    if (!pixels || size != height || !std::has_single_bit(size) || byteLength / 4 / size < size) return false;
    const auto levels = static_cast<uint32_t>(std::bit_width(size));
    cube.reset({size, size, PIXEL_FORMAT_RGBA8, levels, std::nullopt, std::nullopt});
    std::vector<uint8_t> level(pixels, pixels + size_t{size} * size * 4);
    for (uint32_t n = 0; n < levels; ++n, level = halved(level, size), size /= 2) {
        const auto length = static_cast<uint32_t>(level.size());
        for (uint32_t face = 0; face < 6; ++face) cube.uploadData(level.data(), length, n, face);
    }
    return true;
}
} // namespace

BuiltinResMgr *BuiltinResMgr::getInstance() { return instance; }

BuiltinResMgr::BuiltinResMgr() {
    _resources.max_load_factor(1.0F);
    instance = this;
}

BuiltinResMgr::~BuiltinResMgr() {
    // A second manager made meanwhile stays the singleton.
    if (instance == this) instance = nullptr;
}

bool BuiltinResMgr::initBuiltinRes() {
    if (_isInitialized) return true;
    _isInitialized = true;
    struct Builtin {
        const char *name;
        bool cube;
        std::vector<uint8_t> pixels;
        uint32_t size;
    };
    const Rgba black{0, 0, 0, 255};
    const Rgba grey{119, 119, 119, 255};
    const Rgba white{255, 255, 255, 255};
    const Builtin builtins[] = {
        {"black-texture", false, solid(black, 2), 2},
        {"empty-texture", false, solid({0, 0, 0, 0}, 2), 2},
        {"grey-texture", false, solid(grey, 2), 2},
        {"white-texture", false, solid(white, 2), 2},
        {"normal-texture", false, solid({127, 127, 255, 255}, 2), 2},
        {"default-texture", false, checker(), 16},
        {"black-cube-texture", true, solid(black, 2), 2},
        {"grey-cube-texture", true, solid(grey, 2), 2},
        {"white-cube-texture", true, solid(white, 2), 2},
        {"default-cube-texture", true, checker(), 16},
    };
    for (const Builtin &b : builtins) {
        const auto length = static_cast<uint32_t>(b.pixels.size());
        if (b.cube) {
            initTextureCubeWithUuid(b.name, b.pixels.data(), length, b.size, b.size);
        } else {
            initTexture2DWithUuid(b.name, b.pixels.data(), length, b.size, b.size);
        }
    }
    return true;
}

void BuiltinResMgr::addAsset(const std::string &name, Asset *asset) {
    // A null entry would only block the name for a later real asset.
    OX_FAIL_IF(!asset, , "BuiltinResMgr::addAsset: no asset for %s", name.c_str());
    _resources.try_emplace(name, asset);
}

Asset *BuiltinResMgr::getAsset(const std::string &name) const {
    const auto it = _resources.find(name);
    return it == _resources.end() ? nullptr : it->second.get();
}

void BuiltinResMgr::initTexture2DWithUuid(const std::string &uuid, const uint8_t *pixels, uint32_t byteLength,
                                          uint32_t width, uint32_t height) {
    const IMemoryImageSource source = rgba8Source(pixels, byteLength, width, height);
    IntrusivePtr<Texture2D> texture(new Texture2D());
    texture->_uuid = uuid;
    texture->setImage(imageFrom(source));
    texture->initialize();
    addAsset(uuid, texture);
}

void BuiltinResMgr::initTextureCubeWithUuid(const std::string &uuid, const uint8_t *pixels, uint32_t byteLength,
                                            uint32_t width, uint32_t height) {
    const IMemoryImageSource source = rgba8Source(pixels, byteLength, width, height);
    IntrusivePtr<TextureCube> cube(new TextureCube());
    cube->_uuid = uuid;
    ITextureCubeMipmap mip{imageFrom(source), imageFrom(source), imageFrom(source),
                           imageFrom(source), imageFrom(source), imageFrom(source)};
    // Without a mip filter yet, the texture is built with the levels given and none requested
    // from the device; the filter set afterwards only changes the sampler.
    cube->setImage(&mip);
    const bool chained = uploadChain(*cube, pixels, byteLength, width, height);
    cube->setMipFilter(Filter::POINT);
    if (!chained) cube->initialize();
    addAsset(uuid, cube);
}

} // namespace ox
