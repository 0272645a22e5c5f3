// A frame of 5,000 draws, each after an update of its own uniform buffer, issued through the gfx
// API onto the Metal device behind the device agent (replayed on the render thread), against the
// same frames issued straight onto the Metal device. Main-thread CPU time per draw for both, and
// their ratio (agent over direct).
#include <benchmark/benchmark.h>

#include <time.h>

#include <array>
#include <functional>
#include <memory>
#include <vector>

#include "base/Log.h"
#include "gfx/agent/DeviceAgent.h"
#include "gfx/metal/MTLDevice.h"

namespace {

using namespace ox::gfx;
constexpr uint32_t DRAWS = 5000;
constexpr uint32_t SIZE = 16;
constexpr int FRAMES = 20;

const char *const VERTEX = R"(
layout(location = 0) in vec2 a_position;
layout(set = 0, binding = 0) uniform Draw { vec4 u_offset; };
void main() { gl_Position = vec4(a_position * 0.05 + u_offset.xy, 0.5, 1.0); }
)";
const char *const FRAGMENT = R"(
layout(location = 0) out vec4 o_color;
void main() { o_color = vec4(1.0); }
)";

double threadCpuNs() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) * 1e9 + static_cast<double>(t.tv_nsec);
}

// The objects of the frame, made through whichever device is given.
class Scene {
public:
    explicit Scene(Device *device) : _device(device) {
        const std::vector<Attribute> attributes{{"a_position", Format::RG32F, false, 0, false, 0}};
        ShaderInfo shaderInfo;
        shaderInfo.name = "bench draw";
        shaderInfo.stages = {{ShaderStageFlagBit::VERTEX, VERTEX}, {ShaderStageFlagBit::FRAGMENT, FRAGMENT}};
        shaderInfo.attributes = attributes;
        shaderInfo.blocks = {{0, 0, "Draw", {{"u_offset", Type::FLOAT4, 1}}, 1}};
        _shader = keep(device->createShader(shaderInfo));
        TextureInfo targetInfo;
        targetInfo.format = Format::RGBA8;
        targetInfo.width = targetInfo.height = SIZE;
        targetInfo.usage = TextureUsageBit::COLOR_ATTACHMENT;
        Texture *target = keep(device->createTexture(targetInfo));
        RenderPassInfo passInfo;
        passInfo.colorAttachments.resize(1);
        passInfo.colorAttachments[0].format = Format::RGBA8;
        _pass = keep(device->createRenderPass(passInfo));
        _framebuffer = keep(device->createFramebuffer(FramebufferInfo{_pass, {target}}));
        const std::array<float, 6> triangle{-1, -1, 1, -1, -1, 1};
        Buffer *vertices = keep(device->createBuffer(
            BufferInfo{BufferUsageBit::VERTEX, MemoryUsageBit::HOST | MemoryUsageBit::DEVICE, sizeof(triangle), 8}));
        vertices->update(triangle.data(), sizeof(triangle));
        _ia = keep(device->createInputAssembler(InputAssemblerInfo{attributes, {vertices}}));
        DescriptorSetLayoutBinding binding;
        binding.binding = 0;
        binding.descriptorType = DescriptorType::UNIFORM_BUFFER;
        binding.count = 1;
        binding.stageFlags = ShaderStageFlagBit::VERTEX;
        DescriptorSetLayout *setLayout = keep(device->createDescriptorSetLayout(DescriptorSetLayoutInfo{{binding}}));
        PipelineLayout *pipelineLayout = keep(device->createPipelineLayout(PipelineLayoutInfo{{setLayout}}));
        for (uint32_t i = 0; i < DRAWS; ++i) {
            Buffer *ubo = keep(device->createBuffer(
                BufferInfo{BufferUsageBit::UNIFORM, MemoryUsageBit::HOST | MemoryUsageBit::DEVICE, 16, 16}));
            DescriptorSet *set = keep(device->createDescriptorSet(DescriptorSetInfo{setLayout}));
            set->bindBuffer(0, ubo, 0);
            set->update();
            _uniforms.push_back(ubo);
            _sets.push_back(set);
        }
        PipelineStateInfo psInfo;
        psInfo.shader = _shader;
        psInfo.pipelineLayout = pipelineLayout;
        psInfo.renderPass = _pass;
        psInfo.inputState.attributes = attributes;
        psInfo.rasterizerState.cullMode = CullMode::NONE;
        _pipeline = keep(device->createPipelineState(psInfo));
    }
    ~Scene() {
        while (!_releases.empty()) {
            _releases.back()();
            _releases.pop_back();
        }
    }

