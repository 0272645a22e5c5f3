// Every command of the list, recorded on the Metal device (straight and behind the device agent)
// with objects made for it alone that the test ends right away: each object an argument names,
// and each one such an object names in turn, lives on until the submission that runs the command
// has completed on the GPU, and ends then.

#include "MTLDrawFixture.h"

#include "gfx/base/GFXCommands.h"

#include <algorithm>
#include <initializer_list>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

namespace ox::gfx::test {
namespace {

const std::vector<Attribute> WALK_POSITION{{"a_position", Format::RG32F, false, 0, false, 0}};

// The arguments of one command: objects made fresh for it (named, ended by the test) beside what
// only helps to make them (kept until the walk ends). Lists hold one entry and counts are 1.
class Arguments {
public:
    explicit Arguments(Device *device) : _device(device) {}

    template <typename T> T *object() {
        T *made = make<T>();
        _named.push_back({made, made->getObjectType()});
        retain(made);
        return made;
    }
    template <typename Pointer> auto objects() {
        using Element = std::remove_const_t<std::remove_pointer_t<Pointer>>;
        return std::vector<Element>{object<std::remove_const_t<std::remove_pointer_t<Element>>>()};
    }
    // A descriptor set index is 0, the one set every device binds: a command the device refuses
    // holds nothing.
    template <typename T> T value(std::string_view name) {
        if constexpr (std::is_same_v<T, uint32_t>) {
            return name == "set" ? 0 : 1;
        } else {
            return T{};
        }
    }
    DispatchInfo record() {
        DispatchInfo info{1, 1, 1, object<Buffer>(), 0};
        return info;
    }
    QueryPool *owned() { return _device->getQueryPool(); }
    const uint8_t *bytes() const { return _zeros.data(); }

    // Destroys and lets go of every named object, as script may while the command waits to run.
    void end() {
        for (const Named &named : _named) {
            destroyObject(named.object);
            release(dynamic_cast<RefCounted *>(named.object));
        }
    }
    struct Named {
        GFXObject *object;
        ObjectType type;
    };
    const std::vector<Named> &named() const { return _named; }

private:
    template <typename T> T *make();
    template <typename T> T *helper(T *made) {
        _helpers.keep(made);
        return made;
    }
    static void destroyObject(GFXObject *object);

