#pragma once

// What the generated scene module converts beyond the shared rules: arguments that must name an
// object, script callbacks handed to the engine, node lists, layer masks and the hierarchy
// members whose script form guards more than the native one.

#include <cstdint>
#include <vector>

#include "bindings/auto-scene/jsb_scene_types.h"
#include "bindings/auto/jsb_auto_runtime.h"
#include "bindings/auto/jsb_record_fields.h"
#include "core/geometry/AABB.h"
#include "renderer/gfx-base/GFXDevice.h"

namespace ox::sbind {

// An object argument that must be present: undefined and null fail like a value of another class.
template <typename T>
struct Present {
    T *ptr{nullptr};
};
template <typename T>
bool sevalue_to_native(const se::Value &from, Present<T> *to, se::Object * /*ctx*/ = nullptr) {
    T *ptr = nullptr;
    if (from.isNullOrUndefined() || !ox::bindgen::arg(from, &ptr) || !ptr) return false;
    to->ptr = ptr;
    return true;
}

// A script function the engine calls back, or none for undefined and null; any other value fails.
struct Callback {
    se::Value fn;
};
bool sevalue_to_native(const se::Value &from, Callback *to, se::Object *ctx = nullptr);

// Walks the subtree calling back with each node's script object, the walk's receiver as `this`.
void walk(se::State &s, Node *self, const Callback &pre, const Callback &post);

// Only the parent pointer is written; a parent inside the node's own subtree is refused, so the
// hierarchy never becomes a cycle.
bool modifyParent(Node *self, Node *parent);
// Replaces the children list with the given nodes (every entry names a node).
void setChildren(Node *self, const std::vector<Node *> &children);
// The OR of the masks, and its complement.
uint32_t maskInclude(const std::vector<uint32_t> &masks);

// A box by its corners from a box by its centre and half extents.
inline scene::BBox boxOf(const geometry::AABB &b) { return {b.center - b.halfExtents, b.center + b.halfExtents}; }

// The scene-wide records of a scene-globals object, by their own types (null when another kind).
template <typename Info, typename Held>
Info *info(Held *held) {
    return dynamic_cast<Info *>(held);
}

} // namespace ox::sbind
