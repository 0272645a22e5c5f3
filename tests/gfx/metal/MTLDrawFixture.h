#pragma once

// Objects for drawing through the gfx API onto the Metal device, directly or through the device
// agent: small render targets, shaders, uploads and read-backs through the Metal layer.

#include "MTLDeviceFixture.h"

#include "base/threading/MessageQueue.h"
#include "layers/metal/MetalRender.h"
#include "gfx/agent/Agent.h"
#include "gfx/agent/DeviceAgent.h"
#include "gfx/metal/MTLBuffer.h"
#include "gfx/metal/MTLTexture.h"
#include "gfx/support/HeldObjects.h"

#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace ox::gfx::test {

// Keeps the gfx objects of a test; deletes them newest first.
class Objects {
public:
    ~Objects() { clear(); }
    template <typename T>
    T *keep(T *object) {
        _objects.emplace_back(object);
        return object;
    }
    void clear() {
        while (!_objects.empty()) _objects.pop_back();
    }

private:
    std::vector<HeldObject> _objects;
};

// The backend object behind an object the device handed out (an agent under the device agent).
template <typename Backend, typename T>
Backend *backend(Device *device, T *object) {
    return static_cast<Backend *>(dynamic_cast<DeviceAgent *>(device) ? actorOf(object) : object);
}

// Lets the render thread run everything queued so far.
inline void drainRenderThread(Device *device) {
    if (auto *agent = dynamic_cast<DeviceAgent *>(device)) agent->getMessageQueue()->kickAndWait();
}

inline Texture *makeTexture(Device *device, Objects &objects, Format format, uint32_t width, uint32_t height,
                            TextureUsageBit usage) {
    TextureInfo info;
    info.format = format;
    info.width = width;
    info.height = height;
    info.usage = usage;
    return objects.keep(device->createTexture(info));
}

inline Shader *makeShader(Device *device, Objects &objects, ShaderInfo info) {
    return objects.keep(device->createShader(info));
}

// Writes RGBA8 texels into a texture through a blit of the Metal layer.
inline void uploadTexels(Device *device, Texture *texture, const std::vector<uint8_t> &texels) {
    drainRenderThread(device);
    mtl::Texture *target = backend<OXMTLTexture>(device, texture)->mtlTexture();
    ASSERT_NE(target, nullptr);
    mtl::Device *mtlDevice = OXMTLDevice::getInstance()->mtlDevice();
    mtl::Ref<mtl::Buffer> staging = mtlDevice->newBuffer(texels.size(), mtl::ResourceOptions{0});
    std::memcpy(staging->contents(), texels.data(), texels.size());
    mtl::Ref<mtl::CommandQueue> queue = mtlDevice->newCommandQueue();
    mtl::Ref<mtl::CommandBuffer> commandBuffer = queue->commandBuffer();
    mtl::Ref<mtl::BlitCommandEncoder> blit = commandBuffer->blitCommandEncoder();
    const auto width = target->width();
    blit->copyFromBuffer(staging.get(), 0, width * 4, 0, {width, target->height(), 1}, target, 0, 0, {0, 0, 0});
    blit->endEncoding();
    commandBuffer->commit();
    commandBuffer->waitUntilCompleted();
}

// The texels of a texture once the GPU work queued so far has run.
inline std::vector<uint8_t> readTexels(Device *device, Texture *texture) {
    drainRenderThread(device);
    return mtl::testing::readTexture(backend<OXMTLTexture>(device, texture)->mtlTexture());
}

// The bytes of the slice a host-visible buffer binds now.
inline std::vector<uint8_t> readBufferSlice(Device *device, Buffer *buffer) {
    drainRenderThread(device);
    auto *metal = backend<OXMTLBuffer>(device, buffer);
    std::vector<uint8_t> bytes = mtl::testing::readBuffer(metal->mtlBuffer());
    const size_t offset = metal->currentOffset();
    const size_t end = std::min(bytes.size(), offset + buffer->getSize());
    return {bytes.begin() + static_cast<std::ptrdiff_t>(std::min(offset, end)), bytes.begin() + static_cast<std::ptrdiff_t>(end)};
}

// A host-visible buffer holding size bytes of data.
inline Buffer *hostBuffer(Device *device, Objects &objects, BufferUsageBit usage, uint32_t size, uint32_t stride,
                          const void *data) {
    Buffer *buffer = objects.keep(
        device->createBuffer(BufferInfo{usage, MemoryUsageBit::HOST | MemoryUsageBit::DEVICE, size, stride}));
    buffer->update(data, size);
    return buffer;
}

inline ColorAttachment colorAttachment(Format format, LoadOp load) {
    ColorAttachment a;
    a.format = format;
    a.loadOp = load;
    a.storeOp = StoreOp::STORE;
    return a;
}

// The engine's set-up: the Metal device behind the device agent, replayed on the render thread.
class MTLDeviceAgentTest : public MetalLayerTest {
protected:
    void SetUp() override {
        MetalLayerTest::SetUp();
        if (HasFatalFailure()) return;
        agent = new DeviceAgent(new OXMTLDevice());
        ox::test::captureStdout([this] { ASSERT_TRUE(agent->initialize(DeviceInfo{})); });
    }
    void TearDown() override {
        agent->destroy();
        agent->release();
        MetalLayerTest::TearDown();
    }
    DeviceAgent *agent{nullptr};
};

// One frame on the device's primary command buffer: record() runs between begin and end.
template <typename Record>
void runFrame(Device *device, Record record) {
    device->frameSync();
    device->acquire(nullptr, 0);
    CommandBuffer *cmdBuff = device->getCommandBuffer();
    cmdBuff->begin();
    record(cmdBuff);
    cmdBuff->end();
    device->flushCommands(&cmdBuff, 1);
    device->getQueue()->submit(&cmdBuff, 1);
    device->present();
}

} // namespace ox::gfx::test
