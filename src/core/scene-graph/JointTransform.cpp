#include "core/scene-graph/JointTransform.h"

#include <unordered_map>
#include <vector>

#include "core/scene-graph/Node.h"

namespace ox {

namespace {
// Node id → joint transform; the table holds no reference.
std::unordered_map<std::string, IJointTransform *> &jointTable() {
    static std::unordered_map<std::string, IJointTransform *> table;
    return table;
}
std::vector<IJointTransform *> &scratch() {
    static std::vector<IJointTransform *> list;
    return list;
}
} // namespace

IJointTransform::~IJointTransform() {
    auto &table = jointTable();
    auto it = table.find(nodeId);
    if (it != table.end() && it->second == this) table.erase(it);
}

IJointTransform *getTransform(Node *node, Node *root) {
    if (!node || node == root) return nullptr;
    auto &table = jointTable();
    auto &created = scratch();
    created.clear();
    IJointTransform *anchor = nullptr;
    for (Node *n = node; n; n = n->getParent()) {
        auto it = table.find(n->getUuid());
        if (it != table.end()) {
            anchor = it->second;
            break;
        }
        auto *transform = new IJointTransform();
        transform->node = n;
        transform->nodeId = n->getUuid();
        table[transform->nodeId] = transform;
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
        const bool fresh = (t->stamp == stamp || t->stamp == stamp - 1) && t->node && t->node->getChangedFlags() == 0;
        t->stamp = stamp;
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

void deleteTransform(Node *node) {
    if (!node) return;
    auto &table = jointTable();
    auto it = table.find(node->getUuid());
    if (it == table.end()) return;
    for (IJointTransform *t = it->second; t; t = t->parent) table.erase(t->nodeId);
}

} // namespace ox
