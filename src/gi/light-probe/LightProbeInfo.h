#pragma once

#include <memory>
#include <vector>

#include "core/RenderServices.h"
#include "core/scene-graph/Node.h"
#include "gi/light-probe/LightProbe.h"

namespace ox {
class Scene;
} // namespace ox

namespace ox::gi {

struct LightProbeNodeEntry {
    // Held so that a node destroyed while listed cannot leave a dangling entry.
    IntrusivePtr<Node> node;
    std::vector<Vec3> probes; // relative to the node's world position
};

// The eight bake and display settings: type, name, initial value.
#define OX_LIGHT_PROBE_SETTINGS(X)                                 \
    X(float, GiScale, giScale, 1.0F)                               \
    X(float, LightProbeSphereVolume, lightProbeSphereVolume, 1.0F) \
    X(uint32_t, GiSamples, giSamples, 1024)                        \
    X(uint32_t, Bounces, bounces, 2)                               \
    X(float, ReduceRinging, reduceRinging, 0.0F)                   \
    X(bool, ShowProbe, showProbe, true)                            \
    X(bool, ShowWireframe, showWireframe, true)                    \
    X(bool, ShowConvex, showConvex, false)

// A scene's light-probe settings: the nodes carrying probes and the shared probe data. Once
// activated, each changed setting is forwarded to the runtime object.
class LightProbeInfo final : public services::SceneInfo {
public:
    services::SceneInfoKind getKind() const override { return services::SceneInfoKind::LIGHT_PROBES; }
    void activate(services::PipelineSceneData &data, Scene *scene) override;
    void activate(Scene *scene, LightProbes *resource);
    // As activate, keeping the scene and the resource alive while they are bound: script hands
    // them in and may drop its own references at any time.
    void activateHeld(Scene *scene, std::shared_ptr<LightProbes> resource);

    void update(bool updateTet = true);
    bool addNode(Node *node);
    bool removeNode(Node *node);
    void syncData(Node *node, const std::vector<Vec3> &probes);
    bool isUniqueNode() const { return _nodes.size() == 1; }
    void clearSHCoefficients();
    // Reach every model of the scene's render scene, when there is one.
    void clearAllSHUBOs();
    void resetAllTetraIndices();
    void onProbeBakingChanged(Node *node);
    void onProbeBakeFinished();
    void onProbeBakeCleared();

#define OX_LIGHT_PROBE_ACCESSORS(Type, Name, field, initial) \
    Type get##Name() const { return _##field; }              \
    void set##Name(Type value) {                             \
        if (value == _##field) return;                       \
        _##field = value;                                    \
        if (_resource) _resource->field = value;             \
    }                                                        \
    void setRaw##Name(Type value) { _##field = value; }
    OX_LIGHT_PROBE_SETTINGS(OX_LIGHT_PROBE_ACCESSORS)
#undef OX_LIGHT_PROBE_ACCESSORS

    LightProbesData *getData() const { return _data; }
    // Always forwarded: the data is shared, not compared.
    void setData(LightProbesData *data);
    void setRawData(LightProbesData *data) { _data = data; }
    const std::vector<LightProbeNodeEntry> &getNodes() const { return _nodes; }
    Scene *getScene() const { return _scene; }
    LightProbes *getResource() const { return _resource; }

private:
#define OX_LIGHT_PROBE_FIELD(Type, Name, field, initial) Type _##field{initial};
    OX_LIGHT_PROBE_SETTINGS(OX_LIGHT_PROBE_FIELD)
#undef OX_LIGHT_PROBE_FIELD
    IntrusivePtr<LightProbesData> _data;
    Scene *_scene{nullptr};
    std::vector<LightProbeNodeEntry> _nodes;
    LightProbes *_resource{nullptr};
    IntrusivePtr<Node> _heldScene;
    std::shared_ptr<LightProbes> _heldResource;
};

} // namespace ox::gi
