#include "gi/light-probe/LightProbeInfo.h"

#include <algorithm>

#include "base/Log.h"
#include "core/scene-graph/Node.h"
#include "core/scene-graph/Scene.h"

namespace ox::gi {

// Lives beside the settings it copies.
void LightProbes::initialize(const LightProbeInfo *info) {
    OX_FAIL_IF(!info, , "LightProbes::initialize: no settings to copy");
    giScale = info->getGiScale();
    lightProbeSphereVolume = info->getLightProbeSphereVolume();
    giSamples = info->getGiSamples();
    bounces = info->getBounces();
    reduceRinging = info->getReduceRinging();
    showProbe = info->getShowProbe();
    showWireframe = info->getShowWireframe();
    showConvex = info->getShowConvex();
    data = info->getData();
}

void LightProbeInfo::activate(services::PipelineSceneData &data, Scene *scene) {
    LightProbes *resource = data.getLightProbes();
    OX_WARN_FAIL_IF(!resource, , "LightProbeInfo: the pipeline scene data has no light probes to bind");
    activate(scene, resource);
}

void LightProbeInfo::activate(Scene *scene, LightProbes *resource) {
    _scene = scene;
    _resource = resource;
    _heldScene = nullptr;
    _heldResource.reset();
    if (resource) resource->initialize(this);
}

void LightProbeInfo::activateHeld(Scene *scene, std::shared_ptr<LightProbes> resource) {
    IntrusivePtr<Node> keep(scene); // the scene may be held only by the previous binding
    activate(scene, resource.get());
    _heldScene = std::move(keep);
    _heldResource = std::move(resource);
}

void LightProbeInfo::setData(LightProbesData *data) {
    _data = data;
    if (_resource) _resource->data = data;
}

void LightProbeInfo::update(bool updateTet) {
    if (!_data) setData(new LightProbesData());
    std::vector<Vec3> points;
    for (const LightProbeNodeEntry &entry : _nodes) {
        // Only the node's translation applies to its probes.
        const Vec3 origin = entry.node->getWorldPosition();
        for (const Vec3 &probe : entry.probes) points.push_back(probe + origin);
    }
    if (points.size() >= 4) {
        _data->updateProbes(points);
        if (updateTet) {
            resetAllTetraIndices();
            _data->updateTetrahedrons();
        }
    } else {
        resetAllTetraIndices();
        _data->reset();
    }
}

bool LightProbeInfo::addNode(Node *node) {
    if (!node) return false;
    auto found = std::find_if(_nodes.begin(), _nodes.end(), [&](const auto &e) { return e.node.get() == node; });
    if (found != _nodes.end()) return false;
    _nodes.push_back({IntrusivePtr<Node>(node), {}});
    return true;
}

bool LightProbeInfo::removeNode(Node *node) {
    if (!node) return false;
    auto found = std::find_if(_nodes.begin(), _nodes.end(), [&](const auto &e) { return e.node.get() == node; });
    if (found == _nodes.end()) return false;
    _nodes.erase(found);
    return true;
}

void LightProbeInfo::syncData(Node *node, const std::vector<Vec3> &probes) {
    for (LightProbeNodeEntry &entry : _nodes) {
        if (entry.node.get() == node) {
            entry.probes = probes;
            return;
        }
    }
}

void LightProbeInfo::clearSHCoefficients() {
    if (!_data) return;
    for (Vertex &probe : _data->probes) probe.coefficients.clear();
    clearAllSHUBOs();
}

void LightProbeInfo::clearAllSHUBOs() {
    if (services::RenderScene *renderScene = _scene ? _scene->getRenderScene() : nullptr) renderScene->clearAllSHUBOs();
}

void LightProbeInfo::resetAllTetraIndices() {
    if (services::RenderScene *renderScene = _scene ? _scene->getRenderScene() : nullptr) {
        renderScene->resetAllTetraIndices();
    }
}

void LightProbeInfo::onProbeBakingChanged(Node *node) {
    if (!node) return;
    // Depth first, parent before children, without recursion; listeners may edit the tree, so
    // each level is taken as it stands when it is reached.
    std::vector<IntrusivePtr<Node>> stack{IntrusivePtr<Node>(node)};
    while (!stack.empty()) {
        IntrusivePtr<Node> current = std::move(stack.back());
        stack.pop_back();
        current->emit<NodeEvent::LightProbeBakingChanged>();
        const auto &children = current->getChildren();
        for (auto it = children.rbegin(); it != children.rend(); ++it) stack.push_back(*it);
    }
}

void LightProbeInfo::onProbeBakeFinished() { onProbeBakingChanged(_scene); }

void LightProbeInfo::onProbeBakeCleared() {
    clearSHCoefficients();
    onProbeBakingChanged(_scene);
}

} // namespace ox::gi
