#pragma once

// The records of a frame's render graph: the payload of every vertex kind and the subpass graph
// that each raster pass carries.

#include <cstdint>

#include "renderer/pipeline/render-graph/records/RenderCommonTypes.h"
#include "scene/Camera.h"
#include "scene/Material.h"
#include "scene/Model.h"
#include "scene/RenderScene.h"

namespace ox::scene {
class Camera;
class RenderScene;
} // namespace ox::scene

namespace ox::render {

using ShaderStageMap = PmrMap<PmrString, gfx::ShaderStageFlagBit>;
using ClearViewList = PmrVector<ClearView>;

struct Subpass {
    OX_RENDER_RECORD(Subpass, rasterViews, computeViews, resolvePairs);
    bool operator==(const Subpass &) const = default;
    explicit Subpass(const allocator_type &alloc) : rasterViews(alloc), computeViews(alloc), resolvePairs(alloc) {}

    RasterViewMap rasterViews;
    ComputeViewMap computeViews;
    PmrVector<ResolvePair> resolvePairs;
};

// The subpasses of one raster pass; a subpass's vertex ID is its subpass ID.
struct SubpassGraph {
    struct Vertex {
        OX_RENDER_RECORD(Vertex, outEdges, inEdges);
        bool operator==(const Vertex &) const = default;
        explicit Vertex(const allocator_type &alloc) : outEdges(alloc), inEdges(alloc) {}
        PmrVector<uint32_t> outEdges;
        PmrVector<uint32_t> inEdges;
    };

    OX_RENDER_RECORD(SubpassGraph, vertices, names, subpasses);
    bool operator==(const SubpassGraph &) const = default;
    explicit SubpassGraph(const allocator_type &alloc) : vertices(alloc), names(alloc), subpasses(alloc) {}
    void reserve(uint32_t count);

    PmrVector<Vertex> vertices;
    PmrVector<PmrString> names;
    PmrVector<Subpass> subpasses;
};

// Appends a subpass with empty edge lists; the result is its subpass ID.
uint32_t addVertex(std::string_view name, SubpassGraph &graph);

struct RasterPass {
    OX_RENDER_RECORD(RasterPass, rasterViews, computeViews, attachmentIndexMap, textures, subpassGraph, width, height,
                     count, quality, viewport, versionName, version, hashValue, showStatistics);
    bool operator==(const RasterPass &) const = default;
    explicit RasterPass(const allocator_type &alloc)
    : rasterViews(alloc), computeViews(alloc), attachmentIndexMap(alloc), textures(alloc), subpassGraph(alloc),
      versionName(alloc) {}
    // Built in place in the graph's array: a pass moved in would rebuild each of its maps.
    RasterPass(uint32_t width, uint32_t height, uint32_t count, uint32_t quality, const allocator_type &alloc)
    : rasterViews(alloc), computeViews(alloc), attachmentIndexMap(alloc), textures(alloc), subpassGraph(alloc),
      width(width), height(height), count(count), quality(quality), versionName(alloc) {}

    RasterViewMap rasterViews;
    ComputeViewMap computeViews;
    PmrMap<PmrString, uint32_t> attachmentIndexMap;
    ShaderStageMap textures;
    SubpassGraph subpassGraph;
    uint32_t width{0};
    uint32_t height{0};
    uint32_t count{1};
    uint32_t quality{0};
    gfx::Viewport viewport;
    PmrString versionName;
    uint64_t version{0};
    uint64_t hashValue{0};
    bool showStatistics{false};
};

// The render-pass cache key: views, material textures, subpasses, size and samples; not the
// viewport, the version fields or the statistics flag, so such passes share one gfx render pass.
struct RasterPassKeyHash {
    size_t operator()(const RasterPass &pass) const noexcept;
};
struct RasterPassKeyEqual {
    bool operator()(const RasterPass &a, const RasterPass &b) const noexcept;
};

struct RasterSubpass {
    OX_RENDER_RECORD(RasterSubpass, rasterViews, computeViews, resolvePairs, viewport, subpassID, count, quality,
                     showStatistics);
    bool operator==(const RasterSubpass &) const = default;
    explicit RasterSubpass(const allocator_type &alloc) : rasterViews(alloc), computeViews(alloc), resolvePairs(alloc) {}
    RasterSubpass(uint32_t subpassID, uint32_t count, uint32_t quality, const allocator_type &alloc)
    : rasterViews(alloc), computeViews(alloc), resolvePairs(alloc), subpassID(subpassID), count(count),
      quality(quality) {}

    RasterViewMap rasterViews;
    ComputeViewMap computeViews;
    PmrVector<ResolvePair> resolvePairs;
    gfx::Viewport viewport;
    uint32_t subpassID{0xFFFFFFFF};
    uint32_t count{1};
    uint32_t quality{0};
    bool showStatistics{false};
};

struct ComputeSubpass {
    OX_RENDER_RECORD(ComputeSubpass, rasterViews, computeViews, subpassID);
    bool operator==(const ComputeSubpass &) const = default;
    explicit ComputeSubpass(const allocator_type &alloc) : rasterViews(alloc), computeViews(alloc) {}
    ComputeSubpass(uint32_t subpassID, const allocator_type &alloc)
    : rasterViews(alloc), computeViews(alloc), subpassID(subpassID) {}

