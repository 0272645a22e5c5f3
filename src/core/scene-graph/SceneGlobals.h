#pragma once

#include <array>

#include "base/Ptr.h"
#include "base/RefCounted.h"
#include "core/RenderServices.h"

namespace ox {

class Scene;

// The scene-wide settings script edits (ambient, shadows, skybox, fog, octree, light probes,
// skin, post settings, two lightmap flags), pushed into the active pipeline's scene data when
// the scene is activated. Each info is made by the render-scene library's factory; without it
// the slots start empty.
class SceneGlobals final : public RefCounted {
public:
    using Kind = services::SceneInfoKind;

    SceneGlobals();

    void activate(Scene *scene);

    services::SceneInfo *getInfo(Kind kind) const { return _infos[static_cast<size_t>(kind)]; }
    // Takes a reference to the new info (null accepted) and lets go of the old one.
    void setInfo(Kind kind, services::SceneInfo *info) { _infos[static_cast<size_t>(kind)] = info; }

#define OX_SCENE_INFO_ACCESSORS(Name, KIND)                                      \
    services::SceneInfo *get##Name##Info() const { return getInfo(Kind::KIND); } \
    void set##Name##Info(services::SceneInfo *info) { setInfo(Kind::KIND, info); }
    OX_SCENE_INFO_ACCESSORS(Ambient, AMBIENT)
    OX_SCENE_INFO_ACCESSORS(Shadows, SHADOWS)
    OX_SCENE_INFO_ACCESSORS(Skybox, SKYBOX)
    OX_SCENE_INFO_ACCESSORS(Fog, FOG)
    OX_SCENE_INFO_ACCESSORS(Octree, OCTREE)
    OX_SCENE_INFO_ACCESSORS(LightProbe, LIGHT_PROBES)
    OX_SCENE_INFO_ACCESSORS(Skin, SKIN)
    OX_SCENE_INFO_ACCESSORS(PostSettings, POST_SETTINGS)
#undef OX_SCENE_INFO_ACCESSORS

    bool bakedWithStationaryMainLight{false};
    bool bakedWithHighpLightmap{false};

private:
    std::array<IntrusivePtr<services::SceneInfo>, static_cast<size_t>(Kind::COUNT)> _infos;
};

} // namespace ox
