#include "renderer/pipeline/render-graph/execution/RebuiltGraphCheck.h"

#include <cstring>
#include <string_view>
#include <type_traits>

#include "renderer/pipeline/render-graph/records/RenderGraph.h"

namespace ox::render {

namespace {

// The fingerprint's bytes: each value's own, a string's length then its bytes, an object's address.
struct Fingerprint {
    std::vector<uint8_t> &bytes;

    template <class T>
    void put(const T &value) {
        static_assert(std::is_trivially_copyable_v<T> && !std::is_class_v<T>);
        const auto *at = reinterpret_cast<const uint8_t *>(&value);
        bytes.insert(bytes.end(), at, at + sizeof(T));
    }
    template <class T>
    void put(const IntrusivePtr<T> &object) {
        put(static_cast<const void *>(object.get()));
    }
    void put(std::string_view text) {
        put(text.size());
        bytes.insert(bytes.end(), text.begin(), text.end());
    }
    void put(const PmrString &text) { put(std::string_view(text)); }
    // Records of 4-byte members only: no padding, so their bytes are their members'.
    void put(const gfx::Viewport &vp) { putPacked(vp); }
    void put(const gfx::Color &c) { putPacked(c); }
    template <class T>
    void putPacked(const T &record) {
        static_assert(std::is_trivially_copyable_v<T> && sizeof(T) % 4 == 0 && alignof(T) == 4);
        const auto *at = reinterpret_cast<const uint8_t *>(&record);
        bytes.insert(bytes.end(), at, at + sizeof(T));
    }
    template <class Vector>
    void putEach(const Vector &items) {
        put(items.size());
        for (const auto &item : items) put(item);
    }
};

static_assert(sizeof(gfx::Viewport) == 24 && sizeof(gfx::Color) == 16);

// Everything of a vertex's values but the uniform bytes.
void putValueObjects(Fingerprint &f, const RenderData &data) {
    f.put(data.buffers.size());
    for (const auto &[id, buffer] : data.buffers) {
        f.put(id);
        f.put(buffer);
    }
    f.put(data.textures.size());
    for (const auto &[id, texture] : data.textures) {
        f.put(id);
        f.put(texture);
    }
    f.put(data.samplers.size());
    for (const auto &[id, sampler] : data.samplers) {
        f.put(id);
        f.put(static_cast<const void *>(sampler));
    }
    f.put(data.custom);
}

void putQueue(Fingerprint &f, const RenderQueue &queue) {
    f.put(queue.hint);
    f.put(queue.phaseID);
    f.put(queue.passLayoutID);
    f.put(queue.viewport);
}

void putScene(Fingerprint &f, const SceneData &scene) {
    f.put(scene.scene);
    f.put(scene.camera);
    f.put(scene.light.light);
    f.put(static_cast<const void *>(scene.light.probe));
    f.put(scene.light.level);
    f.put(scene.light.culledByLight);
    f.put(scene.flags);
    f.put(scene.cullingFlags);
    f.put(scene.shadingLight);
    f.put(scene.builtins);
}

void putBlit(Fingerprint &f, const Blit &blit) {
    f.put(blit.material);
    f.put(blit.passID);
    f.put(blit.sceneFlags);
    f.put(blit.camera);
    f.put(blit.blitType);
    f.putEach(blit.models);
}

void putDispatch(Fingerprint &f, const Dispatch &dispatch) {
    f.put(dispatch.material);
    f.put(dispatch.passID);
    f.put(dispatch.threadGroupCountX);
    f.put(dispatch.threadGroupCountY);
    f.put(dispatch.threadGroupCountZ);
}

void putClears(Fingerprint &f, const ClearViewList &clears) {
    f.put(clears.size());
    for (const ClearView &view : clears) {
        f.put(view.slotName);
        f.put(view.clearFlags);
        f.put(view.clearColor);
    }
}

// False for a graph that cannot be found equal (it uploads).
bool fingerprint(const RenderGraph &g, std::vector<uint8_t> &bytes) {
    bytes.clear();
    for (const CopyPass &pass : g.copyPasses) {
        if (!pass.uploadPairs.empty()) return false;
    }
    Fingerprint f{bytes};
    f.putEach(g.names);
    for (const RenderData &data : g.data) putValueObjects(f, data);
    putValueObjects(f, g.globalRenderData);
    f.put(g.renderQueues.size());
    for (const RenderQueue &queue : g.renderQueues) putQueue(f, queue);
    f.put(g.scenes.size());
    for (const SceneData &scene : g.scenes) putScene(f, scene);
    f.put(g.blits.size());
    for (const Blit &blit : g.blits) putBlit(f, blit);
    f.put(g.dispatches.size());
    for (const Dispatch &dispatch : g.dispatches) putDispatch(f, dispatch);
    f.put(g.clearViews.size());
    for (const ClearViewList &clears : g.clearViews) putClears(f, clears);
    f.putEach(g.viewports);
    return true;
}

} // namespace

bool RebuiltGraphCheck::sameAsLast(const RenderGraph &g, bool analysisKept) {
    if (_graph == &g && _generation == g.generation() && _revision == g.revision()) return true;
    _graph = &g;
    _generation = g.generation();
    _revision = g.revision();
    const bool comparable = fingerprint(g, _now);
    const bool same = analysisKept && comparable && _comparable && _now == _last;
    _last.swap(_now);
    _comparable = comparable;
    if (!same) ++_serial;
    return same;
}

} // namespace ox::render
