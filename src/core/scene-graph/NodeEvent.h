#pragma once

#include <cstdint>

#include "base/TargetEvent.h"

namespace ox {

class Node;
class Scene;

// Dirty bits of a node's world transform.
enum class TransformBit : uint32_t {
    NONE = 0,
    POSITION = 1,
    ROTATION = 2,
    SCALE = 4,
    SKEW = 8,
    RS = ROTATION | SCALE,
    TRS = POSITION | ROTATION | SCALE,
    TRS_MASK = TRS | SKEW,
};
constexpr TransformBit operator|(TransformBit a, TransformBit b) {
    return static_cast<TransformBit>(static_cast<uint32_t>(a) | static_cast<uint32_t>(b));
}
constexpr TransformBit operator&(TransformBit a, TransformBit b) {
    return static_cast<TransformBit>(static_cast<uint32_t>(a) & static_cast<uint32_t>(b));
}
constexpr bool hasBits(TransformBit a, TransformBit b) { return (a & b) != TransformBit::NONE; }

enum class NodeSpace : uint32_t { LOCAL = 0, WORLD = 1 };

// The node's event kinds; the index is the kind's fixed slot in the node's listener lists.
namespace NodeEvent {
constexpr size_t KIND_COUNT = 39;
OX_DECLARE_TARGET_EVENT_AT(TransformChanged, Node, 13, TransformBit);
OX_DECLARE_TARGET_EVENT_AT(ChildAdded, Node, 18, Node *);
OX_DECLARE_TARGET_EVENT_AT(ChildRemoved, Node, 19, Node *);
OX_DECLARE_TARGET_EVENT_AT(ParentChanged, Node, 20, Node *);
OX_DECLARE_TARGET_EVENT_AT(MobilityChanged, Node, 21);
OX_DECLARE_TARGET_EVENT_AT(LayerChanged, Node, 22, uint32_t);
OX_DECLARE_TARGET_EVENT_AT(SiblingOrderChanged, Node, 23);
OX_DECLARE_TARGET_EVENT_AT(SiblingIndexChanged, Node, 24, int32_t);
OX_DECLARE_TARGET_EVENT_AT(Reattach, Node, 26);
OX_DECLARE_TARGET_EVENT_AT(RemovePersistRootNode, Node, 27);
OX_DECLARE_TARGET_EVENT_AT(ActiveNode, Node, 29, bool);
OX_DECLARE_TARGET_EVENT_AT(BatchCreated, Node, 30, bool);
OX_DECLARE_TARGET_EVENT_AT(SceneUpdated, Node, 31, Scene *);
OX_DECLARE_TARGET_EVENT_AT(LocalPositionUpdated, Node, 32, float, float, float);
OX_DECLARE_TARGET_EVENT_AT(LocalRotationUpdated, Node, 33, float, float, float, float);
OX_DECLARE_TARGET_EVENT_AT(LocalScaleUpdated, Node, 34, float, float, float);
OX_DECLARE_TARGET_EVENT_AT(LocalRTSUpdated, Node, 35, float, float, float, float, float, float, float, float, float, float);
OX_DECLARE_TARGET_EVENT_AT(LightProbeBakingChanged, Node, 37);
} // namespace NodeEvent

} // namespace ox
