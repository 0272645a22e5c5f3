// initialize of a compressed, meshoptimizer-encoded, half-float mesh of 1M vertices and 3M
// indices (inflate, decode, dequantise, checks, uploads) against the same steps written out
// plainly: zlib's uncompress, the two codec calls, a half-to-float loop and the same two buffer
// uploads on the recording device (which copies each upload, on both sides alike). Both run in turn within each iteration; "ratio" is ours/baseline.
#include <benchmark/benchmark.h>
#include <meshoptimizer.h>
#include <zlib.h>

#include <chrono>
#include <cstring>
#include <memory>
#include <vector>

#include "script/jswrapper/v8/SeApi.h"
#include "core/assets/Mesh.h"
#include "core/assets/ScriptArrays.h"
#include "math/Utils.h"
#include "gfx/base/GFXBuffer.h"
#include "gfx/support/RecordingDevice.h"

int gameMain(int /*argc*/, const char ** /*argv*/) { return 0; }

namespace {

constexpr uint32_t VERTICES = 1000000;
constexpr uint32_t INDICES = 3000000;
constexpr uint32_t STRIDE = 12; // RGB16F position, RG8 pad, RG16F uv
constexpr uint32_t WIDE_STRIDE = 22;

struct Setup {
    Setup() {
        engine = std::make_unique<se::ScriptEngine>();
        engine->start();
        device = std::make_unique<ox::gfx::test::RecordingDevice>();
        device->initialize(ox::gfx::DeviceInfo{});
        device->setFeature(ox::gfx::Feature{0}, true); // 32-bit indices
        std::vector<uint8_t> vertices(size_t{VERTICES} * STRIDE);
        for (uint32_t v = 0; v < VERTICES; ++v) {
            const uint16_t halves[5] = {ox::mathutils::floatToHalf(float(v % 1000) * 0.01F),
                                        ox::mathutils::floatToHalf(float(v / 1000) * 0.01F), 0x3C00,
                                        ox::mathutils::floatToHalf(float(v % 7) / 7), 0x3800};
            std::memcpy(&vertices[size_t{v} * STRIDE], halves, 6);
            vertices[size_t{v} * STRIDE + 6] = static_cast<uint8_t>(v);
            vertices[size_t{v} * STRIDE + 7] = 1;
            std::memcpy(&vertices[size_t{v} * STRIDE + 8], halves + 3, 4);
        }
        std::vector<uint32_t> indices(INDICES);
        for (uint32_t i = 0; i < INDICES; ++i) indices[i] = (i / 3 + i % 3) % VERTICES;
        std::vector<uint8_t> plain(meshopt_encodeVertexBufferBound(VERTICES, STRIDE));
        plain.resize(meshopt_encodeVertexBuffer(plain.data(), plain.size(), vertices.data(), VERTICES, STRIDE));
        vertexStream = static_cast<uint32_t>(plain.size());
        std::vector<uint8_t> indexBytes(meshopt_encodeIndexBufferBound(INDICES, VERTICES));
        indexBytes.resize(meshopt_encodeIndexBuffer(indexBytes.data(), indexBytes.size(), indices.data(), INDICES));
        indexStream = static_cast<uint32_t>(indexBytes.size());
        plain.insert(plain.end(), indexBytes.begin(), indexBytes.end());
        uLongf packedLength = compressBound(plain.size());
        packed.resize(packedLength);
        compress(packed.data(), &packedLength, plain.data(), plain.size());
        packed.resize(packedLength);
        auto &s = layout;
        s.vertexBundles.resize(1);
        s.vertexBundles[0].view = {0, vertexStream, VERTICES, STRIDE};
        s.vertexBundles[0].attributes = {{"a_position", ox::gfx::Format::RGB16F, false, 0, false, 0},
                                         {"a_pad", ox::gfx::Format::RG8, false, 0, false, 0},
                                         {"a_texCoord", ox::gfx::Format::RG16F, false, 0, false, 0}};
        s.primitives.resize(1);
        s.primitives[0].vertexBundelIndices = {0};
        s.primitives[0].indexView = ox::IMeshBufferView{vertexStream, indexStream, INDICES, 4};
        s.compressed = true;
        s.encoded = true;
        s.quantized = true;
    }
    std::unique_ptr<se::ScriptEngine> engine;
    std::unique_ptr<ox::gfx::test::RecordingDevice> device;
    std::vector<uint8_t> packed;
    uint32_t vertexStream{0};
    uint32_t indexStream{0};
    ox::MeshStruct layout;
};

Setup &setup() {
    static Setup instance;
    return instance;
}

// False when the mesh refused its data: the timing would then measure nothing.
bool initializeMesh(ox::MeshCreateInfo info) {
    ox::IntrusivePtr<ox::Mesh> mesh = new ox::Mesh();
    mesh->reset(std::move(info));
    mesh->initialize();
    const bool uploaded = mesh->getSubMeshCount() == 1 && mesh->getStruct().vertexBundles[0].view.stride == WIDE_STRIDE;
    mesh->destroy();
    ox::OXObject::deferredDestroy();
    return uploaded;
}

void plainSteps(Setup &s) {
    const size_t reserved = size_t{s.vertexStream} + s.indexStream + STRIDE + 4;
    std::vector<uint8_t> inflated(reserved);
    uLongf produced = reserved;
    uncompress(inflated.data(), &produced, s.packed.data(), s.packed.size());
    std::vector<uint8_t> vertices(size_t{VERTICES} * STRIDE);
    meshopt_decodeVertexBuffer(vertices.data(), VERTICES, STRIDE, inflated.data(), s.vertexStream);
    std::vector<uint32_t> indices(INDICES);
    meshopt_decodeIndexBuffer(indices.data(), INDICES, 4, inflated.data() + s.vertexStream, s.indexStream);
    std::vector<uint8_t> wide(size_t{VERTICES} * WIDE_STRIDE);
    for (uint32_t v = 0; v < VERTICES; ++v) {
        const uint8_t *from = &vertices[size_t{v} * STRIDE];
        uint8_t *to = &wide[size_t{v} * WIDE_STRIDE];
        uint16_t halves[5];
        std::memcpy(halves, from, 6);
        std::memcpy(halves + 3, from + 8, 4);
        float floats[5];
        for (int c = 0; c < 5; ++c) floats[c] = ox::mathutils::halfToFloat(halves[c]);
        std::memcpy(to, floats, 12);
        std::memcpy(to + 12, from + 6, 2);
        std::memcpy(to + 14, floats + 3, 8);
    }
    auto *device = s.device.get();
    ox::IntrusivePtr<ox::gfx::Buffer> vb = device->createBuffer(ox::gfx::BufferInfo{
        ox::gfx::BufferUsageBit::VERTEX, ox::gfx::MemoryUsageBit::DEVICE, static_cast<uint32_t>(wide.size()), WIDE_STRIDE});
    vb->update(wide.data(), static_cast<uint32_t>(wide.size()));
    ox::IntrusivePtr<ox::gfx::Buffer> ib = device->createBuffer(
        ox::gfx::BufferInfo{ox::gfx::BufferUsageBit::INDEX, ox::gfx::MemoryUsageBit::DEVICE, INDICES * 4, 4});
    ib->update(indices.data(), INDICES * 4);
    benchmark::DoNotOptimize(vb.get());
    vb->destroy();
    ib->destroy();
    device->log().clear();
}

ox::MeshCreateInfo freshInfo(Setup &s) {
    ox::MeshCreateInfo info;
    info.structInfo = s.layout;
    ox::IntrusivePtr<ox::ArrayBuffer> bytes = new ox::ArrayBuffer(s.packed.data(), static_cast<uint32_t>(s.packed.size()));
    ox::bindBytes(info.data, bytes.get(), bytes->byteLength());
    return info;
}

void BM_MeshInitialize_ratio(benchmark::State &state) {
    Setup &s = setup();
    double nanos[2] = {0, 0};
    for (auto _ : state) {
        ox::MeshCreateInfo info = freshInfo(s); // the data arrives before initialize: not timed
        auto begin = std::chrono::steady_clock::now();
        if (!initializeMesh(std::move(info))) {
            state.SkipWithError("the mesh was not uploaded");
            return;
        }
        nanos[0] += std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - begin).count();
        begin = std::chrono::steady_clock::now();
        plainSteps(s);
        nanos[1] += std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - begin).count();
    }
    const auto iterations = static_cast<double>(state.iterations());
    state.counters["ours_ms"] = nanos[0] / iterations / 1e6;
    state.counters["baseline_ms"] = nanos[1] / iterations / 1e6;
    state.counters["ratio"] = nanos[0] / nanos[1];
}

BENCHMARK(BM_MeshInitialize_ratio)->Unit(benchmark::kMillisecond)->Iterations(8);

} // namespace
