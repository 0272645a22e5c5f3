#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "base/Ptr.h"
#include "core/RenderServices.h"
#include "core/assets/TextureBase.h"

namespace ox {

struct IRenderTextureCreateInfo {
    std::optional<std::string> name;
    uint32_t width{0};
    uint32_t height{0};
    std::optional<gfx::RenderPassInfo> passInfo;
    std::optional<uint32_t> externalResLow;
    std::optional<uint32_t> externalResHigh;
    std::optional<gfx::TextureFlagBit> externalFlag;
};

// A texture cameras render into: an off-screen render window of the root, whose first colour
// texture is this texture's gfx texture. It holds the window while it names it; the root lists it.
class RenderTexture final : public TextureBase {
public:
    static constexpr uint32_t MAX_SIZE = 2048;

    RenderTexture() = default;
    ~RenderTexture() override = default;

    void initialize(const IRenderTextureCreateInfo &info);
    void reset(const IRenderTextureCreateInfo &info) { initialize(info); }
    // Each side: 0 becomes 1, anything above 2048 becomes 2048.
    void resize(uint32_t width, uint32_t height);
    // The pixels of a region of the colour texture, rows tightly packed, at the format's own
    // pixel size; the region is cut to the texture. Empty (error 7606) without a colour texture.
    std::vector<uint8_t> readPixels(uint32_t x, uint32_t y, uint32_t width, uint32_t height) const;

    gfx::Texture *getGFXTexture() const override;
    bool destroy() override;
    void onLoaded() override { initWindow(); }
    using Asset::initDefault;
    void initDefault(const std::optional<std::string> &uuid) override;
    bool validate() const override;

    void initWindow();
    void initWindow(const IRenderTextureCreateInfo &info);
    services::RenderWindow *getWindow() const { return _window; }

private:
    void applyWindowInfo(const services::RenderWindowInfo &info);

    IntrusivePtr<services::RenderWindow> _window;
};

} // namespace ox
