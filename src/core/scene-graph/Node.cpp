#include "core/scene-graph/Node.h"

#include <algorithm>
#include <utility>

#include "base/Log.h"
#include "base/StringUtil.h"
#include "core/NativeMemorySharedToScriptActor.h"
#include "base/Debug.h"
#include "core/scene-graph/Scene.h"

namespace ox {

uint32_t Node::globalFlagChangeVersion{0};
uint32_t Node::clearFrame{0};
uint32_t Node::clearRound{1000};
int32_t Node::skewCompCount{0};

namespace {
IDGenerator &nodeIdGenerator() {
    static IDGenerator generator("Node");
    return generator;
}

IntrusivePtr<Node> keepAlive(Node *node) { return node ? node->holdWhileBusy() : nullptr; }
} // namespace

Node::Node() : Node(std::string{}) {}

Node::Node(const std::string &name) : OXObject(name.empty() ? std::string("New Node") : name) {
    _id = nodeIdGenerator().getNewId();
}

Node::~Node() {
    for (auto &child : _children) {
        if (child) child->_parent = nullptr;
    }
    _actor.reset();
    releaseChildren(std::move(_children));
    setUserData(nullptr);
    clearTargetEvents();
}

void Node::setUserData(UserData *data) {
    if (_userData.get() == data) return;
    IntrusivePtr<UserData> old = std::move(_userData);
    _userData = data;
    if (old) old->onDetached(this);
}

void Node::releaseChildren(std::vector<IntrusivePtr<Node>> &&children) {
    // Children freed by a dying node would free theirs from inside its destructor, one call
    // level per tree level; the outermost destructor frees them from one list instead.
    static std::vector<IntrusivePtr<Node>> *pending = nullptr;
    if (pending) {
        for (auto &child : children) pending->push_back(std::move(child));
        return;
    }
    std::vector<IntrusivePtr<Node>> list = std::move(children);
    pending = &list;
    while (!list.empty()) {
        IntrusivePtr<Node> last = std::move(list.back());
        list.pop_back();
        last.reset();
    }
    pending = nullptr;
}

void Node::destruct() {
    OXObject::destruct();
    for (auto &child : _children) {
        if (child) child->_parent = nullptr;
    }
    releaseChildren(std::move(_children));
    _children.clear();
    _scene = nullptr;
    setUserData(nullptr);
}

bool Node::destroy() {
    const bool result = OXObject::destroy();
    if (result) setActive(false);
    return result;
}

void Node::onPreDestroy() { onPreDestroyBase(); }

void Node::onBatchCreated(bool dontChildPrefab) { emit<NodeEvent::BatchCreated>(dontChildPrefab); }

void Node::updateScene() {
    if (!_parent) return;
    _scene = _parent->_scene;
    emit<NodeEvent::SceneUpdated>(_scene);
}

Node *Node::instantiate(Node *cloned, bool isSyncedNode) {
    if (cloned) {
        cloned->_parent = nullptr;
        cloned->onBatchCreated(isSyncedNode);
    }
    return cloned;
}

void Node::setParent(Node *parent, bool isKeepWorld) {
    if (isKeepWorld) updateWorldTransform();
    if (parent == _parent) return;
    // Only a node with children has descendants: appending at the leaf of a long chain stays
    // cheap.
    OX_FAIL_IF(parent && (parent == this || (!_children.empty() && parent->isChildOf(this))), ,
               "Node: %s cannot become a child of itself or of its own descendant", _name.c_str());
    // Listeners may free any of the three or move this node again before the lists are updated.
    auto self = keepAlive(this);
    auto keepNew = keepAlive(parent);
    Node *oldParent = _parent;
    auto keepOld = keepAlive(oldParent);
    _parent = parent;
    _shared.siblingIndex = 0;
    onSetParent(oldParent, isKeepWorld);
    emit<NodeEvent::ParentChanged>(oldParent);

    // A listener that moved the node meanwhile stopped at the old parent's list, which did not yet
    // hold the node: the lists follow the parent pointer as it stands now.
    if (oldParent && !(oldParent->_objFlags & DESTROYING) && oldParent != _parent) {
        auto &siblings = oldParent->_children;
        auto it = std::find_if(siblings.begin(), siblings.end(),
                               [this](const IntrusivePtr<Node> &sibling) { return sibling.get() == this; });
        if (it == siblings.end() && _parent == parent) return; // the old parent never listed it
        if (it != siblings.end()) {
            siblings.erase(it);
            oldParent->renumberChildren();
            oldParent->emit<NodeEvent::SiblingOrderChanged>();
            oldParent->emit<NodeEvent::ChildRemoved>(this);
        }
    }
    Node *current = _parent;
    auto keepCurrent = keepAlive(current);
    const int32_t listedAt = current ? getIdxOfChild(current->_children, this) : -1;
    if (listedAt >= 0) {
        _shared.siblingIndex = listedAt; // moved back to where it was
    } else if (current) {
        current->_children.emplace_back(this);
        _shared.siblingIndex = static_cast<int32_t>(current->_children.size()) - 1;
        current->emit<NodeEvent::ChildAdded>(this);
    }
    onHierarchyChanged(oldParent);
}

void Node::onSetParent(Node *oldParent, bool isKeepWorld) {
    if (_parent && _parent->_scene && (!oldParent || oldParent->_scene != _parent->_scene)) {
        walk(&Node::setScene);
    }
    if (isKeepWorld) keepWorldOnReparent(oldParent);
    invalidateChildren(TransformBit::TRS);
}

void Node::addChild(Node *child) {
    if (child) child->setParent(this);
}

void Node::insertChild(Node *child, int32_t siblingIndex) {
    if (!child) return;
    child->setParent(this);
    child->setSiblingIndex(siblingIndex);
}

void Node::removeChild(Node *child) {
    if (child && getIdxOfChild(_children, child) >= 0) child->setParent(nullptr);
}

void Node::removeFromParent() {
    if (_parent && getIdxOfChild(_parent->_children, this) >= 0) setParent(nullptr);
}

void Node::removeAllChildren() {
    auto self = keepAlive(this);
    for (size_t i = _children.size(); i-- > 0;) {
        // A listener may have shortened the list meanwhile.
        if (i < _children.size() && _children[i]) _children[i]->setParent(nullptr);
    }
    _children.clear();
}

void Node::destroyAllChildren() {
    // A copy: destroying may run listeners that reorder the list.
    const auto children = _children;
    for (const auto &child : children) child->destroy();
}

void Node::renumberChildren() {
    for (size_t i = 0; i < _children.size(); ++i) _children[i]->_shared.siblingIndex = static_cast<int32_t>(i);
}

void Node::_updateSiblingIndex() {
    renumberChildren();
    emit<NodeEvent::SiblingOrderChanged>();
}

bool Node::isChildOf(const Node *node) const {
    for (const Node *n = this; n; n = n->_parent) {
        if (n == node) return true;
    }
    return false;
}

int32_t Node::getIdxOfChild(const std::vector<IntrusivePtr<Node>> &list, const Node *node) {
    auto it = std::find(list.begin(), list.end(), node);
    return it == list.end() ? -1 : static_cast<int32_t>(it - list.begin());
}

void Node::setSiblingIndex(int32_t index) {
    if (!_parent) return;
    if (_parent->_objFlags & DEACTIVATING) {
        debug::errorID(3821);
        return;
    }
    auto &siblings = _parent->_children;
    int64_t target = index;
    if (target < 0) target += static_cast<int64_t>(siblings.size());
    target = std::max<int64_t>(target, 0);
    auto self = keepAlive(this);
    const int32_t current = getIdxOfChild(siblings, this);
    if (current == target) return;
    if (current >= 0) siblings.erase(siblings.begin() + current);
    if (target < static_cast<int64_t>(siblings.size())) {
        siblings.insert(siblings.begin() + target, IntrusivePtr<Node>(this));
    } else {
        siblings.emplace_back(this);
    }
    Node *parent = _parent;
    parent->renumberChildren();
    parent->emit<NodeEvent::SiblingOrderChanged>();
    emit<NodeEvent::SiblingIndexChanged>(static_cast<int32_t>(target));
}

Node *Node::findChild(const std::string &key, const char *emptyMessage, std::string Node::*field) const {
    if (key.empty()) {
        OX_LOGI("%s", emptyMessage);
        return nullptr;
    }
    for (const auto &child : _children) {
        if (child.get()->*field == key) return child;
    }
    return nullptr;
}

Node *Node::getChildByName(const std::string &name) const { return findChild(name, "Invalid name", &Node::_name); }

Node *Node::getChildByUuid(const std::string &uuid) const { return findChild(uuid, "Invalid uuid", &Node::_id); }

Node *Node::getChildByPath(const std::string &path) const {
    const Node *node = this;
    size_t start = 0;
    while (node && start <= path.size()) {
        size_t end = path.find('/', start);
        if (end == std::string::npos) end = path.size();
        if (end > start) {
            const std::string segment = path.substr(start, end - start);
            const Node *next = nullptr;
            for (const auto &child : node->_children) {
                if (child->_name == segment) {
                    next = child;
                    break;
                }
            }
            node = next;
        }
        start = end + 1;
    }
    return const_cast<Node *>(node);
}

std::string Node::getPathInHierarchy() const {
    std::string path = _name;
    for (const Node *n = _parent; n && n->_parent; n = n->_parent) path = n->_name + "/" + path;
    return path;
}

void Node::walk(const WalkFn &prefix, const WalkFn &postfix) {
    // An explicit stack: a deep chain must not exhaust the call stack. The functions may run script
    // that changes the tree (removes the node visited, adds or removes its siblings, ends the
    // scene): each level walks the children its node had once the prefix ran, each held, and skips
    // one that left the node meanwhile (see walkStable). A child listed without naming the node as
    // its parent (a list script set whole) cannot be told to have left: it is visited.
    struct Child {
        IntrusivePtr<Node> node;
        bool parented;
    };
    struct Level {
        IntrusivePtr<Node> hold;
        Node *node;
        std::vector<Child> children;
        size_t next;
    };
    std::vector<Level> stack;
    const auto enter = [&stack](Node *node, IntrusivePtr<Node> hold) {
        std::vector<Child> children;
        children.reserve(node->_children.size());
        for (const IntrusivePtr<Node> &child : node->_children) {
            children.push_back({child, child && child->_parent == node});
        }
        stack.push_back({std::move(hold), node, std::move(children), 0});
    };
    IntrusivePtr<Node> self = keepAlive(this);
    if (prefix) prefix(this);
    enter(this, std::move(self));
    while (!stack.empty()) {
        Level &top = stack.back();
        if (top.next < top.children.size()) {
            Child &entry = top.children[top.next++];
            IntrusivePtr<Node> child = std::move(entry.node);
            if (!child || (entry.parented && child->_parent != top.node)) continue;
            if (prefix) prefix(child);
            Node *raw = child.get();
            enter(raw, std::move(child));
        } else {
            Level done = std::move(top);
            stack.pop_back();
            if (postfix) postfix(done.node);
        }
    }
}

void Node::setScene(Node *node) {
    if (node) node->updateScene();
}

void Node::setActive(bool active) {
    if (active == isActive()) return;
    setStateBit(ACTIVE_BIT, active);
    if (_parent && _parent->isActiveInHierarchy()) emit<NodeEvent::ActiveNode>(active);
}

void Node::onHierarchyChanged(Node *oldParent) {
    emit<NodeEvent::Reattach>();
    onHierarchyChangedBase(oldParent);
}

void Node::onHierarchyChangedBase(Node * /*oldParent*/) {
    Node *parent = _parent;
    if ((_objFlags & PERSIST_ROOT) && !dynamic_cast<Scene *>(parent)) emit<NodeEvent::RemovePersistRootNode>();
    const bool should = isActive() && parent && parent->isActiveInHierarchy();
    if (should != isActiveInHierarchy()) emit<NodeEvent::ActiveNode>(should);
}

bool Node::onPreDestroyBase() {
    auto self = keepAlive(this);
    _objFlags |= DESTROYING;
    const bool destroyedByParent = _parent && (_parent->_objFlags & DESTROYING);
    if (_objFlags & PERSIST_ROOT) emit<NodeEvent::RemovePersistRootNode>();
    if (!destroyedByParent && _parent) {
        Node *parent = _parent;
        auto keepParent = keepAlive(parent);
        emit<NodeEvent::ParentChanged>(this);
        const int32_t index = getIdxOfChild(parent->_children, this);
        if (index >= 0) parent->_children.erase(parent->_children.begin() + index);
        _shared.siblingIndex = 0;
        parent->renumberChildren();
        parent->emit<NodeEvent::SiblingOrderChanged>();
        parent->emit<NodeEvent::ChildRemoved>(this);
    }
    clearTargetEvents();
    return destroyedByParent;
}

void Node::setLayer(uint32_t layer) {
    if (_shared.layer == layer) return;
    _shared.layer = layer;
    emit<NodeEvent::LayerChanged>(layer);
}

void Node::setStateBit(uint8_t bit, bool on) {
    _shared.stateBits = static_cast<uint8_t>(on ? (_shared.stateBits | bit) : (_shared.stateBits & ~bit));
}

void Node::setStatic(bool value) { setStateBit(STATIC_BIT, value); }

void Node::_setColorDirty(bool value) { setStateBit(COLOR_DIRTY_BIT, value); }

void Node::setMobility(uint8_t mobility) {
    if (_mobility == mobility) return;
    _mobility = mobility;
    emit<NodeEvent::MobilityChanged>();
}

void Node::setChangedFlags(uint32_t flags) {
    _flagChangedVersion = globalFlagChangeVersion;
    _hasChangedFlags = flags;
}

void Node::clearNodeArray() {
    if (clearFrame < clearRound) {
        ++clearFrame;
    } else {
        clearFrame = 0;
    }
}

se::Object *Node::getSharedBufferForJS() {
    if (!_actor) {
        auto actor = std::make_unique<bindings::NativeMemorySharedToScriptActor>();
        if (!actor->initialize(&_shared, sizeof(_shared))) return nullptr;
        _actor = std::move(actor);
    }
    return _actor->getSharedArrayBufferObject();
}

} // namespace ox