    // One frame; returns the main thread's CPU time in nanoseconds.
    double frame(uint32_t frameNumber) {
        const double start = threadCpuNs();
        _device->frameSync();
        _device->acquire(nullptr, 0);
        CommandBuffer *cb = _device->getCommandBuffer();
        cb->begin();
        const Color clear{0, 0, 0, 1};
        cb->beginRenderPass(_pass, _framebuffer, Rect{0, 0, SIZE, SIZE}, &clear, 1, 0, nullptr, 0);
        cb->bindPipelineState(_pipeline);
        cb->bindInputAssembler(_ia);
        for (uint32_t i = 0; i < DRAWS; ++i) {
            const float step = static_cast<float>((i + frameNumber) % 40) / 20.F - 1.F;
            const std::array<float, 4> offset{step, -step, 0, 0};
            _uniforms[i]->update(offset.data(), sizeof(offset));
            cb->bindDescriptorSet(0, _sets[i]);
            cb->draw(DrawInfo{3, 0, 0, 0, 0, 1, 0});
        }
        cb->endRenderPass();
        cb->end();
        _device->flushCommands(&cb, 1);
        _device->getQueue()->submit(&cb, 1);
        _device->present();
        return threadCpuNs() - start;
    }

private:
    template <typename T>
    T *keep(T *object) {
        object->addRef();
        _releases.emplace_back([object] { object->release(); });
        return object;
    }

    Device *_device;
    // Counted holds, let go in reverse order: descriptor sets and input assemblers count
    // references on their buffers too, so deleting the objects outright would free them twice.
    std::vector<std::function<void()>> _releases;
    Shader *_shader{nullptr};
    RenderPass *_pass{nullptr};
    Framebuffer *_framebuffer{nullptr};
    InputAssembler *_ia{nullptr};
    PipelineState *_pipeline{nullptr};
    std::vector<Buffer *> _uniforms;
    std::vector<DescriptorSet *> _sets;
};

// Main-thread CPU time per draw over FRAMES frames after two warm-up frames; < 0 without a device.
double nsPerDraw(Device *device, bool agent) {
    if (!device->initialize(DeviceInfo{})) {
        device->destroy();
        agent ? device->release() : delete device;
        return -1;
    }
    double total = 0;
    {
        Scene scene(device);
        scene.frame(0);
        scene.frame(1);
        for (int f = 0; f < FRAMES; ++f) total += scene.frame(static_cast<uint32_t>(f + 2));
    }
    device->destroy();
    if (agent) {
        device->release();
    } else {
        delete device;
    }
    return total / (static_cast<double>(FRAMES) * DRAWS);
}

void BM_MetalFrame5000DrawsAgentVsDirect(benchmark::State &state) {
    const int32_t logLevel = ox::Log::slogLevel;
    ox::Log::slogLevel = static_cast<int32_t>(ox::LogLevel::WARN);
    double direct = 0, agent = 0;
    int runs = 0;
    for (auto _ : state) {
        const double d = nsPerDraw(new OXMTLDevice(), false);
        const double a = nsPerDraw(new DeviceAgent(new OXMTLDevice()), true);
        if (d < 0 || a < 0) {
            state.SkipWithError("no Metal device (no Vulkan driver)");
            break;
        }
        direct += d;
        agent += a;
        ++runs;
    }
    if (runs > 0) {
        state.counters["direct_ns_per_draw"] = direct / runs;
        state.counters["agent_ns_per_draw"] = agent / runs;
        state.counters["ratio"] = agent / direct;
    }
    ox::Log::slogLevel = logLevel;
}

BENCHMARK(BM_MetalFrame5000DrawsAgentVsDirect)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
