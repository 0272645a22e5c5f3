#include "core/scene-graph/SceneGlobals.h"

#include "base/Log.h"
#include "core/Root.h"

namespace ox {

SceneGlobals::SceneGlobals() {
    const auto &factory = services::renderServices().newSceneInfo;
    if (!factory) return;
    for (size_t i = 0; i < _infos.size(); ++i) _infos[i] = factory(static_cast<Kind>(i));
}

void SceneGlobals::activate(Scene *scene) {
    Root *root = Root::getInstance();
    render::PipelineRuntime *runtime = root ? root->getPipeline() : nullptr;
    services::PipelineSceneData *data = runtime ? runtime->getPipelineSceneData() : nullptr;
    OX_WARN_FAIL_IF(!data, , "SceneGlobals: no active pipeline scene data; the scene settings wait for one");
    // The order the pipeline expects; the last three only when the scene data has their object.
    static constexpr Kind ORDER[] = {Kind::AMBIENT, Kind::SKYBOX, Kind::SHADOWS, Kind::FOG, Kind::OCTREE,
                                     Kind::LIGHT_PROBES, Kind::SKIN, Kind::POST_SETTINGS};
    for (Kind kind : ORDER) {
        services::SceneInfo *info = getInfo(kind);
        if (!info) continue;
        if (kind == Kind::LIGHT_PROBES && !data->hasLightProbes()) continue;
        if (kind == Kind::SKIN && !data->hasSkin()) continue;
        if (kind == Kind::POST_SETTINGS && !data->hasPostSettings()) continue;
        info->activate(*data, scene);
    }
    root->onGlobalPipelineStateChanged();
}

} // namespace ox
