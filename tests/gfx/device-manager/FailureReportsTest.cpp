// One failure, one report: a fault of the driver, the device or a window is said once by the
// layer that meets it, the layers above it fail quietly, and a fault that lasts is not said
// again by later frames. The engine's set-up is used: the device manager's choice, the Metal
// device behind the device agent, frames on a window's swapchain.

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "base/threading/MessageQueue.h"
#include "gfx/agent/DeviceAgent.h"
#include "gfx/base/GFXDevice.h"
#include "gfx/device-manager/DeviceManager.h"
#include "gfx/empty/EmptyDevice.h"
#include "gfx/support/HeldObjects.h"
#include "layers/metal/MetalTesting.h"
#include "support/CaptureStdout.h"
#include "support/WindowPixels.h"

// Last: the X11 headers define macros (None, Always) that clash with the engine's names.
#include <SDL.h>
#include <SDL_syswm.h>

namespace ox::gfx {
namespace {

using mtl::testing::FailurePoint;

const char *const VERTEX = R"(
layout(location = 0) in vec2 a_position;
layout(location = 0) out vec2 v_uv;
void main() {
    v_uv = a_position * 0.5 + 0.5;
    gl_Position = vec4(a_position, 0.0, 1.0);
}
)";

const char *const FRAGMENT = R"(
layout(location = 0) in vec2 v_uv;
layout(location = 0) out vec4 o_color;
layout(set = 0, binding = 0) uniform sampler2D u_texture;
void main() { o_color = texture(u_texture, v_uv); }
)";

// Large enough for memory of its own: its creation asks the driver for an allocation.
constexpr uint32_t TEXTURE_SIZE = 2048;
constexpr uint32_t WINDOW_WIDTH = 64;
constexpr uint32_t WINDOW_HEIGHT = 48;

// The reports of a log: its error and warning lines, without the place line of an error site.
std::vector<std::string> reportsIn(const std::string &log) {
    std::vector<std::string> reports;
    for (const std::string &line : ox::test::splitLines(log)) {
        const std::string text = ox::test::withoutTime(line);
        for (const char *level : {"[ERROR]: ", "[WARN]: "}) {
            if (text.rfind(level, 0) != 0) continue;
            const std::string message = text.substr(std::string(level).size());
            if (message.rfind("[ERROR] file ", 0) != 0) reports.push_back(message);
        }
    }
    return reports;
}

// What a frame of a game names: a sampled texture it fills, a pipeline from shader text, a vertex
// buffer, and the swapchain of its window (offscreen without a display).
class Scene {
public:
    Scene(Device *device, void *window) : _device(device) {
        SwapchainInfo swapchainInfo;
        swapchainInfo.windowHandle = window;
        swapchainInfo.vsyncMode = VsyncMode::OFF;
        swapchainInfo.width = WINDOW_WIDTH;
        swapchainInfo.height = WINDOW_HEIGHT;
        _swapchain = keep(device->createSwapchain(swapchainInfo));

        TextureInfo textureInfo;
        textureInfo.format = Format::RGBA8;
        textureInfo.width = textureInfo.height = TEXTURE_SIZE;
        textureInfo.usage = TextureUsageBit::SAMPLED | TextureUsageBit::TRANSFER_DST;
        _texture = keep(device->createTexture(textureInfo));
        _view = keep(device->createTexture(TextureViewInfo{_texture, TextureType::TEX2D, Format::RGBA8}));

        const std::vector<Attribute> attributes{{"a_position", Format::RG32F, false, 0, false, 0}};
        ShaderInfo shaderInfo;
        shaderInfo.name = "failure reports";
        shaderInfo.stages = {{ShaderStageFlagBit::VERTEX, VERTEX}, {ShaderStageFlagBit::FRAGMENT, FRAGMENT}};
        shaderInfo.attributes = attributes;
        shaderInfo.samplerTextures = {{0, 0, "u_texture", Type::SAMPLER2D, 1}};
        Shader *shader = keep(device->createShader(shaderInfo));

        ColorAttachment color;
        color.format = Format::BGRA8;
        color.loadOp = LoadOp::CLEAR;
        color.storeOp = StoreOp::STORE;
        RenderPassInfo passInfo;
        passInfo.colorAttachments = {color};
        _pass = keep(device->createRenderPass(passInfo));
        _framebuffer = keep(device->createFramebuffer(FramebufferInfo{_pass, {_swapchain->getColorTexture()}}));

        DescriptorSetLayoutBinding binding;
        binding.binding = 0;
        binding.descriptorType = DescriptorType::SAMPLER_TEXTURE;
        binding.count = 1;
        binding.stageFlags = ShaderStageFlagBit::FRAGMENT;
        DescriptorSetLayout *setLayout = keep(device->createDescriptorSetLayout(DescriptorSetLayoutInfo{{binding}}));
        PipelineLayout *pipelineLayout = keep(device->createPipelineLayout(PipelineLayoutInfo{{setLayout}}));
        _set = keep(device->createDescriptorSet(DescriptorSetInfo{setLayout}));
        _set->bindTexture(0, _view, 0);
        _set->bindSampler(0, device->getSampler(SamplerInfo{}), 0);
        _set->update();

        const std::array<float, 6> triangle{-1, -1, 3, -1, -1, 3};
        Buffer *vertices = keep(device->createBuffer(
            BufferInfo{BufferUsageBit::VERTEX, MemoryUsageBit::HOST | MemoryUsageBit::DEVICE, sizeof(triangle), 8}));
        vertices->update(triangle.data(), sizeof(triangle));
        _inputAssembler = keep(device->createInputAssembler(InputAssemblerInfo{attributes, {vertices}}));

        PipelineStateInfo pipelineInfo;
        pipelineInfo.shader = shader;
        pipelineInfo.pipelineLayout = pipelineLayout;
        pipelineInfo.renderPass = _pass;
        pipelineInfo.inputState.attributes = attributes;
        pipelineInfo.rasterizerState.cullMode = CullMode::NONE;
        pipelineInfo.depthStencilState.depthTest = 0;
        _pipeline = keep(device->createPipelineState(pipelineInfo));
        _pixels.assign(size_t{TEXTURE_SIZE} * TEXTURE_SIZE * 4, 128);
    }
    ~Scene() {
        while (!_objects.empty()) _objects.pop_back(); // newest first: views before what they view
    }
    Scene(const Scene &) = delete;
    Scene &operator=(const Scene &) = delete;

