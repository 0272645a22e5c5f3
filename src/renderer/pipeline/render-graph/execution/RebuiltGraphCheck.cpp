#include "renderer/pipeline/render-graph/execution/RebuiltGraphCheck.h"

#include <algorithm>
#include <cstring>
#include <type_traits>

#include "renderer/pipeline/render-graph/records/RenderGraph.h"

namespace ox::render {

namespace {

// The fingerprint's bytes: each value's own, a string's length then its bytes, an object's address.
// Written into storage kept from frame to frame, whose size is only ever grown.
struct Fingerprint {
    std::vector<uint8_t> &bytes;
    size_t used{0};

    void append(const void *at, size_t size) {
        if (used + size > bytes.size()) bytes.resize(std::max(2 * bytes.size(), used + size + 1024));
        std::memcpy(bytes.data() + used, at, size);
        used += size;
    }
    template <class T>
    void put(const T &value) {
        static_assert(std::is_trivially_copyable_v<T> && !std::is_class_v<T>);
        append(&value, sizeof(T));
    }
    template <class T>
    void put(const IntrusivePtr<T> &object) {
        put(static_cast<const void *>(object.get()));
    }
    void put(const PmrString &text) {
        put(text.size());
        append(text.data(), text.size());
    }
    // Records of 4-byte members only: no padding, so their bytes are their members'.
    void put(const gfx::Viewport &vp) { putPacked(vp); }
    void put(const gfx::Color &c) { putPacked(c); }
    template <class T>
    void putPacked(const T &record) {
        static_assert(std::is_trivially_copyable_v<T> && sizeof(T) % 4 == 0 && alignof(T) == 4);
        append(&record, sizeof(T));
    }
    template <class Vector>
    void putEach(const Vector &items) {
        put(items.size());
        for (const auto &item : items) put(item);
    }
};

static_assert(sizeof(gfx::Viewport) == 24 && sizeof(gfx::Color) == 16);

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
    f.put(blit.builtins);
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

// The fingerprint's size; 0 for a graph that cannot be found equal (it uploads). Vertex names
// are left out, as nothing a frame records follows from them, and of the values only the hooks'
// names are in: descriptor preparation reads the rest afresh every frame.
size_t fingerprint(const RenderGraph &g, std::vector<uint8_t> &bytes) {
    for (const CopyPass &pass : g.copyPasses) {
        if (!pass.uploadPairs.empty()) return 0;
    }
    Fingerprint f{bytes};
    for (const RenderData &data : g.data) f.put(data.custom);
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
    return f.used;
}

} // namespace

bool RebuiltGraphCheck::unchanged(const RenderGraph &g) const {
    return _graph == &g && _generation == g.generation() && _revision == g.revision();
}

bool RebuiltGraphCheck::sameAsLast(const RenderGraph &g, bool analysisKept) {
    if (unchanged(g)) return true;
    _graph = &g;
    _generation = g.generation();
    _revision = g.revision();
    const uint64_t contents = g.setupRecord().contents();
    if (contents != 0 && contents == _contents && _lastSize != 0) {
        if (!analysisKept) ++_serial;
        return analysisKept;
    }
    _contents = contents;
    const size_t size = fingerprint(g, _now);
    const bool same = analysisKept && size != 0 && size == _lastSize && std::memcmp(_now.data(), _last.data(), size) == 0;
    _last.swap(_now);
    _lastSize = size;
    if (!same) ++_serial;
    return same;
}

} // namespace ox::render
