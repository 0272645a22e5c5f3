// The same 2048 x 2048 RGBA8 chain of 12 levels on the Metal device: Texture2D::setMipmaps
// against the device creating that texture and taking the levels in one copyBuffersToTexture.
// Each iteration ends the frame and waits for the GPU, so both sides pay for the 22 MB they move.
#include <benchmark/benchmark.h>

#include <memory>

#include "script/jswrapper/v8/SeApi.h"
#include "core/assets/Texture2D.h"
#include "gfx/metal/MTLDevice.h"
#include "MipChain.h"

int gameMain(int /*argc*/, const char ** /*argv*/) { return 0; }

namespace {

struct Setup {
    Setup() {
        engine = std::make_unique<se::ScriptEngine>();
        engine->start();
        device = std::make_unique<ox::gfx::OXMTLDevice>();
        ready = device->initialize(ox::gfx::DeviceInfo{});
        chain = std::make_unique<ox::bench::MipChain>();
    }
    ~Setup() {
        chain.reset();
        if (ready) device->destroy();
    }
    // Submits the frame's uploads and waits until the GPU has done them.
    void finishFrame() {
        device->present();
        device->waitForCompletedFrames(device->frameNumber());
    }
    std::unique_ptr<se::ScriptEngine> engine;
    std::unique_ptr<ox::gfx::OXMTLDevice> device;
    std::unique_ptr<ox::bench::MipChain> chain;
    bool ready{false};
};

Setup &setup() {
    static Setup instance;
    return instance;
}

void BM_MetalUpload_texture2DSetMipmaps(benchmark::State &state) {
    Setup &s = setup();
    if (!s.ready) return state.SkipWithError("no Metal device");
    for (auto _ : state) {
        ox::IntrusivePtr<ox::Texture2D> texture(new ox::Texture2D());
        texture->setMipmaps({s.chain->image});
        benchmark::DoNotOptimize(texture->getGFXTexture());
        s.finishFrame();
        texture->destroy();
        ox::OXObject::deferredDestroy();
    }
}

void BM_MetalUpload_rawDeviceCopy(benchmark::State &state) {
    Setup &s = setup();
    if (!s.ready) return state.SkipWithError("no Metal device");
    for (auto _ : state) {
        ox::IntrusivePtr<ox::gfx::Texture> texture = s.chain->uploadRaw(*s.device);
        benchmark::DoNotOptimize(texture.get());
        s.finishFrame();
        texture->destroy();
    }
}

BENCHMARK(BM_MetalUpload_texture2DSetMipmaps)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_MetalUpload_rawDeviceCopy)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