    // One frame: the texture filled, a draw sampling it into the window, presented.
    void frame() {
        _device->frameSync();
        _device->acquire(&_swapchain, 1);
        CommandBuffer *cmd = _device->getCommandBuffer();
        cmd->begin();
        BufferTextureCopy region;
        region.texExtent = {TEXTURE_SIZE, TEXTURE_SIZE, 1};
        const uint8_t *data = _pixels.data();
        cmd->copyBuffersToTexture(&data, _texture, &region, 1);
        const Color clear{0, 0, 0, 1};
        cmd->beginRenderPass(_pass, _framebuffer, Rect{0, 0, WINDOW_WIDTH, WINDOW_HEIGHT}, &clear, 1, 0, nullptr, 0);
        cmd->bindPipelineState(_pipeline);
        cmd->bindDescriptorSet(0, _set);
        cmd->bindInputAssembler(_inputAssembler);
        DrawInfo draw;
        draw.vertexCount = 3;
        cmd->draw(draw);
        cmd->endRenderPass();
        cmd->end();
        _device->flushCommands(&cmd, 1);
        _device->getQueue()->submit(&cmd, 1);
        _device->present();
        // What the render thread reports is in the log once the frame's work has run there.
        if (auto *agent = dynamic_cast<DeviceAgent *>(_device)) agent->getMessageQueue()->kickAndWait();
    }

private:
    template <typename T>
    T *keep(T *object) {
        _objects.emplace_back(object);
        return object;
    }

    Device *_device;
    std::vector<test::HeldObject> _objects;
    Swapchain *_swapchain{nullptr};
    Texture *_texture{nullptr};
    Texture *_view{nullptr};
    RenderPass *_pass{nullptr};
    Framebuffer *_framebuffer{nullptr};
    DescriptorSet *_set{nullptr};
    InputAssembler *_inputAssembler{nullptr};
    PipelineState *_pipeline{nullptr};
    std::vector<uint8_t> _pixels;
};

// An X window of the test run's display, as the engine's window is; none without a display.
class TestWindow {
public:
    TestWindow() {
        if (!std::getenv("DISPLAY")) return;
        _displayLock = std::make_unique<ox::test::WindowReadbackLock>();
        SDL_SetHint(SDL_HINT_VIDEODRIVER, "x11");
        if (SDL_Init(SDL_INIT_VIDEO) != 0) return;
        _window = SDL_CreateWindow("failure reports", 0, 0, WINDOW_WIDTH, WINDOW_HEIGHT,
                                   SDL_WINDOW_VULKAN | SDL_WINDOW_SHOWN);
        SDL_SysWMinfo info;
        SDL_VERSION(&info.version);
        if (_window && SDL_GetWindowWMInfo(_window, &info) && info.subsystem == SDL_SYSWM_X11) {
            _handle = reinterpret_cast<void *>(info.info.x11.window);
        }
    }
    ~TestWindow() {
        if (_window) SDL_DestroyWindow(_window);
        SDL_Quit();
        _displayLock.reset();
    }
    TestWindow(const TestWindow &) = delete;
    TestWindow &operator=(const TestWindow &) = delete;
    void *handle() const { return _handle; }

private:
    std::unique_ptr<ox::test::WindowReadbackLock> _displayLock;
    SDL_Window *_window{nullptr};
    void *_handle{nullptr};
};

