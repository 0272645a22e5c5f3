#include "scene/SceneServices.h"

#include "core/assets/TextureCube.h"
#include "gi/light-probe/LightProbeInfo.h"
#include "scene/Ambient.h"
#include "scene/Camera.h"
#include "scene/Fog.h"
#include "scene/Material.h"
#include "scene/Model.h"
#include "scene/Octree.h"
#include "scene/PostSettings.h"
#include "scene/ReflectionProbe.h"
#include "scene/RenderScene.h"
#include "scene/RenderWindow.h"
#include "scene/Shadows.h"
#include "scene/Skin.h"
#include "scene/Skybox.h"

namespace ox::scene {

void installSceneServices() {
    auto &services = services::renderServices();
    setReflectionProbeLookup(sampleReflectionProbe);
    services.newCamera = [](gfx::Device *device) -> services::Camera * { return new Camera(device); };
    services.newSceneInfo = [](services::SceneInfoKind kind) -> services::SceneInfo * {
        switch (kind) {
            case services::SceneInfoKind::AMBIENT: return new AmbientInfo();
            case services::SceneInfoKind::SHADOWS: return new ShadowsInfo();
            case services::SceneInfoKind::SKYBOX: return new SkyboxInfo();
            case services::SceneInfoKind::FOG: return new FogInfo();
            case services::SceneInfoKind::OCTREE: return new OctreeInfo();
            case services::SceneInfoKind::LIGHT_PROBES: return new gi::LightProbeInfo();
            case services::SceneInfoKind::SKIN: return new SkinInfo();
            case services::SceneInfoKind::POST_SETTINGS: return new PostSettingsInfo();
            default: return nullptr;
        }
    };
    services.newRenderScene = []() -> services::RenderScene * { return new RenderScene(); };
    services.newRenderWindow = []() -> services::RenderWindow * { return new RenderWindow(); };
}

} // namespace ox::scene
