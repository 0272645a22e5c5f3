#include "renderer/pipeline/classic/SceneViewRecord.h"

#include <bit>
#include <cstdint>
#include <cstring>

#include "core/geometry/AABB.h"
#include "core/geometry/Frustum.h"
#include "core/geometry/Plane.h"
#include "shading/layouts/Define.h"
#include "renderer/pipeline/classic/PassLookup.h"
#include "renderer/pipeline/classic/PipelineSceneData.h"
#include "renderer/pipeline/classic/SceneCulling.h"
#include "scene/Camera.h"
#include "scene/Material.h" // Skybox.h holds materials
#include "scene/Model.h"
#include "scene/Pass.h"
#include "scene/RenderScene.h"
#include "scene/Skybox.h"
#include "scene/SubModel.h"

namespace ox::pipeline {

namespace {

// Writes the words down.
struct Writer {
    static constexpr bool WRITES = true;
    std::vector<uint64_t> &words;
    bool refused{false};
    static bool room(size_t /*count*/) { return true; }
    void put(uint64_t word) { words.push_back(word); }
    uint64_t outcome(uint64_t decided) {
        words.push_back(decided);
        return decided;
    }
    bool refuse() {
        refused = true;
        return false;
    }
};

// Compares with the words written down. Differences are gathered without a branch a word and
// looked at once a model; room() keeps every read inside the words. After a difference the reads
// go on over the scene's own objects, which are there, until the model ends.
struct Reader {
    static constexpr bool WRITES = false;
    const uint64_t *at;
    const uint64_t *end;
    uint64_t differs{0};
    bool room(size_t count) const { return static_cast<size_t>(end - at) >= count; }
    void put(uint64_t word) { differs |= *at++ ^ word; }
    // What the model came to when recorded: the same inputs come to the same.
    uint64_t outcome(uint64_t /*decided*/) { return *at++; }
    static bool refuse() { return false; }
};

uint64_t word(const void *object) { return reinterpret_cast<uintptr_t>(object); }
// Bits, not values: -0 and 0, or two NaNs, are different words and only make culling run again.
uint64_t words(float low, float high) {
    return uint64_t{std::bit_cast<uint32_t>(low)} | uint64_t{std::bit_cast<uint32_t>(high)} << 32U;
}
template <typename Sink>
[[gnu::always_inline]] inline void putVec3(Sink &sink, const Vec3 &v) {
    sink.put(words(v.x, v.y));
    sink.put(words(v.z, 0.0F));
}

// What a stage's walk reads of a model culling found: its priority and sub-models, and of each
// sub-model its passes as they now stand. A sub-model's revision moves on with its pass list,
// shaders, priority, geometry and local set; a pass's with its phase, pass, priority, blending
// and batching. Both are numbered across all objects of their kind, so they tell objects apart as
// well. False when out of words or refused.
template <typename Sink>
[[gnu::always_inline]] inline bool describeWalk(Sink &sink, const scene::Model &model) {
    const auto &subModels = model.getSubModels();
    if (subModels.size() > UINT32_MAX || !sink.room(1)) return sink.refuse();
    sink.put(uint64_t{model.priority} | uint64_t{subModels.size()} << 32U);
    for (const IntrusivePtr<scene::SubModel> &held : subModels) {
        const scene::SubModel *subModel = held.get();
        // The revision covers whether the sub-model has its geometry and local set; a shared pass
        // list can change in place, which the sub-model does not see: its count and each entry
        // are read.
        const auto *passes = subModel ? subModel->getPasses().get() : nullptr;
        const size_t passCount = passes ? passes->size() : 0;
        if (!sink.room(2)) return false;
        sink.put(subModel ? subModel->getRevision() : 0);
        sink.put(passCount);
        if (!subModel || !subModel->isDrawable()) continue;
        if (!sink.room(passCount)) return false;
        for (size_t j = 0; j < passCount; ++j) {
            const scene::Pass *pass = (*passes)[j].get();
            // Instanced passes merge their sub-models' data into their buffers every frame. A pass
            // of the same revision has the same batching.
            if (Sink::WRITES && (!pass || pass->getBatchingScheme() == BATCHING_INSTANCING)) return sink.refuse();
            // Script writes a pass's blend state in place, which leaves its revision: whether it
            // blends, which picks its queue, is read as well.
            sink.put(pass ? pass->getRevision() | uint64_t{isBlended(*pass)} << 63U : 0);
        }
    }
    return true;
}

// Where a model in a list is: what its view depth comes from. Then, when the camera sees it, what
// the walks read of it.
template <typename Sink>
[[gnu::always_inline]] inline bool describePlaced(Sink &sink, const scene::Model &model, bool seen) {
    if (model.node && !model.getWorldBounds()) {
        if (!sink.room(2)) return false;
        Node *transform = model.transform ? model.transform.get() : model.node.get();
        putVec3(sink, transform->getWorldPosition());
    }
    return !seen || describeWalk(sink, model);
}

// Eight bytes from `at` (two floats' bits, as they lie).
uint64_t eightBytes(const float *at) {
    uint64_t bits;
    std::memcpy(&bits, at, sizeof bits);
    return bits;
}
template <typename Sink>
[[gnu::always_inline]] inline void describeBounds(Sink &sink, const geometry::AABB &bounds) {
    sink.put(eightBytes(&bounds.center.x));
    sink.put(words(bounds.center.z, bounds.halfExtents.x));
    sink.put(eightBytes(&bounds.halfExtents.y));
}

// What culling reads of one of the scene's models, and what it came to (`outcome`, given when
// writing, read back when comparing).
template <typename Sink>
[[gnu::always_inline]] inline bool describeModel(Sink &sink, const scene::Model *model, uint64_t outcome) {
    if (!sink.room(1)) return false;
    sink.put(word(model));
    if (!model) return true;
    const Node *node = model->node.get();
    const geometry::AABB *bounds = model->getWorldBounds();
    if (!sink.room(1)) return false;
    sink.put(uint64_t{model->enabled} | uint64_t{model->castShadow} << 1U | uint64_t{node != nullptr} << 2U |
             uint64_t{bounds != nullptr} << 3U | uint64_t{model->visFlags} << 32U);
    if (!model->enabled) return true;
    // The layer, the box and what the model came to.
    if (!sink.room(size_t{node != nullptr} + (bounds ? 3 : 0) + 1)) return false;
    if (node) sink.put(node->getLayer());
    if (bounds) describeBounds(sink, *bounds);
    outcome = sink.outcome(outcome);
    return outcome == 0 || describePlaced(sink, *model, (outcome & SceneViewRecord::SEEN) != 0);
}

// The camera, the scene's model count and the skybox culling puts first.
template <typename Sink>
bool describeView(Sink &sink, const scene::RenderScene &scene, scene::Camera &camera, const PipelineSceneData &data,
                  bool castsToLayers) {
    const geometry::Frustum *frustum = camera.getFrustum();
    // The scene and switches, the camera's place and axis, its planes, the skybox.
    constexpr size_t VIEW_WORDS = 3 + 4 + 12 + 1;
    if (!frustum) return sink.refuse();
    if (!sink.room(VIEW_WORDS)) return false;
    const size_t modelCount = scene.getModels().size();
    sink.put(word(&scene));
    sink.put(uint64_t{castsToLayers} | uint64_t{modelCount} << 1U);
    sink.put(uint64_t{camera.visibility} | uint64_t{static_cast<uint32_t>(camera.clearFlag)} << 32U);
    putVec3(sink, camera.position);
    putVec3(sink, camera.forward);
    for (int i = 0; i < 6; ++i) {
        const geometry::Plane &plane = frustum->plane(i);
        sink.put(words(plane.n.x, plane.n.y));
        sink.put(words(plane.n.z, plane.d));
    }
    const auto clearFlag = static_cast<uint32_t>(camera.clearFlag);
    const scene::Model *skyboxModel = nullptr;
    if ((clearFlag & skyboxFlag) != 0) {
        const scene::Skybox *skybox = data.getSkybox();
        if (skybox && skybox->isEnabled() && skybox->getModel()) {
            skyboxModel = skybox->getModel();
        } else if (clearFlag == skyboxFlag) {
            // Culling warns of the missing skybox each frame.
            return sink.refuse();
        }
    }
    sink.put(word(skyboxModel));
    if (!skyboxModel) return true;
    const geometry::AABB *bounds = skyboxModel->node ? skyboxModel->getWorldBounds() : nullptr;
    if (!sink.room(1 + (bounds ? 3 : 0))) return false;
    sink.put(uint64_t{skyboxModel->node != nullptr} | uint64_t{bounds != nullptr} << 1U);
    if (bounds) describeBounds(sink, *bounds);
    return describePlaced(sink, *skyboxModel, true);
}

} // namespace

bool SceneViewRecord::matches(const scene::RenderScene &scene, scene::Camera &camera, const PipelineSceneData &data,
                              bool castsToLayers) {
    _recording = false;
    bool same = _valid && data.getRenderObjectsVersion() == _renderObjectsVersion;
    if (same) {
        Reader reader{_words.data(), _words.data() + _words.size()};
        same = describeView(reader, scene, camera, data, castsToLayers) && reader.differs == 0;
        const auto &models = scene.getModels();
        const IntrusivePtr<scene::Model> *each = models.data();
        const size_t count = models.size();
        for (size_t i = 0; same && i < count; ++i) {
            prefetchModelsAhead(i, count, [&](size_t k) { return each[k].get(); });
            same = describeModel(reader, each[i].get(), 0) && reader.differs == 0;
        }
        same = same && reader.at == reader.end;
    }
    if (same) {
        _missesInARow = 0;
        ++_confirmations;
        return true;
    }
    // Compared again only once recorded again.
    _valid = false;
    if (_missesInARow < UINT32_MAX) ++_missesInARow;
    return false;
}

void SceneViewRecord::begin(const scene::RenderScene &scene, scene::Camera &camera, const PipelineSceneData &data,
                            bool castsToLayers) {
    _words.clear();
    _casters.clear();
    _valid = false;
    _recording = true;
    _refused = false;
    _castersSeen = true;
    Writer writer{_words};
    (void)describeView(writer, scene, camera, data, castsToLayers);
    _refused = writer.refused;
}

void SceneViewRecord::addModel(const scene::Model *model, uint64_t outcome) {
    if ((outcome & CASTS) != 0 && (outcome & SEEN) == 0) _castersSeen = false;
    Writer writer{_words};
    (void)describeModel(writer, model, outcome);
    _refused = _refused || writer.refused;
}

void SceneViewRecord::finish(const PipelineSceneData &data, const RenderObjectList &casters) {
    if (!_recording) return;
    _recording = false;
    _valid = !_refused;
    _renderObjectsVersion = data.getRenderObjectsVersion();
    _casters = casters;
    // Numbered across all records, so two records' lists never share a number.
    static uint64_t lastGeneration = 0;
    _generation = ++lastGeneration;
    if (_valid) ++_confirmations;
}

} // namespace ox::pipeline
