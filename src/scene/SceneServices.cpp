#include "scene/SceneServices.h"

#include "scene/Ambient.h"
#include "scene/Camera.h"
#include "scene/Fog.h"
#include "scene/Model.h"
#include "scene/Octree.h"
#include "scene/ReflectionProbe.h"
#include "scene/RenderScene.h"
#include "scene/RenderWindow.h"

namespace ox::scene {

void installSceneServices() {
    auto &services = services::renderServices();
    setReflectionProbeLookup(sampleReflectionProbe);
    services.newCamera = [](gfx::Device *device) -> services::Camera * { return new Camera(device); };
    services.newSceneInfo = [](services::SceneInfoKind kind) -> services::SceneInfo * {
        switch (kind) {
            case services::SceneInfoKind::AMBIENT: return new AmbientInfo();
            case services::SceneInfoKind::FOG: return new FogInfo();
            case services::SceneInfoKind::OCTREE: return new OctreeInfo();
            default: return nullptr;
        }
    };
    services.newRenderScene = []() -> services::RenderScene * { return new RenderScene(); };
    services.newRenderWindow = []() -> services::RenderWindow * { return new RenderWindow(); };
}

} // namespace ox::scene
