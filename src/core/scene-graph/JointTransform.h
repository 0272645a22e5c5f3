#pragma once

#include <cstdint>
#include <string>

#include "base/Ptr.h"
#include "base/RefCounted.h"
#include "math/Mat4.h"

namespace ox {

class Node;

// The cached transform of one joint node relative to its skeleton's root, linked to the cached
// transform of the node's parent so chains share their common ancestors. Main thread only.
class IJointTransform final : public RefCounted {
public:
    ~IJointTransform() override;

    Node *node{nullptr}; // not owned
    Mat4 local;
    Mat4 world;          // relative to the top of the chain
    int32_t stamp{-1};   // frame stamp of the last validation
    IntrusivePtr<IJointTransform> parent;
    std::string nodeId;  // the table key, kept so a dying entry never reads a dead node
};

// The joint transform of node below root, creating and linking what is missing; null when node
// is root (or null).
IJointTransform *getTransform(Node *node, Node *root);
// The transform's world matrix for the frame stamp, recomputing only the invalid part of the
// chain; the identity for null.
Mat4 getWorldMatrix(IJointTransform *transform, int32_t stamp);
// Forgets the table entries of the node's chain; the transforms live on while referenced.
void deleteTransform(Node *node);

} // namespace ox
