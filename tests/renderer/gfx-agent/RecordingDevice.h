#pragma once

// A no-op device whose objects write every call they receive, with its arguments and the thread
// it ran on, into one log; the agent tests compare that log with what the main thread recorded.

#include <atomic>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "renderer/gfx-base/GFXDevice.h"

namespace ox::gfx::test {

struct Call {
    std::string text; // "name arg arg ..."
    std::thread::id thread;
};

class CallLog {
public:
    void add(std::string text) {
        std::lock_guard<std::mutex> lock(_mutex);
        _calls.push_back({std::move(text), std::this_thread::get_id()});
    }
    std::vector<Call> take() {
        std::lock_guard<std::mutex> lock(_mutex);
        return std::exchange(_calls, {});
    }
    std::vector<std::string> takeTexts() {
        std::vector<std::string> texts;
        for (auto &call : take())
            texts.push_back(std::move(call.text));
        return texts;
    }

private:
    std::mutex _mutex;
    std::vector<Call> _calls;
};

inline CallLog &callLog() {
    static CallLog log;
    return log;
}

// "name a b c" from any streamable arguments; pointers print as their address.
template <typename... Args> void record(const char *name, const Args &...args) {
    std::ostringstream out;
    out << name;
    ((out << ' ' << args), ...);
    callLog().add(out.str());
}

inline std::string ptr(const void *p) {
    std::ostringstream out;
    out << p;
    return out.str();
}

class RecordingCommandBuffer : public CommandBuffer {
public:
    using CommandBuffer::begin;
    using CommandBuffer::beginRenderPass;
    using CommandBuffer::bindDescriptorSet;
    using CommandBuffer::copyBuffersToTexture;
    using CommandBuffer::draw;
    using CommandBuffer::execute;
    using CommandBuffer::pipelineBarrier;

    void begin(RenderPass *rp, uint32_t subpass, Framebuffer *fb) override {
        record("begin", ptr(rp), subpass, ptr(fb));
    }
    void end() override { record("end"); }
    void beginRenderPass(RenderPass *rp, Framebuffer *fb, const Rect &area, const Color *colors, float depth,
                         uint32_t stencil, CommandBuffer *const *secondaries, uint32_t secondaryCount) override {
        std::ostringstream c;
        const size_t colorCount = rp->getColorAttachments().size();
        c << (colors ? "" : "null");
        for (size_t i = 0; i < colorCount; ++i)
            c << colors[i].x << '/' << colors[i].w << ';';
        std::ostringstream s;
        s << (secondaries ? "" : "null");
        for (uint32_t i = 0; i < secondaryCount; ++i)
            s << ptr(secondaries[i]) << ';';
        record("beginRenderPass", ptr(rp), ptr(fb), area.x, area.width, c.str(), depth, stencil, s.str(),
               secondaryCount);
    }
    void endRenderPass() override { record("endRenderPass"); }
    void insertMarker(const MarkerInfo &m) override { record("insertMarker", m.name, m.color.y); }
    void beginMarker(const MarkerInfo &m) override { record("beginMarker", m.name); }
    void endMarker() override { record("endMarker"); }
    void bindPipelineState(PipelineState *pso) override { record("bindPipelineState", ptr(pso)); }
    void bindDescriptorSet(uint32_t set, DescriptorSet *ds, uint32_t count, const uint32_t *offsets) override {
        std::ostringstream o;
        o << (offsets ? "" : "null");
        for (uint32_t i = 0; i < count; ++i)
            o << offsets[i] << ';';
        record("bindDescriptorSet", set, ptr(ds), count, o.str());
    }
    void bindInputAssembler(InputAssembler *ia) override { record("bindInputAssembler", ptr(ia)); }
    void setViewport(const Viewport &vp) override { record("setViewport", vp.left, vp.width, vp.maxDepth); }
    void setScissor(const Rect &r) override { record("setScissor", r.x, r.y, r.width, r.height); }
    void setLineWidth(float w) override { record("setLineWidth", w); }
    void setDepthBias(float c, float cl, float s) override { record("setDepthBias", c, cl, s); }
    void setBlendConstants(const Color &c) override { record("setBlendConstants", c.x, c.w); }
    void setDepthBound(float a, float b) override { record("setDepthBound", a, b); }
    void setStencilWriteMask(StencilFace f, uint32_t m) override { record("setStencilWriteMask", toNumber(f), m); }
    void setStencilCompareMask(StencilFace f, uint32_t r, uint32_t m) override {
        record("setStencilCompareMask", toNumber(f), r, m);
    }
    void nextSubpass() override { record("nextSubpass"); }
    void draw(const DrawInfo &d) override {
        ++draws;
        record("draw", d.vertexCount, d.firstVertex, d.indexCount, d.instanceCount);
    }
    void updateBuffer(Buffer *b, const void *data, uint32_t size) override {
        const auto *bytes = static_cast<const uint8_t *>(data);
        record("updateBuffer", ptr(b), size, +bytes[0], +bytes[size - 1]);
    }
    void copyBuffersToTexture(const uint8_t *const *buffers, Texture *t, const BufferTextureCopy *regions,
                              uint32_t count) override {
        lastUpload.assign(buffers[0], buffers[0] + regions[0].texExtent.width * 4);
        record("copyBuffersToTexture", ptr(t), count, regions[0].buffStride);
    }
    void blitTexture(Texture *s, Texture *d, const TextureBlit *regions, uint32_t count, Filter f) override {
        record("blitTexture", ptr(s), ptr(d), count, regions[0].srcExtent.width, toNumber(f));
    }
    void copyTexture(Texture *s, Texture *d, const TextureCopy *regions, uint32_t count) override {
        record("copyTexture", ptr(s), ptr(d), count, regions[count - 1].extent.width);
    }
    void resolveTexture(Texture *s, Texture *d, const TextureCopy *regions, uint32_t count) override {
        record("resolveTexture", ptr(s), ptr(d), count, regions[0].extent.height);
    }
    void execute(CommandBuffer *const *cbs, uint32_t count) override { record("execute", ptr(cbs[0]), count); }
    void dispatch(const DispatchInfo &d) override { record("dispatch", d.groupCountX, ptr(d.indirectBuffer)); }
    void beginQuery(QueryPool *p, uint32_t id) override { record("beginQuery", ptr(p), id); }
    void endQuery(QueryPool *p, uint32_t id) override { record("endQuery", ptr(p), id); }
    void resetQueryPool(QueryPool *p) override { record("resetQueryPool", ptr(p)); }
    void completeQueryPool(QueryPool *p) override { record("completeQueryPool", ptr(p)); }
    void customCommand(CustomCommand &&cmd) override {
        record("customCommand");
        cmd(this);
    }
    void pipelineBarrier(const GeneralBarrier *g, const BufferBarrier *const *bb, const Buffer *const *b, uint32_t bc,
                         const TextureBarrier *const *tb, const Texture *const *t, uint32_t tc) override {
        record("pipelineBarrier", ptr(g), bc ? ptr(bb[0]) : "null", bc ? ptr(b[0]) : "null", bc,
               tc ? ptr(tb[0]) : "null", tc ? ptr(t[0]) : "null", tc);
    }

