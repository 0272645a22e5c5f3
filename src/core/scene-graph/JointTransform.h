#pragma once

#include <cstdint>
#include <string>

#include "base/Ptr.h"
#include "base/RefCounted.h"
#include "math/Mat4.h"

namespace ox {

class Node;

// The cached transform of one joint node relative to its skeleton's root, linked to the cached
// transform of the node's parent so chains below one root share their common ancestors. Chains
// never cross roots: a node below two skinning roots has one transform per root, since its
// matrix relative to each differs. Main thread only.
class IJointTransform final : public RefCounted {
public:
    ~IJointTransform() override;

    // What a walk reads first lies together at the front.
    Node *node{nullptr}; // not owned
    IntrusivePtr<IJointTransform> parent;
    uint64_t walk{0};    // the joint walk that last validated it (0: none)
    int32_t stamp{-1};   // frame stamp of the last validation
    Mat4 world;          // relative to the top of the chain
    Mat4 local;
    Node *root{nullptr}; // not owned; only compared, never read
    // The table key, kept so a dying entry never reads a dead node.
    std::string rootId;
    std::string nodeId;
};

// The joint transform of node below root, creating and linking what is missing; null when node
// is root (or null).
IJointTransform *getTransform(Node *node, Node *root);
// The transform's world matrix for the frame stamp, recomputing only the invalid part of the
// chain; the identity for null.
Mat4 getWorldMatrix(IJointTransform *transform, int32_t stamp);
// Forgets the table entries of the node's chain below root; the transforms live on while
// referenced.
void deleteTransform(Node *node, Node *root);

// While one lives, no node moves: a link validated during it is valid for the rest of it, so
// the joints below a moved joint reuse its matrix instead of each recomputing the chain above
// them. Nested walks share the outer one.
class JointWalk {
public:
    JointWalk();
    ~JointWalk();
    JointWalk(const JointWalk &) = delete;
    JointWalk &operator=(const JointWalk &) = delete;

private:
    bool _outer{false};
};

} // namespace ox
