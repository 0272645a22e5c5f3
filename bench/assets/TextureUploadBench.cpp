// A 2048 x 2048 RGBA8 image carrying its 12 levels, taken by Texture2D::setMipmaps (texture,
// view, one upload per level, events) against the same device creating that texture and taking
// the same levels in one copyBuffersToTexture. The device is the no-op device, so the ratio is
// the asset layer's own cost over bare device calls.
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "script/jswrapper/v8/SeApi.h"
#include "core/assets/Texture2D.h"
#include "gfx/base/GFXDevice.h"
#include "gfx/empty/EmptyDevice.h"
#include "MipChain.h"

int gameMain(int /*argc*/, const char ** /*argv*/) { return 0; }

namespace {

struct Setup {
    Setup() {
        engine = std::make_unique<se::ScriptEngine>();
        engine->start();
        device = std::make_unique<ox::gfx::EmptyDevice>();
        device->initialize(ox::gfx::DeviceInfo{});
        chain = std::make_unique<ox::bench::MipChain>(); // array buffers need the started engine
    }
    std::unique_ptr<se::ScriptEngine> engine;
    std::unique_ptr<ox::gfx::EmptyDevice> device;
    std::unique_ptr<ox::bench::MipChain> chain;
};

Setup &setup() {
    static Setup instance;
    return instance;
}

void BM_Upload_texture2DSetMipmaps(benchmark::State &state) {
    Setup &s = setup();
    for (auto _ : state) {
        ox::IntrusivePtr<ox::Texture2D> texture(new ox::Texture2D());
        texture->setMipmaps({s.chain->image});
        benchmark::DoNotOptimize(texture->getGFXTexture());
        texture->destroy();
        ox::OXObject::deferredDestroy();
    }
}

void BM_Upload_rawDeviceCopy(benchmark::State &state) {
    Setup &s = setup();
    for (auto _ : state) {
        ox::IntrusivePtr<ox::gfx::Texture> texture = s.chain->uploadRaw(*s.device);
        benchmark::DoNotOptimize(texture.get());
        texture->destroy();
    }
}

BENCHMARK(BM_Upload_texture2DSetMipmaps);
BENCHMARK(BM_Upload_rawDeviceCopy);

} // namespace
