#include "core/scene-graph/JointTransform.h"

#include <unordered_map>
#include <vector>

#include "base/KeyHash.h"
#include "base/ProcessLifetime.h"
#include "core/scene-graph/Node.h"

namespace ox {

namespace {

struct JointKey {
    std::string rootId;
    std::string nodeId;
    bool operator==(const JointKey &other) const { return rootId == other.rootId && nodeId == other.nodeId; }
};
struct JointKeyHash {
    size_t operator()(const JointKey &key) const { return hashAll(key.rootId, key.nodeId); }
};

// (root id, node id) → joint transform; the table holds no reference.
std::unordered_map<JointKey, IJointTransform *, JointKeyHash> &jointTable() {
    static ProcessLifetime<std::unordered_map<JointKey, IJointTransform *, JointKeyHash>> table;
    return *table;
}
std::vector<IJointTransform *> &scratch() {
    static ProcessLifetime<std::vector<IJointTransform *>> list;
    return *list;
}

// The joint walk in progress, 0 outside one.
uint64_t activeWalk = 0;
uint64_t lastWalk = 0;

const std::string &idOf(const Node *node) {
    static const std::string none;
    return node ? node->getUuid() : none;
}

} // namespace

JointWalk::JointWalk() : _outer(activeWalk == 0) {
    if (_outer) activeWalk = ++lastWalk;
}

JointWalk::~JointWalk() {
    if (_outer) activeWalk = 0;
}

IJointTransform::~IJointTransform() {
    auto &table = jointTable();
    auto it = table.find(JointKey{rootId, nodeId});
    if (it != table.end() && it->second == this) table.erase(it);
}

IJointTransform *getTransform(Node *node, Node *root) {
    if (!node || node == root) return nullptr;
    auto &table = jointTable();
    auto &created = scratch();
    created.clear();
    IJointTransform *anchor = nullptr;
    JointKey key{idOf(root), {}};
    for (Node *n = node; n; n = n->getParent()) {
        key.nodeId = n->getUuid();
        auto it = table.find(key);
        // An entry of another node or root under the same ids (script can set ids) is not shared.
        if (it != table.end() && it->second->node == n && it->second->root == root) {
            anchor = it->second;
            break;
        }
        auto *transform = new IJointTransform();
        transform->node = n;
        transform->root = root;
        transform->rootId = key.rootId;
        transform->nodeId = key.nodeId;
        table[key] = transform;
        created.push_back(transform);
        if (n->getParent() == root) break;
    }
    if (created.empty()) return anchor;
    // Link top-most first; each child's parent pointer holds the reference that keeps the
    // ancestors alive. The transform of node itself is held by the caller's pointer.
    IJointTransform *above = anchor;
    for (auto it = created.rbegin(); it != created.rend(); ++it) {
        (*it)->parent = above;
        above = *it;
    }
    IJointTransform *result = created.front();
    created.clear();
    return result;
}

Mat4 getWorldMatrix(IJointTransform *transform, int32_t stamp) {
    if (!transform) return Mat4();
    auto &pending = scratch();
    pending.clear();
    const Mat4 *base = nullptr;
    for (IJointTransform *t = transform; t; t = t->parent) {
        const bool fresh = (activeWalk != 0 && t->walk == activeWalk) ||
                           ((t->stamp == stamp || t->stamp == stamp - 1) && t->node && t->node->getChangedFlags() == 0);
        t->stamp = stamp;
        t->walk = activeWalk;
        if (fresh) {
            base = &t->world;
            break;
        }
        pending.push_back(t);
    }
    if (pending.empty()) return transform->world;
    for (auto it = pending.rbegin(); it != pending.rend(); ++it) {
        IJointTransform *t = *it;
        Node *n = t->node;
        Mat4::fromRTS(n->getRotation(), n->getPosition(), n->getScale(), &t->local);
        if (base) {
            Mat4::multiply(*base, t->local, &t->world);
        } else {
            t->world = t->local;
        }
        base = &t->world;
    }
    pending.clear();
    return transform->world;
}

void deleteTransform(Node *node, Node *root) {
    if (!node) return;
    auto &table = jointTable();
    JointKey key{idOf(root), node->getUuid()};
    auto it = table.find(key);
    if (it == table.end()) return;
    for (IJointTransform *t = it->second; t; t = t->parent) {
        auto entry = table.find(JointKey{t->rootId, t->nodeId});
        if (entry != table.end() && entry->second == t) table.erase(entry);
    }
}

} // namespace ox
