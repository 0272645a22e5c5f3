// Scenes, draws and quads script adds to a queue. Quads carry the built-in camera, shadow and
// environment values of their camera; scenes name the ones they need, which the frame computes.

#include <optional>

#include "core/PipelineRuntime.h"
#include "renderer/pipeline/classic/PipelineSceneData.h"
#include "renderer/pipeline/render-graph/BuilderOps.h"
#include "renderer/pipeline/render-graph/execution/BuiltinConstants.h"
#include "renderer/pipeline/render-graph/execution/BuiltinShadowConstants.h"
#include "renderer/pipeline/render-graph/NativeBuilders.h"
#include "renderer/pipeline/render-graph/NativePipeline.h"
#include "renderer/pipeline/render-graph/records/BuiltinUniforms.h"
#include "renderer/pipeline/render-graph/records/RenderDataWriters.h"
#include "scene/Camera.h"
#include "scene/Light.h"
#include "scene/Material.h"
#include "scene/PunctualLights.h"
#include "scene/RenderScene.h"

namespace ox::render {

using namespace builder;

namespace {

// The hint of the built-in UI and profiler queues.
constexpr auto BUILTIN_QUEUE_HINT = static_cast<QueueHint>(3);
constexpr auto NO_PASS = 0xFFFFFFFFU;

scene::RenderScene *sceneOf(const scene::Camera &camera) { return static_cast<scene::RenderScene *>(camera.scene); }

// Script may hand in null where an object is needed: such a call is logged and dropped.
bool present(const void *object, const char *operation, const char *what) {
    OX_FAIL_IF(!object, false, "%s: no %s given, ignored", operation, what);
    return true;
}

// What the built-in values are written with: the pipeline's device and scene data and the layout.
// A graph set up without a pipeline (or before a device exists) gets none.
struct BuiltinSite {
    gfx::Device &device;
    const pipeline::PipelineSceneData &sceneData;
    const LayoutGraphData &layout;
};

std::optional<BuiltinSite> builtinSite(const PipelineRuntime *runtime, const LayoutGraphData *layout) {
    gfx::Device *device = runtime ? runtime->getDevice() : nullptr;
    const auto *sceneData =
        runtime ? static_cast<const pipeline::PipelineSceneData *>(runtime->getPipelineSceneData()) : nullptr;
    if (!device || !sceneData || !layout) return std::nullopt;
    return BuiltinSite{*device, *sceneData, *layout};
}

// A scene's own light, through the new scene builder's setter, by the light's kind.
void writeLightConstants(Setter &setter, const scene::Light *light, const scene::Camera *camera) {
    if (!light) return;
    switch (light->type) {
    case scene::LightType::DIRECTIONAL:
        setter.setBuiltinDirectionalLightConstants(static_cast<const scene::DirectionalLight *>(light), camera);
        break;
    case scene::LightType::SPHERE:
        setter.setBuiltinSphereLightConstants(static_cast<const scene::SphereLight *>(light), camera);
        break;
    case scene::LightType::SPOT:
        setter.setBuiltinSpotLightConstants(static_cast<const scene::SpotLight *>(light), camera);
        break;
    case scene::LightType::POINT:
        setter.setBuiltinPointLightConstants(static_cast<const scene::PointLight *>(light), camera);
        break;
    default:
        break;
    }
}

CullingFlags cullingOf(const LightInfo &light) {
    if (light.culledByLight) return CullingFlags::LIGHT_FRUSTUM;
    return light.light ? CullingFlags::CAMERA_FRUSTUM | CullingFlags::LIGHT_BOUNDS : CullingFlags::CAMERA_FRUSTUM;
}

} // namespace

// ---- render queue ----

void NativeRenderQueueBuilder::addSceneOfCamera(scene::Camera *camera, LightInfo light, SceneFlags sceneFlags) {
    const ToldCall told(tellingGraph(), SetupCall::SCENE_OF_CAMERA, nodeID, camera, light.light.get(), light.probe,
                        light.level, light.culledByLight, sceneFlags);
    RenderGraph *g = liveGraph("addSceneOfCamera");
    if (!g || !present(camera, "addSceneOfCamera", "camera")) return;
    const CullingFlags culling = cullingOf(light);
    IntrusivePtr<scene::Light> shading = light.light;
    const uint32_t v = addSorted(SceneTag{}, "Camera", "", *g, nodeID, sceneOf(*camera), camera, sceneFlags,
                                 std::move(light), culling, shading);
    // Computed when the frame runs, once per camera and light (SceneBuiltinValues).
    SceneData &scene = get(SceneTag{}, v, *g);
    if (!hasFlag(sceneFlags, SceneFlags::SHADOW_CASTER)) {
        scene.builtins = SceneBuiltins::MAIN_LIGHT_SHADOW;
    } else {
        scene.builtins = shading ? SceneBuiltins::LIGHT_VIEW : SceneBuiltins::CAMERA;
    }
}

SceneBuilder *NativeRenderQueueBuilder::addScene(const scene::Camera *camera, SceneFlags sceneFlags,
                                                 scene::Light *light, scene::RenderScene *scene) {
    const bool overlays = hasFlag(sceneFlags, SceneFlags::UI) || hasFlag(sceneFlags, SceneFlags::PROFILER);
    const ToldCall told(tellingGraph(), overlays ? SetupCall::SCENE_WITH_OVERLAYS : SetupCall::SCENE, nodeID, camera,
                        sceneFlags, light, scene);
    if (told.repeated()) {
        if (!present(camera, "addScene", "camera")) return nullptr;
        auto *builder = new NativeSceneBuilder(pipelineRuntime, renderGraph, renderGraph->claimVertex(), layoutGraph,
                                               layoutID);
        if (!hasFlag(sceneFlags, SceneFlags::NON_BUILTIN) && builtinSite(pipelineRuntime, layoutGraph)) {
            writeLightConstants(*builder, light, camera);
        }
        return builder;
    }
    RenderGraph *g = liveGraph("addScene");
    if (!g || !present(camera, "addScene", "camera")) return nullptr;
    scene::RenderScene *target = scene ? scene : sceneOf(*camera);
    const CullingFlags culling =
        light ? CullingFlags::CAMERA_FRUSTUM | CullingFlags::LIGHT_BOUNDS : CullingFlags::CAMERA_FRUSTUM;
    const uint32_t v = addSorted(SceneTag{}, "Scene", "", *g, nodeID, target, camera, sceneFlags, LightInfo{},
                                 culling, IntrusivePtr<scene::Light>(light));
    auto *builder = new NativeSceneBuilder(pipelineRuntime, g, v, layoutGraph, layoutID);
    if (!hasFlag(sceneFlags, SceneFlags::NON_BUILTIN)) {
        // The camera block and the environment maps when the frame runs; the light's own values
        // now, where the scene's later setter calls may replace them.
        get(SceneTag{}, v, *g).builtins = SceneBuiltins::CAMERA;
        if (builtinSite(pipelineRuntime, layoutGraph)) writeLightConstants(*builder, light, camera);
    }
    if (hasFlag(sceneFlags, SceneFlags::UI)) {
        const uint32_t queue = addBuiltinQueue(*g, "UI Queue");
        addSorted(BlitTag{}, "UI", "", *g, queue, nullptr, NO_PASS, SceneFlags::NONE, camera, BlitType::DRAW_2D);
    }
    if (hasFlag(sceneFlags, SceneFlags::PROFILER)) addProfiler(camera);
    return builder;
}

uint32_t NativeRenderQueueBuilder::addBuiltinQueue(RenderGraph &g, const char *name) {
    const uint32_t stage = findLayout(layoutGraph, NULL_VERTEX, "default");
    const uint32_t phase = findLayout(layoutGraph, stage, "default");
    return addSorted(QueueTag{}, name, "default", g, parent(nodeID, g), BUILTIN_QUEUE_HINT, phase, stage);
}

void NativeRenderQueueBuilder::addFullscreenQuad(Material *material, uint32_t passID, SceneFlags sceneFlags) {
    const ToldCall told(tellingGraph(), SetupCall::FULLSCREEN_QUAD, nodeID, material, passID, sceneFlags);
    if (told.repeated()) {
        if (present(material, "addFullscreenQuad", "material")) renderGraph->claimVertex();
        return;
    }
    RenderGraph *g = liveGraph("addFullscreenQuad");
    if (!g || !present(material, "addFullscreenQuad", "material")) return;
    addSorted(BlitTag{}, "FullscreenQuad", "", *g, nodeID, IntrusivePtr<Material>(material), passID, sceneFlags,
              nullptr, BlitType::FULLSCREEN_QUAD);
}

void NativeRenderQueueBuilder::addCameraQuad(scene::Camera *camera, Material *material, uint32_t passID,
                                             SceneFlags sceneFlags) {
    const ToldCall told(tellingGraph(), SetupCall::CAMERA_QUAD, nodeID, camera, material, passID, sceneFlags);
    RenderGraph *g = liveGraph("addCameraQuad");
    if (!g || !present(camera, "addCameraQuad", "camera") || !present(material, "addCameraQuad", "material")) return;
    // Its camera, shadow and environment values come when the frame runs (SceneBuiltinValues).
    addSorted(BlitTag{}, "CameraQuad", "", *g, nodeID, IntrusivePtr<Material>(material), passID, sceneFlags, camera,
              BlitType::FULLSCREEN_QUAD);
}

void NativeRenderQueueBuilder::addDraw3D(const scene::Camera *camera, const std::vector<scene::Model *> &models,
                                         SceneFlags sceneFlags) {
    ToldCall told(tellingGraph(), SetupCall::DRAW_3D, nodeID, camera, models.size(), sceneFlags);
    for (const scene::Model *model : models) told.put(model);
    RenderGraph *g = liveGraph("addDraw3D");
    if (!g || !present(camera, "addDraw3D", "camera")) return;
    PmrVector<IntrusivePtr<scene::Model>> held(g->names.get_allocator());
    held.reserve(models.size());
    for (scene::Model *model : models) {
        if (present(model, "addDraw3D", "model")) held.emplace_back(model);
    }
    const uint32_t v = addSorted(BlitTag{}, "Draw3D", "", *g, nodeID, camera, BlitType::DRAW_3D, std::move(held));
    // The flags only say whether the models read their camera's block and the environment maps,
    // which the frame computes (SceneBuiltinValues); the record keeps no flags of its own.
    if (!hasFlag(sceneFlags, SceneFlags::NON_BUILTIN)) get(BlitTag{}, v, *g).builtins = SceneBuiltins::CAMERA;
}

void NativeRenderQueueBuilder::addDraw2D(const scene::Camera *camera) {
    const ToldCall told(tellingGraph(), SetupCall::DRAW_2D, nodeID, camera);
    RenderGraph *g = liveGraph("addDraw2D");
    if (!g || !present(camera, "addDraw2D", "camera")) return;
    addSorted(BlitTag{}, "Draw2D", "", *g, nodeID, nullptr, NO_PASS, SceneFlags::NONE, camera, BlitType::DRAW_2D);
}

void NativeRenderQueueBuilder::addProfiler(const scene::Camera *camera) {
    const ToldCall told(tellingGraph(), SetupCall::PROFILER, nodeID, camera);
    RenderGraph *g = liveGraph("addProfiler");
    if (!g || !present(camera, "addProfiler", "camera")) return;
    const uint32_t queue = addBuiltinQueue(*g, "Profiler Queue");
    const uint32_t draw = addSorted(BlitTag{}, "Profiler", "", *g, queue, nullptr, NO_PASS, SceneFlags::NONE, nullptr,
                                    BlitType::DRAW_PROFILE);
    // The overlay has no camera of its own but is drawn with this one's projection.
    if (layoutGraph) {
        setMat4ByID(g->data[draw], builtinUniformID(*layoutGraph, BuiltinUniform::MatProj), camera->getMatProj());
    }
}

void NativeRenderQueueBuilder::clearRenderTarget(const std::string &name, const gfx::Color &color) {
    const ToldCall told(tellingGraph(), SetupCall::CLEAR_RENDER_TARGET, nodeID, std::string_view(name), color);
    if (told.repeated()) {
        renderGraph->claimVertex();
        return;
    }
    RenderGraph *g = liveGraph("clearRenderTarget");
    if (!g) return;
    const Allocator alloc = g->names.get_allocator();
    ClearViewList views(alloc);
    views.emplace_back(std::string_view(name), CLEAR_COLOR, color);
    addSorted(ClearTag{}, "ClearRenderTarget", "", *g, nodeID, std::move(views));
}

void NativeRenderQueueBuilder::setViewport(const gfx::Viewport &viewport) {
    const ToldCall told(tellingGraph(), SetupCall::QUEUE_VIEWPORT, nodeID, viewport);
    if (told.repeated()) return;
    RenderGraph *g = liveGraph("setViewport");
    if (auto *queue = g ? payloadIf(QueueTag{}, *g, nodeID, "setViewport") : nullptr) queue->viewport = viewport;
}

void NativeRenderQueueBuilder::addCustomCommand(std::string_view customBehavior) {
    const ToldCall told(tellingGraph(), SetupCall::CUSTOM_COMMAND, nodeID, customBehavior);
    RenderGraph *g = liveGraph("addCustomCommand");
    if (!g) return;
    const uint32_t v = addSorted(BlitTag{}, "FullscreenQuad", "", *g, nodeID, nullptr, NO_PASS, SceneFlags::NONE,
                                 nullptr, BlitType::FULLSCREEN_QUAD);
    g->data[v].custom.assign(customBehavior.data(), customBehavior.size());
}

// ---- scene ----

void NativeSceneBuilder::useLightFrustum(IntrusivePtr<scene::Light> light, uint32_t csmLevel,
                                         const scene::Camera *optCamera) {
    const ToldCall told(tellingGraph(), SetupCall::LIGHT_FRUSTUM, nodeID, light.get(), csmLevel, optCamera);
    RenderGraph *g = liveGraph("useLightFrustum");
    if (!g || !present(light.get(), "useLightFrustum", "light")) return;
    auto *scene = payloadIf(SceneTag{}, *g, nodeID, "useLightFrustum");
    if (!scene) return;
    scene->light.light = std::move(light);
    scene->light.level = csmLevel;
    scene->light.culledByLight = true;
    if (optCamera) scene->camera = const_cast<scene::Camera *>(optCamera);
    scene->cullingFlags = (scene->cullingFlags & ~CullingFlags::CAMERA_FRUSTUM) | CullingFlags::LIGHT_FRUSTUM;
    if (hasFlag(scene->flags, SceneFlags::NON_BUILTIN)) return;
    const scene::Light &chosen = *scene->light.light;
    if (chosen.type == scene::LightType::SPOT) {
        setBuiltinSpotLightFrustumConstants(static_cast<const scene::SpotLight *>(&chosen));
    } else if (chosen.type == scene::LightType::DIRECTIONAL) {
        setBuiltinDirectionalLightFrustumConstants(scene->camera, static_cast<const scene::DirectionalLight *>(&chosen),
                                                   csmLevel);
    }
}

// ---- compute queue ----

void NativeComputeQueueBuilder::addDispatch(uint32_t threadGroupCountX, uint32_t threadGroupCountY,
                                            uint32_t threadGroupCountZ, Material *material, uint32_t passID) {
    RenderGraph *g = liveGraph("addDispatch");
    if (!g || !present(material, "addDispatch", "material")) return;
    // Refused now rather than when the frame is recorded, where the pass is read by index.
    const auto &passes = material->getPasses();
    const size_t count = passes ? passes->size() : 0;
    OX_FAIL_IF(passID >= count, , "addDispatch: pass %u is beyond the material's %zu passes, ignored", passID, count);
    addSorted(DispatchTag{}, "Dispatch", "", *g, nodeID, IntrusivePtr<Material>(material), passID, threadGroupCountX,
              threadGroupCountY, threadGroupCountZ);
}

} // namespace ox::render