    Device *_device;
    std::vector<Named> _named;
    Objects _helpers;
    std::vector<uint8_t> _zeros = std::vector<uint8_t>(4096);
};

template <> Buffer *Arguments::make<Buffer>() {
    const BufferUsageBit usage = BufferUsageBit::UNIFORM | BufferUsageBit::VERTEX | BufferUsageBit::TRANSFER_DST;
    return _device->createBuffer(BufferInfo{usage, MemoryUsageBit::HOST | MemoryUsageBit::DEVICE, 64, 16});
}
template <> Texture *Arguments::make<Texture>() {
    TextureInfo info;
    info.format = Format::RGBA8;
    info.width = info.height = 4;
    info.usage = TextureUsageBit::COLOR_ATTACHMENT | TextureUsageBit::SAMPLED | TextureUsageBit::TRANSFER_SRC |
                 TextureUsageBit::TRANSFER_DST;
    return _device->createTexture(info);
}
template <> RenderPass *Arguments::make<RenderPass>() {
    RenderPassInfo info;
    info.colorAttachments = {colorAttachment(Format::RGBA8, LoadOp::CLEAR)};
    return _device->createRenderPass(info);
}
template <> Framebuffer *Arguments::make<Framebuffer>() {
    return _device->createFramebuffer(FramebufferInfo{object<RenderPass>(), {object<Texture>()}});
}
template <> InputAssembler *Arguments::make<InputAssembler>() {
    return _device->createInputAssembler(InputAssemblerInfo{WALK_POSITION, {object<Buffer>()}});
}
template <> DescriptorSet *Arguments::make<DescriptorSet>() {
    DescriptorSetLayoutBinding binding;
    binding.binding = 0;
    binding.descriptorType = DescriptorType::UNIFORM_BUFFER;
    binding.count = 1;
    binding.stageFlags = ShaderStageFlagBit::VERTEX;
    auto *layout = helper(_device->createDescriptorSetLayout(DescriptorSetLayoutInfo{{binding}}));
    DescriptorSet *set = _device->createDescriptorSet(DescriptorSetInfo{layout});
    set->bindBuffer(0, object<Buffer>(), 0);
    set->update();
    return set;
}
template <> PipelineState *Arguments::make<PipelineState>() {
    ShaderInfo shader;
    shader.name = "held";
    shader.stages = {{ShaderStageFlagBit::VERTEX, "layout(location = 0) in vec2 a_position;\n"
                                                  "void main() { gl_Position = vec4(a_position, 0.5, 1.0); }"},
                     {ShaderStageFlagBit::FRAGMENT,
                      "layout(location = 0) out vec4 o;\nvoid main() { o = vec4(1.0); }"}};
    shader.attributes = WALK_POSITION;
    PipelineStateInfo info;
    info.shader = helper(_device->createShader(shader));
    info.renderPass = helper(make<RenderPass>());
    info.inputState.attributes = WALK_POSITION;
    return _device->createPipelineState(info);
}
template <> CommandBuffer *Arguments::make<CommandBuffer>() {
    return _device->createCommandBuffer(CommandBufferInfo{_device->getQueue(), static_cast<CommandBufferType>(1)});
}

void Arguments::destroyObject(GFXObject *object) {
    switch (object->getObjectType()) {
    case ObjectType::BUFFER: static_cast<Buffer *>(object)->destroy(); break;
    case ObjectType::TEXTURE: static_cast<Texture *>(object)->destroy(); break;
    case ObjectType::RENDER_PASS: static_cast<RenderPass *>(object)->destroy(); break;
    case ObjectType::FRAMEBUFFER: static_cast<Framebuffer *>(object)->destroy(); break;
    case ObjectType::INPUT_ASSEMBLER: static_cast<InputAssembler *>(object)->destroy(); break;
    case ObjectType::DESCRIPTOR_SET: static_cast<DescriptorSet *>(object)->destroy(); break;
    case ObjectType::PIPELINE_STATE: static_cast<PipelineState *>(object)->destroy(); break;
    case ObjectType::COMMAND_BUFFER: static_cast<CommandBuffer *>(object)->destroy(); break;
    default: ADD_FAILURE() << "no way to end an object of type " << toNumber(object->getObjectType());
    }
}

// Each argument made as its kind asks, then handed to the command.
#define OX_WALK_MAKE(kind, type, name, ...) OX_WALK_MAKE_##kind(type, name)
#define OX_WALK_MAKE_OBJECT(type, name) auto *name = arguments.object<std::remove_pointer_t<type>>();
#define OX_WALK_MAKE_OBJECTS(type, name) auto name = arguments.objects<type>();
#define OX_WALK_MAKE_OWNED(type, name) QueryPool *name = arguments.owned();
#define OX_WALK_MAKE_RECORD(type, name) DispatchInfo name = arguments.record();
#define OX_WALK_MAKE_ARRAY(type, name) std::vector<std::remove_const_t<std::remove_pointer_t<type>>> name(1);
#define OX_WALK_MAKE_CLEAR_COLORS(type, name) std::vector<Color> name(1);
#define OX_WALK_MAKE_BYTES(type, name) const void *name = arguments.bytes();
#define OX_WALK_MAKE_LAYERS(type, name) std::vector<const uint8_t *> name(1, arguments.bytes());
#define OX_WALK_MAKE_VALUE(type, name) auto name = arguments.value<std::decay_t<type>>(#name);
#define OX_WALK_PASS(kind, type, name, ...) OX_WALK_PASS_##kind(type, name)
#define OX_WALK_PASS_OBJECT(type, name) name
#define OX_WALK_PASS_OBJECTS(type, name) name.data()
#define OX_WALK_PASS_OWNED(type, name) name
#define OX_WALK_PASS_RECORD(type, name) name
#define OX_WALK_PASS_ARRAY(type, name) name.data()
#define OX_WALK_PASS_CLEAR_COLORS(type, name) name.data()
#define OX_WALK_PASS_BYTES(type, name) name
#define OX_WALK_PASS_LAYERS(type, name) name.data()
#define OX_WALK_PASS_VALUE(type, name) static_cast<type>(name)

struct Walk {
    const char *command;
    void (*record)(Arguments &arguments, CommandBuffer *cb);
};
#define OX_WALK_COMMAND(name, label, queueing, ...)                                                                    \
    {#name, [](Arguments & arguments, CommandBuffer * cb) {                                                            \
         (void)arguments;                                                                                              \
         OX_GFX_EACH(OX_WALK_MAKE, OX_GFX_NOTHING, __VA_ARGS__)                                                        \
         cb->name(OX_GFX_EACH(OX_WALK_PASS, OX_GFX_COMMA, __VA_ARGS__));                                               \
     }},
const Walk WALKS[] = {OX_GFX_COMMANDS(OX_WALK_COMMAND)};

// The Metal device, straight or behind the device agent.
class MTLCommandHoldsTest : public MetalLayerTest, public ::testing::WithParamInterface<bool> {
protected:
    void SetUp() override {
        MetalLayerTest::SetUp();
        if (HasFatalFailure()) return;
        metal = new OXMTLDevice();
        device = GetParam() ? static_cast<Device *>(new DeviceAgent(metal)) : metal;
        ox::test::captureStdout([this] { ASSERT_TRUE(device->initialize(DeviceInfo{})); });
    }
    void TearDown() override {
        if (!destroyed) device->destroy();
        GetParam() ? device->release() : delete device;
        MetalLayerTest::TearDown();
    }
    OXMTLDevice *metal{nullptr};
    Device *device{nullptr};
    bool destroyed{false};
};

// Agents share one layout (Agent<T> over T), so any of them reads its actor the same way.
GFXObject *actorOfAgent(GFXObject *object) {
    switch (object->getObjectType()) {
    case ObjectType::BUFFER: return actorOf(static_cast<Buffer *>(object));
    case ObjectType::TEXTURE: return actorOf(static_cast<Texture *>(object));
    case ObjectType::RENDER_PASS: return actorOf(static_cast<RenderPass *>(object));
    case ObjectType::FRAMEBUFFER: return actorOf(static_cast<Framebuffer *>(object));
    case ObjectType::INPUT_ASSEMBLER: return actorOf(static_cast<InputAssembler *>(object));
    case ObjectType::DESCRIPTOR_SET: return actorOf(static_cast<DescriptorSet *>(object));
    case ObjectType::PIPELINE_STATE: return actorOf(static_cast<PipelineState *>(object));
    case ObjectType::COMMAND_BUFFER: return actorOf(static_cast<CommandBuffer *>(object));
    default: return nullptr;
    }
}

TEST_P(MTLCommandHoldsTest, EveryObjectACommandNamesLivesUntilItsSubmissionCompleted) {
    mtl::Ref<mtl::CommandQueue> gateQueue = metal->mtlDevice()->newCommandQueue();
    CommandBuffer *cb = device->getCommandBuffer();
    for (const Walk &walk : WALKS) {
        SCOPED_TRACE(walk.command);
        // Work completes in submission order: while this one's completion waits, so does the command's.
        mtl::DispatchSemaphore gate(0);
        mtl::Ref<mtl::CommandBuffer> gateWork = gateQueue->commandBuffer();
        gateWork->addCompletedHandler([&gate](mtl::CommandBuffer &) { gate.wait(); });
        gateWork->commit();

        Arguments arguments(device);
        struct Backend {
            GFXObject *object;
            ObjectType type;
            uint32_t id;
            bool live() const { return GFXObject::isLive(object, type, id); }
        };
        // Each object as the commands were given it (behind the agent: the agent) and its Metal object.
        std::vector<Backend> named;
        std::vector<Backend> backends;
        ox::test::captureStdout([&] {
            cb->begin();
            walk.record(arguments, cb);
            for (const auto &given : arguments.named()) {
                GFXObject *object = GetParam() ? actorOfAgent(given.object) : given.object;
                named.push_back({given.object, given.type, given.object->getObjectID()});
                backends.push_back({object, given.type, object->getObjectID()});
            }
            arguments.end();
            cb->endRenderPass();
            cb->end();
            device->flushCommands(&cb, 1);
            device->getQueue()->submit(&cb, 1);
            drainRenderThread(device);
        });
        // One hold, the front's: the object the commands were given waits to be destroyed, and
        // behind the agent its Metal object was not even asked to be.
        // (No ASSERT before the gate opens: the device could not end with the GPU held.)
        for (size_t i = 0; i < named.size(); ++i) {
            const bool live = named[i].live() && backends[i].live();
            EXPECT_TRUE(live) << toNumber(named[i].type);
            if (!live) continue;
            EXPECT_TRUE(named[i].object->isDestroyDeferred()) << toNumber(named[i].type);
            if (GetParam()) {
                EXPECT_FALSE(backends[i].object->isDestroyDeferred()) << toNumber(named[i].type);
            }
        }
        gate.signal();
        gateWork->waitUntilCompleted();
        EXPECT_TRUE(eventually([&] {
            ox::test::captureStdout([&] {
                device->frameSync(); // where the device looks for completed submissions
                drainRenderThread(device);
            });
            return std::none_of(named.begin(), named.end(), [](const Backend &b) { return b.live(); }) &&
                   std::none_of(backends.begin(), backends.end(), [](const Backend &b) { return b.live(); });
        }));
    }
}

// Recordings flushed and never submitted when the device ends: what they name ends with the
// device (its destroys still reach the Metal objects before the device's thread is gone).
TEST_P(MTLCommandHoldsTest, WhatRecordingsLeftPendingNameEndsWithTheDevice) {
    CommandBuffer *cb = device->getCommandBuffer();
    Buffer *vertices = device->createBuffer(BufferInfo{BufferUsageBit::VERTEX, MemoryUsageBit::DEVICE, 64, 8});
    InputAssembler *ia = device->createInputAssembler(InputAssemblerInfo{WALK_POSITION, {vertices}});
    retain(vertices); // as script holds what it made
    retain(ia);
    std::vector<std::pair<GFXObject *, uint32_t>> objects;
    for (GFXObject *object : std::initializer_list<GFXObject *>{vertices, ia}) {
        objects.emplace_back(object, object->getObjectID());
        if (GetParam()) objects.emplace_back(actorOfAgent(object), actorOfAgent(object)->getObjectID());
    }
    cb->begin();
    cb->bindInputAssembler(ia);
    cb->end();
    device->flushCommands(&cb, 1);
    drainRenderThread(device);
    // Ended and dropped by script: only the recording holds them now.
    ia->destroy();
    vertices->destroy();
    release(ia);
    release(vertices);
    auto live = [&objects] {
        return std::count_if(objects.begin(), objects.end(),
                             [](const auto &o) { return GFXObject::isLive(o.first, ObjectType::UNKNOWN, o.second); });
    };
    EXPECT_EQ(live(), static_cast<std::ptrdiff_t>(objects.size()));
    ox::test::captureStdout([&] { device->destroy(); });
    destroyed = true;
    EXPECT_EQ(live(), 0);
}

// A command buffer recorded frame after frame and never flushed or submitted: each recording
// lets go of what it named once the buffer records again (behind the agent it is dropped; on the
// Metal device it goes to the GPU as it stands), so what the frames keep stays flat.
TEST_P(MTLCommandHoldsTest, ARecordingNeverSubmittedLetsGoWhenTheBufferRecordsAgain) {
    struct Backend {
        GFXObject *object;
        ObjectType type;
        uint32_t id;
        bool live() const { return GFXObject::isLive(object, type, id); }
    };
    auto backendOf = [this](GFXObject *object) {
        GFXObject *backend = GetParam() ? actorOfAgent(object) : object;
        return Backend{backend, object->getObjectType(), backend->getObjectID()};
    };
    CommandBuffer *cb = device->getCommandBuffer();
    const std::vector<uint8_t> bytes(256, 7);
    std::vector<Backend> earlier;
    for (int frame = 0; frame < 12; ++frame) {
        Buffer *vertices = device->createBuffer(
            BufferInfo{BufferUsageBit::VERTEX | BufferUsageBit::TRANSFER_DST, MemoryUsageBit::DEVICE, 1U << 16, 8});
        InputAssembler *ia = device->createInputAssembler(InputAssemblerInfo{WALK_POSITION, {vertices}});
        retain(vertices);
        retain(ia);
        cb->begin();
        cb->bindInputAssembler(ia);
        cb->updateBuffer(vertices, bytes.data(), static_cast<uint32_t>(bytes.size()));
        cb->end();
        drainRenderThread(device);
        const std::vector<Backend> named{backendOf(vertices), backendOf(ia)};
        release(ia); // as script lets go of what it made for the frame
        release(vertices);
        ASSERT_TRUE(eventually([&] {
            device->frameSync();
            drainRenderThread(device);
            return std::none_of(earlier.begin(), earlier.end(), [](const Backend &b) { return b.live(); });
        })) << "frame " << frame << " still keeps what earlier frames named";
        earlier.insert(earlier.end(), named.begin(), named.end());
    }
    cb->begin(); // lets go of the last frame's too
    cb->end();
    device->flushCommands(&cb, 1);
    device->getQueue()->submit(&cb, 1);
}

INSTANTIATE_TEST_SUITE_P(StraightAndBehindTheAgent, MTLCommandHoldsTest, ::testing::Bool(),
                         [](const auto &info) { return info.param ? "Agent" : "Metal"; });

} // namespace
} // namespace ox::gfx::test
