// A 2048 x 2048 RGBA8 image carrying its 12 levels, taken by Texture2D::setMipmaps (texture,
// view, one upload per level, events) against the same device creating that texture and taking
// the same levels in one copyBuffersToTexture. The device is the no-op device, so the ratio is
// the asset layer's own cost over bare device calls.
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "bindings/jswrapper/v8/SeApi.h"
#include "core/assets/Texture2D.h"
#include "renderer/gfx-base/GFXDevice.h"
#include "renderer/gfx-empty/EmptyDevice.h"

int gameMain(int /*argc*/, const char ** /*argv*/) { return 0; }

namespace {

constexpr uint32_t SIZE = 2048;
constexpr uint32_t LEVELS = 12;

struct Setup {
    Setup() {
        engine = std::make_unique<se::ScriptEngine>();
        engine->start();
        device = std::make_unique<ox::gfx::EmptyDevice>();
        device->initialize(ox::gfx::DeviceInfo{});
        uint32_t total = 0;
        for (uint32_t level = 0, size = SIZE; level < LEVELS; ++level, size = std::max(size / 2, 1U)) {
            sizes.push_back(size * size * 4);
            total += sizes.back();
        }
        ox::IMemoryImageSource source;
        source.data = new ox::ArrayBuffer(total);
        source.width = source.height = SIZE;
        source.mipmapLevelDataSize = sizes;
        image = new ox::ImageAsset();
        image->setNativeAsset(source);
    }
    std::unique_ptr<se::ScriptEngine> engine;
    std::unique_ptr<ox::gfx::EmptyDevice> device;
    std::vector<uint32_t> sizes;
    ox::IntrusivePtr<ox::ImageAsset> image;
};

Setup &setup() {
    static Setup instance;
    return instance;
}

void BM_Upload_texture2DSetMipmaps(benchmark::State &state) {
    Setup &s = setup();
    for (auto _ : state) {
        ox::IntrusivePtr<ox::Texture2D> texture(new ox::Texture2D());
        texture->setMipmaps({s.image});
        benchmark::DoNotOptimize(texture->getGFXTexture());
        texture->destroy();
        ox::OXObject::deferredDestroy();
    }
}

void BM_Upload_rawDeviceCopy(benchmark::State &state) {
    Setup &s = setup();
    ox::gfx::TextureInfo info;
    info.usage = ox::gfx::TextureUsageBit::TRANSFER_DST | ox::gfx::TextureUsageBit::SAMPLED;
    info.format = ox::gfx::Format::RGBA8;
    info.width = info.height = SIZE;
    info.levelCount = LEVELS;
    for (auto _ : state) {
        ox::IntrusivePtr<ox::gfx::Texture> texture(s.device->createTexture(info));
        std::vector<const uint8_t *> buffers;
        std::vector<ox::gfx::BufferTextureCopy> regions(LEVELS);
        uint32_t offset = 0;
        for (uint32_t level = 0; level < LEVELS; ++level) {
            buffers.push_back(s.image->getData() + offset);
            offset += s.sizes[level];
            const uint32_t extent = std::max(SIZE >> level, 1U);
            regions[level].texExtent = {extent, extent, 1};
            regions[level].texSubres.mipLevel = level;
        }
        s.device->copyBuffersToTexture(buffers.data(), texture, regions.data(), LEVELS);
        benchmark::DoNotOptimize(texture.get());
        texture->destroy();
    }
}

BENCHMARK(BM_Upload_texture2DSetMipmaps);
BENCHMARK(BM_Upload_rawDeviceCopy);

} // namespace