    std::atomic<uint32_t> draws{0};
    std::vector<uint8_t> lastUpload;

protected:
    void doInit(const CommandBufferInfo &info) override { record("CommandBufferInit", ptr(info.queue)); }
    void doDestroy() override { record("CommandBufferDestroy"); }
};

class RecordingBuffer : public Buffer {
public:
    using Buffer::update;
    ~RecordingBuffer() override { record("BufferDelete"); }
    void update(const void *data, uint32_t size) override {
        const auto *bytes = static_cast<const uint8_t *>(data);
        lastUpdate.assign(bytes, bytes + size);
        record("BufferUpdate", size);
    }
    std::vector<uint8_t> lastUpdate;

protected:
    void doInit(const BufferInfo &info) override { record("BufferInit", info.size); }
    void doInit(const BufferViewInfo &info) override { record("BufferViewInit", ptr(info.buffer), info.range); }
    void doResize(uint32_t size, uint32_t /*count*/) override { record("BufferResize", size); }
    void doDestroy() override { record("BufferDestroy"); }
};

class RecordingTexture : public Texture {
public:
    ~RecordingTexture() override { record("TextureDelete"); }

protected:
    void doInit(const TextureInfo &info) override { record("TextureInit", info.width, info.height); }
    void doInit(const TextureViewInfo &info) override { record("TextureViewInit", ptr(info.texture)); }
    void doResize(uint32_t w, uint32_t h, uint32_t /*size*/) override { record("TextureResize", w, h); }
    void doDestroy() override { record("TextureDestroy"); }
    void doInit(const SwapchainTextureInfo & /*info*/) override {}
};

class RecordingDescriptorSet : public DescriptorSet {
public:
    void update() override { record("DescriptorSetUpdate"); }
    void forceUpdate() override { record("DescriptorSetForceUpdate"); }
    void bindBuffer(uint32_t binding, Buffer *b, uint32_t index, AccessFlagBit flags) override {
        record("DescriptorSetBindBuffer", binding, ptr(b), index, toNumber(flags));
    }
    void bindTexture(uint32_t binding, Texture *t, uint32_t index, AccessFlagBit flags) override {
        record("DescriptorSetBindTexture", binding, ptr(t), index, toNumber(flags));
    }
    void bindSampler(uint32_t binding, Sampler *s, uint32_t index) override {
        record("DescriptorSetBindSampler", binding, ptr(s), index);
    }

protected:
    void doInit(const DescriptorSetInfo &info) override { record("DescriptorSetInit", ptr(info.layout)); }
    void doDestroy() override {}
};

class RecordingFramebuffer : public Framebuffer {
protected:
    void doInit(const FramebufferInfo &info) override {
        record("FramebufferInit", ptr(info.renderPass), ptr(info.colorTextures.at(0)), ptr(info.depthStencilTexture),
               ptr(info.depthStencilResolveTexture));
    }
    void doDestroy() override {}
};

class RecordingInputAssembler : public InputAssembler {
protected:
    void doInit(const InputAssemblerInfo &info) override {
        record("InputAssemblerInit", info.attributes.at(0).name, ptr(info.vertexBuffers.at(0)), ptr(info.indexBuffer),
               ptr(info.indirectBuffer));
    }
    void doDestroy() override {}
};

class RecordingPipelineLayout : public PipelineLayout {
protected:
    void doInit(const PipelineLayoutInfo &info) override { record("PipelineLayoutInit", ptr(info.setLayouts.at(0))); }
    void doDestroy() override {}
};

class RecordingPipelineState : public PipelineState {
protected:
    void doInit(const PipelineStateInfo &info) override {
        record("PipelineStateInit", ptr(info.shader), ptr(info.pipelineLayout), ptr(info.renderPass),
               info.inputState.attributes.at(0).name);
    }
    void doDestroy() override {}
};

class RecordingShader : public Shader {
protected:
    void doInit(const ShaderInfo &info) override {
        record("ShaderInit", info.name, info.stages.at(0).source, info.attributes.at(0).name);
    }
    void doDestroy() override {}
};

class RecordingRenderPass : public RenderPass {
protected:
    void doInit(const RenderPassInfo &info) override { record("RenderPassInit", info.colorAttachments.size()); }
    void doDestroy() override {}
};

class RecordingDescriptorSetLayout : public DescriptorSetLayout {
protected:
    void doInit(const DescriptorSetLayoutInfo &info) override {
        record("DescriptorSetLayoutInit", info.bindings.size(), info.bindings.at(0).count);
    }
    void doDestroy() override {}
};

class RecordingQueue : public Queue {
public:
    using Queue::submit;
    void submit(CommandBuffer *const *cbs, uint32_t count) override { record("QueueSubmit", ptr(cbs[0]), count); }

protected:
    void doInit(const QueueInfo & /*info*/) override {}
    void doDestroy() override {}
};

// Images of the window size; every resize or new surface is a new generation.
class RecordingSwapchain : public Swapchain {
protected:
    void doInit(const SwapchainInfo &info) override {
        holdTexture(_colorTexture, new RecordingTexture());
        holdTexture(_depthStencilTexture, new RecordingTexture());
        Texture::initialize(SwapchainTextureInfo{this, Format::RGBA8, info.width, info.height}, _colorTexture);
        Texture::initialize(SwapchainTextureInfo{this, Format::DEPTH_STENCIL, info.width, info.height},
                            _depthStencilTexture);
        record("SwapchainInit", info.width, info.height);
    }
    void doDestroy() override {
        for (Texture **slot : {&_depthStencilTexture, &_colorTexture}) {
            if (*slot)
                (*slot)->destroy();
            holdTexture(*slot, nullptr);
        }
        record("SwapchainDestroy");
    }
    void doResize(uint32_t width, uint32_t height, SurfaceTransform transform) override {
        _colorTexture->resize(width, height);
        _depthStencilTexture->resize(width, height);
        _surfaceTransform = transform;
        ++_generation;
    }
    void doDestroySurface() override { record("SwapchainDestroySurface", ptr(_windowHandle)); }
    void doCreateSurface(void *handle) override {
        ++_generation;
        record("SwapchainCreateSurface", ptr(handle));
    }
};

class RecordingQueryPool : public QueryPool {
public:
    void store(uint32_t id, uint64_t value) {
        std::lock_guard<std::mutex> lock(_mutex);
        _results[id] = value;
    }

protected:
    void doInit(const QueryPoolInfo & /*info*/) override {}
    void doDestroy() override {}
};

class RecordingDevice : public Device {
public:
    using Device::createBuffer;
    using Device::createCommandBuffer;
    using Device::createDescriptorSet;
    using Device::createDescriptorSetLayout;
    using Device::createFramebuffer;
    using Device::createInputAssembler;
    using Device::createPipelineLayout;
    using Device::createPipelineState;
    using Device::createQueryPool;
    using Device::createQueue;
    using Device::createRenderPass;
    using Device::createShader;
    using Device::createSwapchain;
    using Device::createTexture;

