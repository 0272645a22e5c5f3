#pragma once

#include <string>

#include "base/Ptr.h"
#include "core/RenderServices.h"
#include "core/scene-graph/Node.h"
#include "core/scene-graph/SceneGlobals.h"

namespace ox {

// The node at the top of a scene tree: owns one render scene (made through the root, when one
// exists) and the scene-wide settings.
class Scene final : public Node {
public:
    Scene();
    explicit Scene(const std::string &name);
    ~Scene() override;

    bool destroy() override;
    void onBatchCreated(bool dontChildPrefab) override;
    void updateScene() override;

    services::RenderScene *getRenderScene() const { return _renderScene; }
    SceneGlobals *getSceneGlobals() const { return _globals; }
    void setSceneGlobals(SceneGlobals *globals) { _globals = globals; }
    bool isInited() const { return _inited; }

    void _load();
    void _activate(bool active);

    bool autoReleaseAssets{false};

private:
    IntrusivePtr<services::RenderScene> _renderScene;
    IntrusivePtr<SceneGlobals> _globals;
    bool _inited{false};
};

} // namespace ox