    RasterViewMap rasterViews;
    ComputeViewMap computeViews;
    uint32_t subpassID{0xFFFFFFFF};
};

struct ComputePass {
    OX_RENDER_RECORD(ComputePass, computeViews, textures);
    bool operator==(const ComputePass &) const = default;
    explicit ComputePass(const allocator_type &alloc) : computeViews(alloc), textures(alloc) {}
    ComputeViewMap computeViews;
    ShaderStageMap textures;
};

struct ResolvePass {
    OX_RENDER_RECORD(ResolvePass, resolvePairs);
    bool operator==(const ResolvePass &) const = default;
    explicit ResolvePass(const allocator_type &alloc) : resolvePairs(alloc) {}
    PmrVector<ResolvePair> resolvePairs;
};

// Upload pairs only move, so a copy pass only moves too.
struct CopyPass {
    OX_RENDER_MOVE_ONLY_RECORD(CopyPass, copyPairs, uploadPairs);
    explicit CopyPass(const allocator_type &alloc) : copyPairs(alloc), uploadPairs(alloc) {}
    PmrVector<CopyPair> copyPairs;
    PmrVector<UploadPair> uploadPairs;
};

struct MovePass {
    OX_RENDER_RECORD(MovePass, movePairs);
    bool operator==(const MovePass &) const = default;
    explicit MovePass(const allocator_type &alloc) : movePairs(alloc) {}
    PmrVector<MovePair> movePairs;
};

struct RaytracePass {
    OX_RENDER_RECORD(RaytracePass, computeViews);
    bool operator==(const RaytracePass &) const = default;
    explicit RaytracePass(const allocator_type &alloc) : computeViews(alloc) {}
    ComputeViewMap computeViews;
};

struct RenderQueue {
    RenderQueue() = default;
    RenderQueue(QueueHint hint, uint32_t phaseID, uint32_t passLayoutID)
    : hint(hint), phaseID(phaseID), passLayoutID(passLayoutID) {}

    QueueHint hint{QueueHint::NONE};
    uint32_t phaseID{NULL_VERTEX};
    uint32_t passLayoutID{NULL_VERTEX};
    gfx::Viewport viewport;
};

enum class CullingFlags : uint32_t { NONE = 0, CAMERA_FRUSTUM = 0x1, LIGHT_FRUSTUM = 0x2, LIGHT_BOUNDS = 0x4 };
OX_GFX_FLAGS(CullingFlags)

// The built-in values a scene's draws read that the frame's execution computes (once per camera,
// light and kind, whichever scenes ask): each adds the camera block and the environment maps.
enum class SceneBuiltins : uint8_t {
    NONE,
    CAMERA,            // the camera block alone
    MAIN_LIGHT_SHADOW, // and the main light's shadow block
    LIGHT_VIEW,        // and the shading light's camera at the scene's level, for its shadow casters
};

// The scene and camera a queue draws are held by the graph: script may end them, and let them be
// collected, between naming them and the frame that draws them (see NativePipeline::recordFrame,
// which leaves out the passes of those that are gone).
struct SceneData {
    SceneData() = default;
    SceneData(scene::RenderScene *scene, const scene::Camera *camera, SceneFlags flags, LightInfo light,
              CullingFlags cullingFlags, IntrusivePtr<scene::Light> shadingLight)
    : scene(scene), camera(const_cast<scene::Camera *>(camera)), light(std::move(light)), flags(flags),
      cullingFlags(cullingFlags), shadingLight(std::move(shadingLight)) {}

    IntrusivePtr<scene::RenderScene> scene;
    IntrusivePtr<scene::Camera> camera;
    LightInfo light;
    SceneFlags flags{SceneFlags::NONE};
    CullingFlags cullingFlags{CullingFlags::CAMERA_FRUSTUM};
    IntrusivePtr<scene::Light> shadingLight;
    SceneBuiltins builtins{SceneBuiltins::NONE};
};

struct Blit {
    OX_RENDER_RECORD(Blit, material, passID, sceneFlags, camera, blitType, models, builtins);
    explicit Blit(const allocator_type &alloc) : models(alloc) {}
    Blit(IntrusivePtr<Material> material, uint32_t passID, SceneFlags sceneFlags, const scene::Camera *camera,
         BlitType blitType, const allocator_type &alloc)
    : material(std::move(material)), passID(passID), sceneFlags(sceneFlags),
      camera(const_cast<scene::Camera *>(camera)), blitType(blitType), models(alloc) {}
    Blit(const scene::Camera *camera, BlitType blitType, PmrVector<IntrusivePtr<scene::Model>> models,
         const allocator_type &alloc)
    : camera(const_cast<scene::Camera *>(camera)), blitType(blitType), models(std::move(models), alloc) {}

    IntrusivePtr<Material> material;
    uint32_t passID{0};
    SceneFlags sceneFlags{SceneFlags::NONE};
    IntrusivePtr<scene::Camera> camera; // held, as a scene's camera is
    BlitType blitType{BlitType::FULLSCREEN_QUAD};
    PmrVector<IntrusivePtr<scene::Model>> models;
    // What the frame computes for a 3D draw's models from its camera: CAMERA (the camera block and
    // the environment maps) or NONE. A camera quad's values follow from its flags instead.
    SceneBuiltins builtins{SceneBuiltins::NONE};
};

struct Dispatch {
    Dispatch() = default;
    Dispatch(IntrusivePtr<Material> material, uint32_t passID, uint32_t x, uint32_t y, uint32_t z)
    : material(std::move(material)), passID(passID), threadGroupCountX(x), threadGroupCountY(y),
      threadGroupCountZ(z) {}

    IntrusivePtr<Material> material;
    uint32_t passID{0};
    uint32_t threadGroupCountX{0};
    uint32_t threadGroupCountY{0};
    uint32_t threadGroupCountZ{0};
};

} // namespace ox::render
