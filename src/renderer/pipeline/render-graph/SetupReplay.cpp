#include "renderer/pipeline/render-graph/SetupReplay.h"

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "base/Log.h"
#include "renderer/pipeline/render-graph/NativeBuilders.h"
#include "renderer/pipeline/render-graph/NativePasses.h"
#include "renderer/pipeline/render-graph/records/RenderGraph.h"

namespace ox::render {

namespace {

// The record's bytes are its own, written by the calls read back here in the same order and of the
// same types; a read past the end still stops the replay rather than reading beyond.
class CallReader {
public:
    explicit CallReader(std::span<const uint8_t> bytes) : _bytes(bytes) {}
    bool more() const { return _ok && _at < _bytes.size(); }
    bool ok() const { return _ok; }

    template <class T>
    T get() {
        T value{};
        if (!take(&value, sizeof value)) return T{};
        return value;
    }
    std::string text() {
        const auto size = get<size_t>();
        if (!_ok || size > _bytes.size() - _at) {
            _ok = false;
            return {};
        }
        std::string result(reinterpret_cast<const char *>(_bytes.data() + _at), size);
        _at += size;
        return result;
    }

private:
    bool take(void *out, size_t size) {
        if (!_ok || size > _bytes.size() - _at) {
            _ok = false;
            return false;
        }
        std::memcpy(out, _bytes.data() + _at, size);
        _at += size;
        return true;
    }
    std::span<const uint8_t> _bytes;
    size_t _at{0};
    bool _ok{true};
};

// The builders the replayed calls made, by vertex.
class Builders {
public:
    template <class Builder>
    void keep(Builder *builder) {
        if (!builder) return;
        const uint32_t v = builder->nodeID;
        if (v >= _nodes.size()) _nodes.resize(v + 1);
        _nodes[v].reset(builder);
    }
    template <class Builder>
    Builder *of(uint32_t v) const {
        return v < _nodes.size() ? dynamic_cast<Builder *>(_nodes[v].get()) : nullptr;
    }

private:
    std::vector<std::unique_ptr<Setter>> _nodes;
};

} // namespace

void replaySetup(RenderGraph &g, PipelineRuntime *pipeline, const LayoutGraphData *layout,
                 std::span<const uint8_t> calls) {
    const PassSite site{pipeline, &g, layout};
    Builders builders;
    CallReader in(calls);
    while (in.more()) {
        const auto call = in.get<SetupCall>();
        if (call == SetupCall::RENDER_PASS) {
            const auto width = in.get<uint32_t>();
            const auto height = in.get<uint32_t>();
            const std::string name = in.text();
            in.get<const LayoutGraphData *>();
            in.get<uint32_t>();
            if (in.ok()) builders.keep(static_cast<NativeRenderPassBuilder *>(addRenderPass(site, width, height, name)));
            continue;
        }
        const auto node = in.get<uint32_t>();
        auto *pass = builders.of<NativeRenderPassBuilder>(node);
        auto *queue = builders.of<NativeRenderQueueBuilder>(node);
        switch (call) {
        case SetupCall::RENDER_TARGET: {
            const std::string name = in.text();
            const auto loadOp = in.get<gfx::LoadOp>();
            const auto storeOp = in.get<gfx::StoreOp>();
            const auto color = in.get<gfx::Color>();
            if (in.ok() && pass) pass->addRenderTarget(name, loadOp, storeOp, color);
            break;
        }
        case SetupCall::DEPTH_STENCIL: {
            const std::string name = in.text();
            const auto loadOp = in.get<gfx::LoadOp>();
            const auto storeOp = in.get<gfx::StoreOp>();
            const auto depth = in.get<float>();
            const auto stencil = in.get<uint8_t>();
            const auto flags = in.get<gfx::ClearFlagBit>();
            if (in.ok() && pass) pass->addDepthStencil(name, loadOp, storeOp, depth, stencil, flags);
            break;
        }
        case SetupCall::TEXTURE: {
            const std::string name = in.text();
            const std::string slot = in.text();
            const auto plane = in.get<uint32_t>();
            // The sampler is a value, which the graph keeps for the vertex.
            if (in.ok() && pass) pass->addTexture(name, slot, nullptr, plane);
            break;
        }
        case SetupCall::QUEUE: {
            const auto hint = in.get<QueueHint>();
            const std::string phase = in.text();
            const std::string passName = in.text();
            if (in.ok() && pass) builders.keep(static_cast<NativeRenderQueueBuilder *>(pass->addQueue(hint, phase, passName)));
            break;
        }
        case SetupCall::PASS_VIEWPORT: {
            const auto viewport = in.get<gfx::Viewport>();
            if (in.ok() && pass) pass->setViewport(viewport);
            break;
        }
        case SetupCall::QUEUE_VIEWPORT: {
            const auto viewport = in.get<gfx::Viewport>();
            if (in.ok() && queue) queue->setViewport(viewport);
            break;
        }
        case SetupCall::SCENE: {
            const auto *camera = in.get<const scene::Camera *>();
            const auto flags = in.get<SceneFlags>();
            auto *light = in.get<scene::Light *>();
            auto *scene = in.get<scene::RenderScene *>();
            if (in.ok() && queue) builders.keep(static_cast<NativeSceneBuilder *>(queue->addScene(camera, flags, light, scene)));
            break;
        }
        case SetupCall::FULLSCREEN_QUAD: {
            auto *material = in.get<Material *>();
            const auto passID = in.get<uint32_t>();
            const auto flags = in.get<SceneFlags>();
            if (in.ok() && queue) queue->addFullscreenQuad(material, passID, flags);
            break;
        }
        case SetupCall::CLEAR_RENDER_TARGET: {
            const std::string name = in.text();
            const auto color = in.get<gfx::Color>();
            if (in.ok() && queue) queue->clearRenderTarget(name, color);
            break;
        }
        default:
            // Only calls a kept set-up can repeat are made again (RenderGraph::canKeep).
            OX_LOGE("render graph: a kept set-up holds a call that cannot be made again (%u)", static_cast<unsigned>(call));
            return;
        }
    }
    if (!in.ok()) OX_LOGE("render graph: a kept set-up's record ends inside a call");
}

} // namespace ox::render