    // Present waits here while a test holds the gate closed.
    void closeGate() {
        std::lock_guard<std::mutex> lock(_gateMutex);
        _gateOpen = false;
    }
    void openGate() {
        {
            std::lock_guard<std::mutex> lock(_gateMutex);
            _gateOpen = true;
        }
        _gateCv.notify_all();
    }

    void frameSync() override { record("FrameSync"); }
    void acquire(Swapchain *const *swapchains, uint32_t count) override {
        record("DeviceAcquire", count ? ptr(swapchains[0]) : "null", count);
    }
    void present() override {
        std::unique_lock<std::mutex> lock(_gateMutex);
        _gateCv.wait(lock, [this] { return _gateOpen; });
        lock.unlock();
        ++presents;
        record("DevicePresent");
    }
    void copyBuffersToTexture(const uint8_t *const *buffers, Texture *dst, const BufferTextureCopy *regions,
                              uint32_t count) override {
        uploads.clear();
        uploadRegions.assign(regions, regions + count);
        uint32_t layer = 0;
        for (uint32_t i = 0; i < count; ++i) {
            const auto &r = regions[i];
            const uint32_t bytes =
                formatSize(dst->getFormat(), r.texExtent.width, r.texExtent.height, r.texExtent.depth);
            for (uint32_t l = 0; l < r.texSubres.layerCount; ++l, ++layer) {
                uploads.emplace_back(buffers[layer], buffers[layer] + bytes);
            }
        }
        record("DeviceCopyBuffersToTexture", ptr(dst), count);
    }
    void copyTextureToBuffers(Texture *src, uint8_t *const *buffers, const BufferTextureCopy *regions,
                              uint32_t count) override {
        for (uint32_t i = 0; i < count; ++i) {
            std::memset(buffers[i], 0xAB, regions[i].texExtent.width);
        }
        record("DeviceCopyTextureToBuffers", ptr(src), count);
    }
    void getQueryPoolResults(QueryPool *pool) override {
        static_cast<RecordingQueryPool *>(pool)->store(7, ++queryFrame);
        record("DeviceGetQueryPoolResults", ptr(pool));
    }
    void enableAutoBarrier(bool enable) override { record("enableAutoBarrier", enable); }
    void makeCurrent(bool bound) override { record("makeCurrent", bound); }

