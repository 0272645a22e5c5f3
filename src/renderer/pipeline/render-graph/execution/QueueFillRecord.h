#pragma once

// What filling one native render queue read from the scene, kept with the lists it produced. A
// later frame whose queue culls as many models, of the same priorities, whose sub-models and their
// passes are the same objects at the same revisions in the same order, takes the filled lists as
// they are: sorted as they were when no
// depth moved, sorted again from the kept additions when one did. Instanced draws merge every
// frame's per-instance data, so they are merged again from the kept list of what was merged.

#include <cstdint>
#include <vector>

#include "renderer/pipeline/render-graph/records/RenderCommonTypes.h"

namespace ox::scene {
class Camera;
class Model;
class Pass;
class SubModel;
} // namespace ox::scene

namespace ox::render {

struct NativeRenderQueue;
struct RenderDrawQueue;

struct DrawInstance {
    scene::SubModel *subModel{nullptr};
    uint32_t priority{0};
    uint32_t sortKey{0}; // pass index | sub-model priority << 8 | pass priority << 16
    float depth{0};
    uint32_t shaderKey{0}; // keeps equal shaders together when sorting
    uint32_t passIndex{0};
};

struct NativeRenderQueueKey {
    uint32_t frustumCullingID{0xFFFFFFFF};
    uint32_t lightBoundsCullingID{0xFFFFFFFF};
    uint32_t queueLayoutID{0xFFFFFFFF};
    bool operator==(const NativeRenderQueueKey &) const = default;
};

// The view depth a queue sorts a model's draws by: its world box's centre, else its transform's
// position, along the camera's forward axis.
float modelViewDepth(const scene::Model &model, const scene::Camera *camera);

// Whether any of a pass's targets blends: what puts its draws in a queue's transparent list.
bool anyTargetBlends(const scene::Pass &pass);

class QueueFillRecord {
public:
    // Takes the kept lists into the queue when the frame's inputs are those the record was made
    // from; false, with the queue untouched, when anything differs or nothing is kept.
    bool reuse(NativeRenderQueue &queue, const NativeRenderQueueKey &key,
               const std::vector<const scene::Model *> &models);

    // A sub-model that is not drawable has no pass count.
    static constexpr uint32_t NOT_DRAWN = 0xFFFFFFFF;

    // A full filling of the queue notes, in its order, every model, sub-model and pass it reads
    // (their revisions, 0 for an empty slot) and every draw it adds; finish() keeps the record when
    // the queue may be reused. Called for every model, sub-model and draw: kept inline.
    void begin(const NativeRenderQueue &queue, const NativeRenderQueueKey &key);
    void addModel(uint32_t priority, uint32_t subModelCount) { _models.push_back({priority, subModelCount}); }
    void addSubModel(uint64_t revision, uint32_t passCount) { _subModels.push_back({revision, passCount}); }
    void addPass(const scene::Pass *pass) { _passes.push_back(passWord(pass)); }
    // A pass's revision, and whether it blends: script writes a pass's blend state in place,
    // which leaves the revision, and blending picks the list a draw goes to. 0 for an empty slot.
    static uint64_t passWord(const scene::Pass *pass);
    // The model's depth, when one of its draws sorts by it.
    void setDepth(float depth) {
        _models.back().depth = depth;
        _models.back().sortsByDepth = true;
    }
    void addInstanced(const scene::Pass &pass, scene::SubModel &subModel, uint32_t passIndex, bool blended) {
        _instanced.push_back({&pass, &subModel, passIndex, blended});
    }
    void addDraw(bool blended) { ++(blended ? _models.back().transparentDraws : _models.back().opaqueDraws); }
    // The draws as added, before the queue sorts them; then the sorted lists.
    void keepAdditions(const NativeRenderQueue &queue);
    void finish(const NativeRenderQueue &queue, bool reusable);
    void forget() { _valid = false; }

private:
    // A model's draws are added together, so its draws in each list follow those of the model before.
    struct ModelEntry {
        uint32_t priority{0};
        uint32_t subModelCount{0};
        float depth{0};
        bool sortsByDepth{false};
        uint32_t opaqueDraws{0};
        uint32_t transparentDraws{0};
    };
    struct SubModelEntry {
        uint64_t revision{0};          // 0 for an empty slot
        uint32_t passCount{NOT_DRAWN}; // NOT_DRAWN for a sub-model that was not drawable
    };
    struct InstancedEntry {
        const scene::Pass *pass{nullptr};
        scene::SubModel *subModel{nullptr};
        uint32_t passIndex{0};
        bool blended{false};
    };
    // One list's draws in the order added, and the list as sorted.
    struct DrawList {
        std::vector<DrawInstance> added;
        std::vector<DrawInstance> sorted;
    };

    bool inputsMatch(const NativeRenderQueue &queue, const NativeRenderQueueKey &key,
                     const std::vector<const scene::Model *> &models, bool &moved);
    static void takeDraws(DrawList &list, const std::vector<ModelEntry> &models, bool moved, RenderDrawQueue &queue,
                          bool opaque);

    std::vector<ModelEntry> _models;
    std::vector<SubModelEntry> _subModels;
    std::vector<uint64_t> _passes; // the revisions of the drawable sub-models' passes, 0 for an empty slot
    std::vector<InstancedEntry> _instanced;
    DrawList _opaque;
    DrawList _transparent;
    NativeRenderQueueKey _key;
    SceneFlags _flags{SceneFlags::NONE};
    bool _valid{false};
};

} // namespace ox::render
