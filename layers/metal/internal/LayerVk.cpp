#include "layers/metal/internal/LayerVk.h"

#include "base/Log.h"
#include "layers/metal/MetalTesting.h"
#include "layers/metal/internal/CommandsVk.h"
#include "layers/metal/internal/ResourcesVk.h"

#include <png.h>

#include <chrono>
#include <condition_variable>
#include <mutex>

namespace mtl::internal {
namespace {

constexpr size_t kDrawables = 3;
constexpr auto kDrawableWait = std::chrono::seconds(1);

class OffscreenLayer;

class OffscreenDrawable final : public DrawableVk {
public:
    OffscreenDrawable(OffscreenLayer *layer, size_t slot, Ref<Texture> texture)
        : _layer(layer), _slot(slot), _texture(std::move(texture)) {}
    ~OffscreenDrawable() override;
    Texture *texture() const override { return _texture.get(); }
    ca::MetalLayer *layer() const override;
    void present(CommandBufferVk &commandBuffer) override;

private:
    Ref<OffscreenLayer> _layer;
    size_t _slot;
    Ref<Texture> _texture;
};

class OffscreenLayer final : public ca::MetalLayer {
public:
    explicit OffscreenLayer(Device *device) : _device(device) {}
    Device *device() const override { return _device.get(); }
    PixelFormat pixelFormat() const override { return _format; }
    void setPixelFormat(PixelFormat format) override {
        if (!layerFormatAllowed(format)) return;
        std::lock_guard lock(_mutex);
        _format = format;
    }
    Size drawableSize() const override { return _size; }
    void setDrawableSize(Size size) override {
        std::lock_guard lock(_mutex);
        _size = {size.width, size.height, 1};
    }
    bool framebufferOnly() const override { return _framebufferOnly; }
    void setFramebufferOnly(bool only) override { _framebufferOnly = only; }
    bool displaySyncEnabled() const override { return _displaySync; }
    void setDisplaySyncEnabled(bool enabled) override { _displaySync = enabled; }
    bool presentsWithTransaction() const override { return _transaction; }
    void setPresentsWithTransaction(bool enabled) override { _transaction = enabled; }

    Ref<ca::MetalDrawable> nextDrawable() override {
        std::unique_lock lock(_mutex);
        if (_size.width == 0 || _size.height == 0) return nullptr;
        OX_WARN_FAIL_IF(!_available.wait_for(lock, kDrawableWait, [this] { return freeSlot() < kDrawables; }), nullptr,
                        "Metal layer: no drawable became free within a second");
        size_t slot = freeSlot();
        Ref<Texture> &texture = _textures[slot];
        // Made anew when the layer's size or format changed since this slot was last used.
        if (!texture || texture->width() != _size.width || texture->height() != _size.height ||
            texture->pixelFormat() != _format) {
            TextureDescriptor d = TextureDescriptor::texture2DDescriptor(_format, _size.width, _size.height, false);
            d.usage = TextureUsageRenderTarget | (_framebufferOnly ? 0 : TextureUsageShaderRead | TextureUsageShaderWrite);
            d.storageMode = StorageMode::Private;
            texture = _device->newTexture(d);
            if (!texture) return nullptr;
        }
        _busy[slot] = true;
        return Ref<ca::MetalDrawable>(new (std::nothrow) OffscreenDrawable(this, slot, texture));
    }

    std::vector<uint8_t> presentedPixels() override {
        Ref<Texture> last;
        {
            std::lock_guard lock(_mutex);
            last = _presented;
        }
        return last ? testing::readTexture(last.get()) : std::vector<uint8_t>{};
    }

    bool writePresentedPNG(const std::string &path) override {
        Ref<Texture> last;
        {
            std::lock_guard lock(_mutex);
            last = _presented;
        }
        OX_FAIL_IF(!last || last->pixelFormat() == PixelFormat::RGBA16Float, false,
                   "Metal layer: nothing 8-bit was presented to write to %s", path.c_str());
        std::vector<uint8_t> pixels = testing::readTexture(last.get());
        if (last->pixelFormat() == PixelFormat::BGRA8Unorm) {
            for (size_t i = 0; i + 3 < pixels.size(); i += 4) std::swap(pixels[i], pixels[i + 2]);
        }
        png_image image{};
        image.version = PNG_IMAGE_VERSION;
        image.width = static_cast<png_uint_32>(last->width());
        image.height = static_cast<png_uint_32>(last->height());
        image.format = PNG_FORMAT_RGBA;
        OX_FAIL_IF(!png_image_write_to_file(&image, path.c_str(), 0, pixels.data(), 0, nullptr), false,
                   "Metal layer: cannot write %s: %s", path.c_str(), image.message);
        return true;
    }

    void freeDrawable(size_t slot) {
        {
            std::lock_guard lock(_mutex);
            _busy[slot] = false;
        }
        _available.notify_one();
    }
    void presented(size_t slot) {
        std::lock_guard lock(_mutex);
        _presented = _textures[slot];
    }

private:
    size_t freeSlot() const {
        for (size_t i = 0; i < kDrawables; ++i) {
            if (!_busy[i]) return i;
        }
        return kDrawables;
    }

    Ref<Device> _device;
    std::mutex _mutex;
    std::condition_variable _available;
    PixelFormat _format{PixelFormat::BGRA8Unorm};
    Size _size{0, 0, 1};
    bool _framebufferOnly{true}, _displaySync{true}, _transaction{false};
    Ref<Texture> _textures[kDrawables];
    bool _busy[kDrawables]{};
    Ref<Texture> _presented;
};

OffscreenDrawable::~OffscreenDrawable() { _layer->freeDrawable(_slot); }
ca::MetalLayer *OffscreenDrawable::layer() const { return _layer.get(); }
void OffscreenDrawable::present(CommandBufferVk &commandBuffer) {
    Ref<OffscreenDrawable> self(this);
    commandBuffer.addCompletedHandler([self](CommandBuffer &done) {
        if (done.status() == CommandBufferStatus::Completed) self->_layer->presented(self->_slot);
    });
}

} // namespace

bool layerFormatAllowed(PixelFormat format) {
    if (format == PixelFormat::BGRA8Unorm || format == PixelFormat::RGBA8Unorm || format == PixelFormat::RGBA16Float) {
        return true;
    }
    OX_LOGE("Metal layer: a layer's pixel format is BGRA8Unorm, RGBA8Unorm or RGBA16Float, not %u",
            static_cast<unsigned>(format));
    return false;
}

void CommandBufferVk::presentDrawable(ca::MetalDrawable *drawable) {
    OX_FAIL_IF(!drawable || !recordingOpen(), ,
               "Metal layer: presentDrawable needs a drawable and a command buffer not yet committed");
    log("commandBuffer", "presentDrawable", {});
    retain(drawable);
    static_cast<DrawableVk *>(drawable)->present(*this);
}

} // namespace mtl::internal

mtl::Ref<ca::MetalLayer> ca::MetalLayer::offscreenLayer(mtl::Device *device) {
    if (!device) return nullptr;
    return mtl::Ref<ca::MetalLayer>(new (std::nothrow) mtl::internal::OffscreenLayer(device));
}
