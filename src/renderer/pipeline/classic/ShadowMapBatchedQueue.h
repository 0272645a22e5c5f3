#pragma once
// The shadow-caster passes one light's shadow map must contain, instanced where the pass asks
// for it and one by one otherwise.

#include <array>
#include <cstdint>
#include <vector>

namespace ox {
namespace gfx {
class CommandBuffer;
class Device;
class RenderPass;
class Shader;
} // namespace gfx
namespace scene {
class Camera;
class Light;
class Model;
class Pass;
class SubModel;
} // namespace scene
namespace pipeline {

class RenderInstancedQueue;
class RenderPipeline;

class ShadowMapBatchedQueue final {
public:
    static constexpr uint32_t NO_PASS = 0xFFFFFFFFU;

    explicit ShadowMapBatchedQueue(RenderPipeline *pipeline);
    ~ShadowMapBatchedQueue();
    ShadowMapBatchedQueue(const ShadowMapBatchedQueue &) = delete;
    ShadowMapBatchedQueue &operator=(const ShadowMapBatchedQueue &) = delete;

    // Rebuilds the lists for the light (and, for a directional light, the cascade level) and
    // uploads the instanced data.
    void gatherLightPasses(const scene::Camera *camera, const scene::Light *light, gfx::CommandBuffer *cmdBuffer,
                           uint32_t level = 0);
    void add(const scene::Model *model);
    // The index of the sub-model's first shadow-caster pass, or NO_PASS.
    uint32_t getShadowPassIndex(const scene::SubModel *subModel) const;
    void clear();
    void recordCommandBuffer(gfx::Device *device, gfx::RenderPass *renderPass, gfx::CommandBuffer *cmdBuffer) const;
    // Owners call it before deleting the queue.
    void destroy();

    const std::vector<const scene::SubModel *> &getSubModels() const { return _lists[_current].subModels; }
    RenderInstancedQueue *getInstancedQueue() const { return _instancedQueue; }

private:
    // What the lists were gathered from besides the casters' own state. Compared only, never
    // followed: the light, the layer.
    struct ListsKey {
        uint64_t source{0}; // 0: the lists stand for nothing
        const scene::Light *light{nullptr};
        const void *layer{nullptr};
        uint64_t list{0}; // the layer list's number
        uint64_t phases{0};
        uint32_t visibility{0};
        std::array<uint32_t, 24> planes{};
        bool operator==(const ListsKey &) const = default;
    };

    // One light's (or cascade's) lists and what they were gathered from. The queue draws one light
    // after another each frame: each keeps its own lists, up to KEPT_LISTS lights.
    struct Lists {
        ListsKey key;
        uint64_t confirmation{0}; // the scene record's, when gathered or last used
        std::vector<const scene::SubModel *> subModels;
        std::vector<const scene::Pass *> passes;
        std::vector<gfx::Shader *> shaders;
    };
    static constexpr size_t KEPT_LISTS = 8;

    // Makes the lists gathered for `key` current: true when they stand as gathered; else the
    // lists of the same light (or a free or the oldest lists), cleared.
    // `confirmation`: the scene record's, whose culling vouches for this frame's casters; lists
    // are used again only under a later one.
    bool useListsFor(const ListsKey &key, uint64_t confirmation);
    void addCaster(const scene::Model *model);
    void addGrowing(const scene::SubModel *subModel, const scene::Pass *pass, gfx::Shader *shader);

    RenderPipeline *_pipeline{nullptr};
    std::array<Lists, KEPT_LISTS> _lists;
    size_t _current{0};
    size_t _usedLists{1};
    size_t _nextReused{0};
    RenderInstancedQueue *_instancedQueue{nullptr}; // owned
    uint32_t _phaseID{0};
};

} // namespace pipeline
} // namespace ox
