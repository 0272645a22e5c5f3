#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <vector>

#include "2d/Batcher2d.h"
#include "2d/RenderDrawInfo.h"
#include "2d/RenderEntity.h"
#include "2d/UIMeshBuffer.h"
#include "script/jswrapper/v8/ScriptEngine.h"
#include "core/scene-graph/Node.h"
#include "2d/TwoDFixture.h"
#include "scene/Material.h"

// A frame of 10,000 sprites (one quad each, sharing material and texture) through the batcher:
// update, uploadBuffers and reset, on the recording device. Ours: every sprite carries the same
// hash, so the walk merges them into one batch. Baseline: the same scene with every hash 0, one
// batch per sprite. Both are timed in the same iteration; the counters give the draws of each and
// the ratio of their CPU times.

namespace {

using namespace ox;

constexpr uint32_t SPRITES = 10000;
constexpr uint32_t STRIDE = 9;

template <typename T>
SharedBytes bytesOf(size_t count, T value) {
    auto data = std::make_shared<std::vector<T>>(count, value);
    SharedBytes bytes;
    bytes.data = reinterpret_cast<uint8_t *>(data->data());
    bytes.byteLength = static_cast<uint32_t>(count * sizeof(T));
    bytes.owner = std::move(data);
    return bytes;
}

struct SpriteScene {
    SpriteScene(Material *material, uint32_t hash) {
        batcher = std::make_unique<Batcher2d>(Root::getInstance());
        mb = new UIMeshBuffer();
        mb->initialize(std::vector<gfx::Attribute>(Batcher2d::defaultAttributes()), true);
        mb->setVData(bytesOf<float>(size_t{SPRITES} * 4 * STRIDE, 0.0F));
        mb->setIData(bytesOf<uint16_t>(size_t{SPRITES} * 6, 0));
        mb->setByteOffset(65535 * 36);
        batcher->syncMeshBuffersToNative(0, {mb.get()});
        top = new Node();
        top->sharedBlock().stateBits |= Node::ACTIVE_IN_HIERARCHY_BIT;
        for (uint32_t i = 0; i < SPRITES; ++i) {
            IntrusivePtr<Node> node(new Node());
            node->sharedBlock().stateBits |= Node::ACTIVE_IN_HIERARCHY_BIT;
            top->addChild(node);
            IntrusivePtr<RenderEntity> entity(new RenderEntity(RenderEntityType::STATIC));
            entity->setEnabled(true);
            entity->setNode(node);
            entity->setStaticDrawInfoSize(1);
            RenderDrawInfo *d = entity->getStaticRenderDrawInfo(0);
            d->setStride(STRIDE);
            d->setVbCount(4);
            d->setIbCount(6);
            d->setDataHash(hash);
            d->setMaterial(material);
            d->setMeshBuffer(mb);
            d->setVbBuffer(bytesOf<float>(4 * STRIDE, 0.0F));
            d->setRender2dBufferToNative(bytesOf<float>(4 * STRIDE, 1.0F));
            const auto base = static_cast<uint16_t>((i * 4) % 65532);
            auto indices = bytesOf<uint16_t>(6, base);
            for (uint16_t k = 0; k < 6; ++k) indices.set<uint16_t>(k, static_cast<uint16_t>(base + k % 4));
            d->setIbBuffer(indices);
        }
        batcher->syncRootNodesToNative({top.get()});
    }
    size_t frame() {
        batcher->update();
        batcher->uploadBuffers();
        const size_t draws = batcher->getBatches().size();
        batcher->reset();
        return draws;
    }

    std::unique_ptr<Batcher2d> batcher;
    IntrusivePtr<UIMeshBuffer> mb;
    IntrusivePtr<Node> top;
};

void BM_SpriteFrameMerged_vsOneBatchPerSprite(benchmark::State &state) {
    // Passes keep their uniform blocks in script buffers.
    auto engine = std::make_unique<se::ScriptEngine>();
    engine->start();
    auto *device = new gfx::test::RecordingDevice();
    device->initialize(gfx::DeviceInfo{});
    scene::test::SceneDataDouble sceneData;
    scene::test::SceneRig rig;
    rig.start(device, &sceneData);
    IntrusivePtr<EffectAsset> effect;
    IntrusivePtr<Material> material = twod::test::standinMaterial(effect);
    {
        SpriteScene merged(material, 7);
        SpriteScene unmerged(material, 0);
        double nanos[2] = {0.0, 0.0};
        size_t draws[2] = {0, 0};
        for (auto _ : state) {
            Node::resetChangedFlags(); // as the engine does every frame: still sprites are not retransformed
            const auto begin = std::chrono::steady_clock::now();
            draws[0] = merged.frame();
            const auto mid = std::chrono::steady_clock::now();
            draws[1] = unmerged.frame();
            const auto end = std::chrono::steady_clock::now();
            nanos[0] += std::chrono::duration<double, std::nano>(mid - begin).count();
            nanos[1] += std::chrono::duration<double, std::nano>(end - mid).count();
            device->log().clear();
        }
        const auto iterations = static_cast<double>(state.iterations());
        state.counters["merged_draws"] = static_cast<double>(draws[0]);
        state.counters["baseline_draws"] = static_cast<double>(draws[1]);
        state.counters["merged_us"] = nanos[0] / iterations / 1000.0;
        state.counters["baseline_us"] = nanos[1] / iterations / 1000.0;
        state.counters["ratio_vs_baseline"] = nanos[1] > 0.0 ? nanos[0] / nanos[1] : 0.0;
    }
    material = nullptr;
    effect = nullptr;
    rig.stop();
    device->destroy();
    delete device;
    engine.reset();
}
BENCHMARK(BM_SpriteFrameMerged_vsOneBatchPerSprite)->Unit(benchmark::kMillisecond)->Iterations(20);

} // namespace
