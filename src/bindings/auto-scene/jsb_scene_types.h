#pragma once

// The engine types the generated scene module names in its declarations.

#include "3d/BakedSkinningModel.h"
#include "3d/MorphModel.h"
#include "3d/SkinningModel.h"
#include "bindings/auto-assets/jsb_assets_types.h"
#include "core/Root.h"
#include "core/scene-graph/Node.h"
#include "core/scene-graph/Scene.h"
#include "core/scene-graph/SceneGlobals.h"
#include "gi/light-probe/LightProbeInfo.h"
#include "shading/programs/ProgramLib.h"
#include "shading/programs/ProgramRecords.h"
#include "shading/programs/ProgramUtils.h"
#include "scene/Ambient.h"
#include "scene/Camera.h"
#include "scene/Fog.h"
#include "scene/LODGroup.h"
#include "scene/Light.h"
#include "scene/MacroPatch.h"
#include "scene/MaterialInstance.h"
#include "scene/Model.h"
#include "scene/Octree.h"
#include "scene/Pass.h"
#include "scene/PassInstance.h"
#include "scene/PostSettings.h"
#include "scene/PunctualLights.h"
#include "scene/ReflectionProbe.h"
#include "scene/RenderScene.h"
#include "scene/RenderWindow.h"
#include "scene/Shadows.h"
#include "scene/Skin.h"
#include "scene/Skybox.h"
#include "scene/SubModel.h"

namespace ox {

// The class on which script builds layer masks; it holds nothing.
struct Layers {};

using IMacroInfo = render::IMacroInfo;

namespace scene {
using IRenderSceneInfo = services::RenderSceneInfo;
} // namespace scene

} // namespace ox

namespace ox::scene {

// A hit of a ray against the scene, as script builds it.
struct IRaycastResult {
    Node *node{nullptr};
    float distance{0.F};
};

// An axis-aligned box by its corners; the tests are inclusive, so touching boxes intersect.
struct BBox {
    Vec3 min;
    Vec3 max;

    Vec3 getCenter() const { return (min + max) * 0.5F; }
    bool contain(const Vec3 &p) const {
        return !(p.x > max.x || p.y > max.y || p.z > max.z || p.x < min.x || p.y < min.y || p.z < min.z);
    }
    // A box counts as inside when its minimum corner is.
    bool contain(const BBox &box) const { return contain(box.min); }
    bool intersect(const BBox &o) const {
        return min.x <= o.max.x && o.min.x <= max.x && min.y <= o.max.y && o.min.y <= max.y && min.z <= o.max.z &&
               o.min.z <= max.z;
    }
};

} // namespace ox::scene