void setEnvironment(const char *name, const char *value) {
    if (value) {
        setenv(name, value, 1);
    } else {
        unsetenv(name);
    }
}

enum class Starts { BEFORE_THE_DEVICE, BEFORE_THE_SCENE, AFTER_A_FRAME };

struct Fault {
    const char *name;
    Starts starts;
    std::function<void(bool)> set;
    bool needsWindow;
    // Reports while it lasts (each the start of a line), then when it ends (empty: none).
    std::vector<std::string> reports;
    std::string endReport;
    bool noOpDevice;
};

std::function<void(bool)> injected(FailurePoint point) {
    return [point](bool on) { mtl::testing::setFailure(point, on); };
}

std::function<void(bool)> environment(const char *name, const char *value) {
    return [name, value](bool on) { setEnvironment(name, on ? value : nullptr); };
}

std::function<void(bool)> noDriver() {
    return [](bool on) {
        for (const char *name : {"VK_ICD_FILENAMES", "VK_DRIVER_FILES"}) {
            setEnvironment(name, on ? "/nonexistent/icd.json" : nullptr);
        }
    };
}

constexpr int FRAMES_WHILE_IT_LASTS = 4;

TEST(OneFailureOneReport, EachFaultIsSaidOnceWhileItLastsAndTheFramesGoOn) {
    const std::string fallback = "Graphics device: no-op (the Metal device could not start)";
    const Fault faults[] = {
        {"no Vulkan driver", Starts::BEFORE_THE_DEVICE, noDriver(), false, {"Metal layer: no Vulkan driver (", fallback}, "", true},
        {"no device matches the choice", Starts::BEFORE_THE_DEVICE, environment("OX_VULKAN_DEVICE", "nosuchgpu"), false,
         {"Metal layer: OX_VULKAN_DEVICE=nosuchgpu names no usable Vulkan 1.3 device", fallback}, "", true},
        {"the device cannot be made", Starts::BEFORE_THE_DEVICE, injected(FailurePoint::DeviceCreation), false,
         {"Metal layer: device creation failed (injected)", fallback}, "", true},
        {"a shader library cannot be made", Starts::BEFORE_THE_SCENE, injected(FailurePoint::LibraryCreation), false,
         // The message, then the stage's source.
         {"Can not compile vertex shader: library creation failed (injected)", ""}, "", false},
        {"a pipeline cannot be made", Starts::BEFORE_THE_SCENE, injected(FailurePoint::PipelineCreation), false,
         {"Failed to create MTLRenderPipelineState: render pipeline creation failed (injected)",
          "Failed to create pipeline state, please check if shader/pileinelayout match with each other!"},
         "", false},
        {"device memory runs out", Starts::BEFORE_THE_SCENE, injected(FailurePoint::MemoryAllocation), false,
         {"Metal layer: out of device memory ("}, "", false},
        {"the window's swapchain cannot be made", Starts::BEFORE_THE_SCENE, injected(FailurePoint::SwapchainCreation),
         true, {"Metal layer: cannot create a swapchain of 64x48: vkCreateSwapchainKHR failed: VK_ERROR_INITIALIZATION_FAILED"},
         "Metal layer: the window gives drawables again", false},
        {"the window's surface is lost", Starts::AFTER_A_FRAME, injected(FailurePoint::SurfaceLost), true,
         {"Metal layer: no drawable from the window: vkAcquireNextImageKHR gave VK_ERROR_SURFACE_LOST_KHR"},
         "Metal layer: the window gives drawables again", false},
    };
    const TestWindow window;
    for (const Fault &fault : faults) {
        SCOPED_TRACE(fault.name);
        if (fault.needsWindow && !window.handle()) {
            std::printf("skipped without an X display: %s\n", fault.name);
            continue;
        }
        Device::isSupportDetachDeviceThread = true;
        std::string lasting;
        Device *device = nullptr;
        {
            if (fault.starts == Starts::BEFORE_THE_DEVICE) fault.set(true);
            lasting += ox::test::captureStdout([&] { device = DeviceManager::create(DeviceInfo{}); });
            ASSERT_NE(device, nullptr) << lasting;
            EXPECT_EQ(dynamic_cast<EmptyDevice *>(device) != nullptr, fault.noOpDevice) << lasting;
            if (!fault.noOpDevice) {
                EXPECT_NE(dynamic_cast<DeviceAgent *>(device), nullptr);
            }
            std::string ended;
            {
                if (fault.starts == Starts::BEFORE_THE_SCENE) fault.set(true);
                Scene *scene = nullptr;
                lasting += ox::test::captureStdout([&] {
                    scene = new Scene(device, window.handle());
                    scene->frame();
                    if (fault.starts == Starts::AFTER_A_FRAME) fault.set(true);
                    for (int i = 0; i < FRAMES_WHILE_IT_LASTS; ++i) scene->frame();
                });
                fault.set(false);
                ended = ox::test::captureStdout([&] {
                    scene->frame();
                    scene->frame();
                    delete scene;
                });
            }
            const std::vector<std::string> reports = reportsIn(lasting);
            ASSERT_EQ(reports.size(), fault.reports.size()) << lasting;
            for (size_t i = 0; i < reports.size(); ++i) {
                EXPECT_EQ(reports[i].rfind(fault.reports[i], 0), 0U) << reports[i];
            }
            EXPECT_EQ(reportsIn(ended), std::vector<std::string>{}) << ended;
            if (!fault.endReport.empty()) {
                EXPECT_NE(ended.find("[INFO]: " + fault.endReport), std::string::npos) << ended;
            }
        }
        device->destroy();
        delete device;
    }
    Device::isSupportDetachDeviceThread = true;
}