    CommandBuffer *createCommandBuffer(const CommandBufferInfo & /*info*/, bool hasAgent) override {
        record("createCommandBuffer", hasAgent);
        return new RecordingCommandBuffer();
    }
    Queue *createQueue() override { return new RecordingQueue(); }
    QueryPool *createQueryPool() override { return new RecordingQueryPool(); }
    Swapchain *createSwapchain() override { return new RecordingSwapchain(); }
    Buffer *createBuffer() override { return new RecordingBuffer(); }
    Texture *createTexture() override { return new RecordingTexture(); }
    DescriptorSet *createDescriptorSet() override { return new RecordingDescriptorSet(); }
    Framebuffer *createFramebuffer() override { return new RecordingFramebuffer(); }
    InputAssembler *createInputAssembler() override { return new RecordingInputAssembler(); }
    PipelineLayout *createPipelineLayout() override { return new RecordingPipelineLayout(); }
    PipelineState *createPipelineState() override { return new RecordingPipelineState(); }
    Shader *createShader() override { return new RecordingShader(); }
    RenderPass *createRenderPass() override { return new RecordingRenderPass(); }
    DescriptorSetLayout *createDescriptorSetLayout() override { return new RecordingDescriptorSetLayout(); }

    bool failInit{false};
    std::atomic<uint32_t> presents{0};
    std::vector<std::vector<uint8_t>> uploads;
    std::vector<BufferTextureCopy> uploadRegions;
    uint64_t queryFrame{0};

protected:
    bool doInit(const DeviceInfo & /*info*/) override {
        if (failInit)
            return false;
        _api = API::METAL;
        _queue = createQueue(QueueInfo{});
        _queryPool = createQueryPool(QueryPoolInfo{});
        _cmdBuff = createCommandBuffer(CommandBufferInfo{_queue}, false);
        _cmdBuff->initialize(CommandBufferInfo{_queue});
        return true;
    }
    void doDestroy() override {
        record("DeviceDestroy");
        _cmdBuff->destroy();
        _cmdBuff->release();
        _cmdBuff = nullptr;
        _queryPool->destroy();
        delete _queryPool;
        _queryPool = nullptr;
        _queue->destroy();
        _queue->release();
        _queue = nullptr;
    }

private:
    std::mutex _gateMutex;
    std::condition_variable _gateCv;
    bool _gateOpen{true};
};

} // namespace ox::gfx::test
