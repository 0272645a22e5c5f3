#include "core/scene-graph/Scene.h"

#include "core/CoreEvents.h"
#include "core/Root.h"

namespace ox {

Scene::Scene() : Scene(std::string{}) {}

Scene::Scene(const std::string &name) : Node(name) {
    if (Root *root = Root::getInstance()) _renderScene = root->createScene({});
    _globals = new SceneGlobals();
}

Scene::~Scene() {
    _globals = nullptr;
    _renderScene = nullptr;
}

void Scene::_load() {
    event::broadcast<events::SceneLoad>();
    _inited = true;
    updateScene();
    walk(&Node::setScene);
}

void Scene::_activate(bool /*active*/) {
    if (_globals) _globals->activate(this);
    if (_renderScene) _renderScene->activate();
}

void Scene::onBatchCreated(bool dontChildPrefab) {
    if (Node *parent = getParent()) {
        const int32_t index = getIdxOfChild(parent->getChildren(), this);
        if (index >= 0) sharedBlock().siblingIndex = index;
    }
    // By index: a child's handler may change the list.
    for (size_t i = 0; i < getChildren().size(); ++i) {
        IntrusivePtr<Node> child = getChildren()[i];
        child->setSiblingIndex(static_cast<int32_t>(i));
        child->onBatchCreated(dontChildPrefab);
    }
}

bool Scene::destroy() {
    const bool result = OXObject::destroy();
    if (result) {
        setActive(false);
        const auto children = getChildren();
        for (const auto &child : children) child->setActive(false);
    }
    Root *root = Root::getInstance();
    if (_renderScene && root) root->destroyScene(_renderScene);
    sharedBlock().stateBits &= static_cast<uint8_t>(~(ACTIVE_BIT | ACTIVE_IN_HIERARCHY_BIT));
    return result;
}

void Scene::updateScene() { assignScene(this); }

} // namespace ox