// One call failing at a point the scene and its frames pass many times, whichever call it is:
// the Nth allocation of device memory (the texture's, the vertex buffer's, a staging upload's,
// ...), the Nth shader library, the Nth pipeline. Each is said once, by the layer, and the frames
// go on, and on quietly once the calls succeed again.
TEST(OneFailureOneReport, TheNthCallFailingIsSaidOnceAndTheFramesGoOn) {
    struct Point {
        FailurePoint point;
        std::vector<std::string> reports; // as in the table above
    } points[] = {
        {FailurePoint::MemoryAllocation, {"Metal layer: out of device memory ("}},
        {FailurePoint::LibraryCreation, {"Can not compile ", ""}},
        {FailurePoint::PipelineCreation,
         {"Failed to create MTLRenderPipelineState: render pipeline creation failed (injected)",
          "Failed to create pipeline state, please check if shader/pileinelayout match with each other!"}},
    };
    const TestWindow window;
    Device::isSupportDetachDeviceThread = true;
    for (const Point &p : points) {
        // Device, scene and frames, with the nth call at the point failing once the device is up:
        // what the scene and its frames logged, and the calls made at the point.
        auto run = [&](uint32_t nth, std::string *log) {
            Device *device = nullptr;
            ox::test::captureStdout([&] { device = DeviceManager::create(DeviceInfo{}); });
            if (!device || dynamic_cast<EmptyDevice *>(device)) {
                ADD_FAILURE() << "no Metal device";
                return 0U;
            }
            mtl::testing::setFailingCall(p.point, nth);
            *log = ox::test::captureStdout([&] {
                Scene scene(device, window.handle());
                for (int i = 0; i < 1 + FRAMES_WHILE_IT_LASTS; ++i) scene.frame();
            });
            const uint32_t calls = mtl::testing::failurePointCalls(p.point);
            mtl::testing::setFailingCall(p.point, 0);
            device->destroy();
            delete device;
            return calls;
        };
        std::string log;
        const uint32_t calls = run(UINT32_MAX, &log);
        ASSERT_EQ(reportsIn(log), std::vector<std::string>{}) << log;
        ASSERT_GT(calls, 0U) << "the scene makes no call at that point";
        std::printf("%s: each of its %u calls failing in turn\n", p.reports[0].c_str(), calls);
        for (uint32_t nth = 1; nth <= calls; ++nth) {
            SCOPED_TRACE("call " + std::to_string(nth) + " of " + std::to_string(calls) + " failing, " + p.reports[0]);
            run(nth, &log);
            const std::vector<std::string> reports = reportsIn(log);
            ASSERT_EQ(reports.size(), p.reports.size()) << log;
            for (size_t i = 0; i < reports.size(); ++i) EXPECT_EQ(reports[i].rfind(p.reports[i], 0), 0U) << reports[i];
        }
    }
}

} // namespace
} // namespace ox::gfx
