#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>

#include "base/Ptr.h"
#include "core/assets/Asset.h"

namespace ox {

// The engine-owned assets that exist without a file (solid and checker textures, 2D and cube)
// and further assets script registers by name. One per process, made at engine start.
class BuiltinResMgr final {
public:
    static BuiltinResMgr *getInstance();

    BuiltinResMgr();
    ~BuiltinResMgr();
    BuiltinResMgr(const BuiltinResMgr &) = delete;
    BuiltinResMgr &operator=(const BuiltinResMgr &) = delete;

    // Makes the built-in textures on the first call.
    bool initBuiltinRes();
    bool isInitialized() const { return _isInitialized; }
    // An existing entry is kept.
    void addAsset(const std::string &name, Asset *asset);
    Asset *getAsset(const std::string &name) const;

    // RGBA8 pixels, row 0 first; the upload refuses data shorter than width × height × 4.
    void initTexture2DWithUuid(const std::string &uuid, const uint8_t *pixels, uint32_t byteLength, uint32_t width,
                               uint32_t height);
    void initTextureCubeWithUuid(const std::string &uuid, const uint8_t *pixels, uint32_t byteLength,
                                 uint32_t width, uint32_t height);

private:
    std::unordered_map<std::string, IntrusivePtr<Asset>> _resources;
    bool _isInitialized{false};
};

} // namespace ox
