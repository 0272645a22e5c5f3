#include "renderer/pipeline/render-graph/execution/SceneBuiltinValues.h"

#include "renderer/pipeline/classic/PipelineSceneData.h"
#include "renderer/pipeline/render-graph/execution/ExecutionPipeline.h"
#include "renderer/pipeline/render-graph/execution/BuiltinConstants.h"
#include "renderer/pipeline/render-graph/execution/BuiltinShadowConstants.h"
#include "renderer/pipeline/render-graph/execution/BuiltinShadowMap.h"
#include "scene/Camera.h"
#include "scene/Light.h"
#include "scene/RenderScene.h"

namespace ox::render {

namespace {

const scene::DirectionalLight *directionalOf(const scene::Light *light) {
    return light && light->type == scene::LightType::DIRECTIONAL ? static_cast<const scene::DirectionalLight *>(light)
                                                                 : nullptr;
}

} // namespace

void SceneBuiltinValues::compute(ExecutionPipeline &pipeline, const RenderGraph &g) {
    _used = 0;
    // Only scenes and blits (camera quads, 3D draws) have records: without them no vertex has any.
    if (g.sceneVertices.empty() && g.blitVertices.empty()) {
        _byVertex.clear();
        return;
    }
    _byVertex.assign(g.numVertices(), Layers{});
    if (!pipeline.getDevice() || !pipeline.getSceneData() || !pipeline.getLayoutGraph()) return;
    // In vertex order, quads among scenes: a scene's cascades are computed before the quads after it.
    size_t blit = 0;
    const auto quadsBefore = [&](uint32_t end) {
        for (; blit != g.blitVertices.size() && g.blitVertices[blit] < end; ++blit) {
            computeCameraDraw(pipeline, g.blitVertices[blit], get(BlitTag{}, g.blitVertices[blit], g));
        }
    };
    for (const uint32_t v : g.sceneVertices) {
        quadsBefore(v);
        const SceneData &scene = get(SceneTag{}, v, g);
        if (scene.builtins == SceneBuiltins::NONE || !scene.camera) continue;
        // A camera's scene lit by the sun takes the sun's cascades whatever it draws: the frame's
        // shadow passes cull with them.
        const scene::DirectionalLight *sun = directionalOf(scene.shadingLight.get());
        if (scene.builtins != SceneBuiltins::CAMERA && sun) getBuiltinShadowCSM(pipeline, *scene.camera, sun);
        const scene::DirectionalLight *mainLight = scene.scene ? scene.scene->getMainLight() : nullptr;
        Layers &layers = _byVertex[v];
        uint32_t n = 0;
        layers.entries[n++] = entryOf(pipeline, {Layer::CAMERA, scene.camera, mainLight, 0});
        if (scene.builtins == SceneBuiltins::MAIN_LIGHT_SHADOW && mainLight) {
            layers.entries[n++] = entryOf(pipeline, {Layer::MAIN_LIGHT_SHADOW, nullptr, mainLight, 0});
        } else if (scene.builtins == SceneBuiltins::LIGHT_VIEW && scene.shadingLight) {
            layers.entries[n++] =
                entryOf(pipeline, {Layer::LIGHT_VIEW, scene.camera, scene.shadingLight.get(), scene.light.level});
        }
        layers.entries[n] = entryOf(pipeline, {Layer::ENVIRONMENT, nullptr, nullptr, 0});
    }
    quadsBefore(NULL_VERTEX);
}

void SceneBuiltinValues::computeCameraDraw(ExecutionPipeline &pipeline, uint32_t v, const Blit &blit) {
    if (!blit.camera) return;
    // A 3D draw that asks for them reads its camera's block and the environment maps; 2D draws
    // take theirs from their own batches, a plain full-screen quad has no camera.
    const bool draw3D = blit.blitType == BlitType::DRAW_3D && blit.builtins == SceneBuiltins::CAMERA;
    if (blit.blitType != BlitType::FULLSCREEN_QUAD && !draw3D) return;
    const auto *scene = static_cast<const scene::RenderScene *>(blit.camera->scene);
    const scene::DirectionalLight *mainLight = scene ? scene->getMainLight() : nullptr;
    Layers &layers = _byVertex[v];
    uint32_t n = 0;
    layers.entries[n++] = entryOf(pipeline, {Layer::CAMERA, blit.camera, mainLight, 0});
    if (draw3D) {
        layers.entries[n] = entryOf(pipeline, {Layer::ENVIRONMENT, nullptr, nullptr, 0});
        return;
    }
    if (!hasFlag(blit.sceneFlags, SceneFlags::SHADOW_CASTER) && mainLight) {
        layers.entries[n++] = entryOf(pipeline, {Layer::MAIN_LIGHT_SHADOW, nullptr, mainLight, 0});
    }
    layers.entries[n] = entryOf(pipeline, {Layer::ENVIRONMENT, nullptr, nullptr, 0});
}

uint32_t SceneBuiltinValues::layersOf(uint32_t v, const RenderData *layers[MAX_LAYERS]) const {
    if (v >= _byVertex.size()) return 0;
    uint32_t n = 0;
    for (const uint32_t entry : _byVertex[v].entries) {
        if (entry != NONE) layers[n++] = &_entries[entry].data;
    }
    return n;
}

uint32_t SceneBuiltinValues::entryOf(ExecutionPipeline &pipeline, const Key &key) {
    for (uint32_t i = 0; i != _used; ++i) {
        if (_entries[i].key == key) return i;
    }
    if (_used == _entries.size()) _entries.emplace_back();
    Entry &entry = _entries[_used];
    entry.key = key;
    RenderData &data = entry.data;
    // The camera block is written whole every frame: its values are rewritten in place.
    if (key.layer != Layer::CAMERA) data.constants.clear();
    data.buffers.clear();
    data.textures.clear();
    data.samplers.clear();

    gfx::Device &device = *pipeline.getDevice();
    const LayoutGraphData &layout = *pipeline.getLayoutGraph();
    const pipeline::PipelineSceneData &sceneData = *pipeline.getSceneData();
    switch (key.layer) {
    case Layer::CAMERA:
        setCameraUBOValues(*key.camera, layout, sceneData, static_cast<const scene::DirectionalLight *>(key.light),
                           data, BuiltinStore::REPLACE);
        break;
    case Layer::MAIN_LIGHT_SHADOW:
        setShadowUBOView(device, layout, sceneData, *static_cast<const scene::DirectionalLight *>(key.light), data);
        break;
    case Layer::LIGHT_VIEW: {
        const BuiltinCascadedShadowMap *csm = getBuiltinShadowCSM(pipeline, *key.camera, directionalOf(key.light));
        setShadowUBOLightView(device, layout, sceneData, csm, *key.light, key.level, data);
        break;
    }
    case Layer::ENVIRONMENT:
        setLegacyTextureUBOView(device, layout, sceneData, data);
        break;
    }
    return _used++;
}

} // namespace ox::render
