#pragma once

// What the generated scene module converts beyond the shared rules: arguments that must name an
// object, script callbacks handed to the engine, node lists, layer masks and the hierarchy
// members whose script form guards more than the native one.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "bindings/auto-assets/jsb_assets_conversions.h"
#include "bindings/auto-scene/jsb_scene_types.h"
#include "bindings/auto/jsb_auto_runtime.h"
#include "bindings/auto/jsb_record_fields.h"
#include "script/jswrapper/v8/HandleObject.h"
#include "bindings/conversions/jsb_conversions_geometry.h"
#include "core/geometry/AABB.h"
#include "bindings/auto/jsb_orvix_conversions.h"
#include "gfx/base/GFXDevice.h"

namespace ox::sbind {

// An object argument that must be present (the shared object wrapper, named here for the
// declarations that spell it so).
using ox::bindgen::Present;

// A material property value: an array gives a list of values, each converted alone; anything
// else one value (booleans and strings fail).
struct PropertyValue {
    MaterialPropertyVariant value;
};
bool sevalue_to_native(const se::Value &from, PropertyValue *to, se::Object *ctx = nullptr);

// Scene settings read from any object through a new settings record's own setters, property by
// property; the record is the call's alone. A property left out keeps the record's default and is
// reported, as is one whose value does not convert; a value that is not an object fails.
template <typename Info>
struct Settings {
    IntrusivePtr<Info> info;
    static constexpr bool NAMES_OBJECTS = true; // members given it say what holds its objects
};
bool sevalue_to_native(const se::Value &from, Settings<scene::SkyboxInfo> *to, se::Object *ctx = nullptr);
bool sevalue_to_native(const se::Value &from, Settings<scene::FogInfo> *to, se::Object *ctx = nullptr);
bool sevalue_to_native(const se::Value &from, Settings<scene::ShadowsInfo> *to, se::Object *ctx = nullptr);

// A block reference's data: the bytes of an ArrayBuffer, a typed array's first element or a
// native data holder's bytes; any other value fails. The record keeps the object it was given,
// and reads it back while it points into it.
struct BlockData {
    se::Object *obj{nullptr};
    float *data{nullptr};
};
bool sevalue_to_native(const se::Value &from, BlockData *to, se::Object *ctx = nullptr);
void setBlockData(se::State &s, scene::IBlockRef *self, const BlockData &given);
struct BlockDataOf {
    se::State &s;
    const scene::IBlockRef *self;
};
bool retBlockData(se::Value &to, const BlockDataOf &block);

// A typed array of exactly one element type, or none for undefined and null; any other value,
// other typed arrays included, fails. The engine binds a view over the array's own memory.
template <se::Object::TypedArrayType KIND>
struct TypedArg {
    se::Object *obj{nullptr};
};
template <se::Object::TypedArrayType KIND>
bool sevalue_to_native(const se::Value &from, TypedArg<KIND> *to, se::Object * /*ctx*/ = nullptr) {
    if (from.isNullOrUndefined()) return true;
    if (!from.isObject() || !from.toObject()->isTypedArray() || from.toObject()->getTypedArrayType() != KIND) return false;
    to->obj = from.toObject();
    return true;
}
using Float32Arg = TypedArg<se::Object::TypedArrayType::FLOAT32>;
using Uint8Arg = TypedArg<se::Object::TypedArrayType::UINT8>;
template <typename T, se::Object::TypedArrayType KIND>
TypedArrayTemp<T> viewOf(const TypedArg<KIND> &array) {
    TypedArrayTemp<T> view;
    view.setScriptObject(array.obj);
    return view;
}

// Boxes script computed per baked frame: undefined and null give an absent box, anything else a
// present box starting as the unit box (an entry the box conversion refuses is logged and stays
// so). Undefined and null give an empty list; an object that is no array fails.
struct OptionalBox {
    std::optional<geometry::AABB> box;
};
bool sevalue_to_native(const se::Value &from, OptionalBox *to, se::Object *ctx = nullptr);
struct BoundsList {
    BakedSkinningModel::BoundsInfo boxes;
};
bool sevalue_to_native(const se::Value &from, BoundsList *to, se::Object *ctx = nullptr);

// Any value, read by the member itself.
struct AnyValue {
    se::Value value;
};
inline bool sevalue_to_native(const se::Value &from, AnyValue *to, se::Object * /*ctx*/ = nullptr) {
    to->value = from;
    return true;
}

// A pipeline argument: null for undefined, null and an object holding no native object, else only
// an object of the class registered for the pipeline runtime; anything else fails.
struct PipelineArg {
    render::PipelineRuntime *ptr{nullptr};
    static constexpr bool NAMES_OBJECTS = true; // members given it say what holds its objects
};
bool sevalue_to_native(const se::Value &from, PipelineArg *to, se::Object *ctx = nullptr);

// A script function the engine calls back, or none for undefined and null; any other value fails.
struct Callback {
    se::Value fn;
};
bool sevalue_to_native(const se::Value &from, Callback *to, se::Object *ctx = nullptr);

// Walks the subtree calling back with each node's script object, the walk's receiver as `this`.
void walk(se::State &s, Node *self, const Callback &pre, const Callback &post);

// The material instance calls fn back with (sub-model index, material) and the material's script
// object as `this`, found when it calls: a collected one is never used.
void setRebuildCallback(MaterialInstance *self, const Callback &fn);

// Only the parent pointer is written; a parent inside the node's own subtree is refused, so the
// hierarchy never becomes a cycle.
bool modifyParent(Node *self, Node *parent);
// Replaces the children list with the given nodes (every entry names a node); a list that would
// make a cycle (the node itself, or a node it lies below) is refused with addChild's line.
bool setChildren(Node *self, const std::vector<Node *> &children);
// Updates the window's enabled cameras into a list script never sees (entries it was given are
// not read, empty ones included).
void extractCameras(scene::RenderWindow *self, const std::vector<scene::Camera *> &given);
// The OR of the masks, and its complement.
uint32_t maskInclude(const std::vector<uint32_t> &masks);

// A define's key-bit function: called with the macro value and, as `this`, the script object it
// was given through, found when it is called (a collected one is never used); a throw or a
// non-number gives 0. Undefined and null clear it.
void setDefineMap(se::State &s, IDefineRecord *self, const Callback &fn);
// A native function has no script form: reading one always fails.
bool failDefineMapRead(se::Value &to, const IDefineRecord *self);
// The program's define records as new objects owning copies.
bool retDefineRecords(se::Value &to, const std::vector<IDefineRecord> &records);
// Undefined and null empty the list; an array resizes it (leading records keep their define
// descriptions) and fills each slot from a record object (copied whole) or from a literal's "map"
// and "offset" (a bad entry is logged and skipped); anything else fails.
bool setDefineRecords(se::State &s, IProgramInfo *self, const se::Value &from);
// What script may know of a program's template: its block sizes, first sampler binding and
// layouts, as a new plain object; null when the library has none.
bool retTemplateInfo(se::Value &to, const ITemplateInfo *info);

// A box by its corners from a box by its centre and half extents.
inline scene::BBox boxOf(const geometry::AABB &b) { return {b.center - b.halfExtents, b.center + b.halfExtents}; }

// A new array of the objects of a list, a null entry as null. Lists of counted objects make
// their new script objects without running "_ctor"; other lists run it.
template <typename List>
bool retList(se::Value &to, const List &list, bool runCtor = false) {
    se::HandleObject array(se::Object::createArrayObject(list.size()));
    if (!array.get()) return false;
    se::Value element;
    for (uint32_t i = 0; i < list.size(); ++i) {
        // An empty entry is never dereferenced, not even to take its address.
        if (!list[i] || !ox::bindgen::retPtr(element, &*list[i], runCtor)) element.setNull();
        array->setArrayElement(i, element);
    }
    to.setObject(array.get());
    return true;
}
template <typename List>
bool retListWithCtor(se::Value &to, const List &list) {
    return retList(to, list, true);
}

// An unsigned 64-bit number as a BigInt.
inline bool retBigInt(se::Value &to, uint64_t v) {
    to.setUnsignedBigInt(v);
    return true;
}

// An object of a class another module may not have registered: null until it has.
template <typename T>
bool retBound(se::Value &to, T *object) {
    if (!object || !JSBClassType::findClass<T>(object)) {
        to.setNull();
        return true;
    }
    return ox::bindgen::retPtr(to, object);
}

// A pass's instanced buffer names its pass by address: its script object holds the pass, as one
// script made with that pass does, so the buffer never reads a pass that script has let go of.
template <typename Pass, typename Buffer>
bool retInstancedBuffer(se::Value &to, Pass *pass, Buffer *buffer) {
    if (!retBound(to, buffer)) return false;
    if (to.isObject()) ox::bindgen::keepNamedOn(to.toObject(), "__held_pass", pass);
    return true;
}

// A frustum given by script, converted into a new default one.
struct FrustumValue {
    geometry::Frustum value;
};
bool sevalue_to_native(const se::Value &from, FrustumValue *to, se::Object *ctx = nullptr);

// The point a box's `contain` tests: a bound box stands for its `min` corner (the corner its
// record starts with), any other value converts as a Vec3.
struct BoxPoint {
    Vec3 value;
};
bool sevalue_to_native(const se::Value &from, BoxPoint *to, se::Object *ctx = nullptr);

// A probe resolution from script: its unsigned 32-bit conversion, refused outside 1 to the largest
// texture edge the device makes, since the probe's capture textures are made at that size.
bool probeResolutionFrom(const se::Value &from, uint32_t *to);

// A getter with nothing to give reads as undefined.
inline bool retNothing(se::Value &to, std::nullptr_t /*none*/) {
    to.setUndefined();
    return true;
}

// A rectangle as a new plain object with its four numbers.
bool retRect(se::Value &to, const Rect &r);

// A number truncated toward zero, kept to its low 32 bits (0 for what is not finite).
uint32_t lowBits(float v);

// A model's render scene from script: a scene marks the model's local data for an update.
void setModelScene(scene::Model *self, scene::RenderScene *value);

// Typed-array views: each element a typed array, an element that is not one logged and left empty.
struct ViewList {
    std::vector<TypedArray> items;
};
bool sevalue_to_native(const se::Value &from, ViewList *to, se::Object *ctx = nullptr);
bool retViews(se::Value &to, const std::vector<TypedArray> &views);

// Shader macros from a plain object.
struct Macros {
    MacroRecord record;
};
inline bool sevalue_to_native(const se::Value &from, Macros *to, se::Object * /*ctx*/ = nullptr) {
    return ox::abind::macroRecordFrom(from, &to->record);
}

// A sub-model's pass list: undefined and null give none; an array gives its passes, with empty
// entries for its undefined and null elements.
struct PassList {
    scene::SharedPassArray list;
    static constexpr bool NAMES_OBJECTS = true; // members given it say what holds its objects
};
bool sevalue_to_native(const se::Value &from, PassList *to, se::Object *ctx = nullptr);
bool retPasses(se::Value &to, const scene::SharedPassArray &passes);

// The objects of a list held by reference.
template <typename T>
std::vector<IntrusivePtr<T>> held(const std::vector<T *> &items) {
    return {items.begin(), items.end()};
}

// A member of a counted engine object as a view that keeps the object alive.
template <typename Owner, typename T>
struct MemberOf {
    Owner *owner;
    const T *member;
};
template <typename Owner, typename T>
bool retMember(se::Value &to, const MemberOf<Owner, T> &m) {
    auto *member = const_cast<T *>(m.member);
    if (se::Object *existing = se::conversions::findObjectForPtr(member, JSBClassType::findClass<T>(member))) {
        to.setObject(existing);
        return true;
    }
    return ox::bindgen::retView(to, member, ox::bindgen::keepAlive(m.owner));
}

// A member of an object the receiver holds by share (a plain engine object) as a view that
// keeps the receiver's share.
template <typename Owner, typename T>
struct ViewIn {
    se::State &s;
    Owner *owner;
    const T *member;
};
template <typename Owner, typename T>
bool retViewIn(se::Value & /*to*/, const ViewIn<Owner, T> &v) {
    return ox::bindgen::readView(v.s, v.owner, const_cast<T *>(v.member));
}

// A pass's program description (owned by the program library) as a view.
bool retProgramInfo(se::Value &to, IProgramInfo *info);
// A new plain object: per dynamic state its key and a view of its value, keeping the pass alive.
bool retDynamics(se::Value &to, scene::Pass *pass);
// A new plain object: per property its name and a view of its description, keeping the pass alive.
bool retProperties(se::Value &to, scene::Pass *pass);
// A uniform's value: numbers as numbers, math values as new objects owning a copy; what has no
// script class (no value, textures) reads as undefined.
bool retUniform(se::Value &to, const MaterialProperty &value);
// The script ArrayBuffer over a pass's uniform memory; a pass without one fails.
bool retRootBlock(se::Value &to, ArrayBuffer *block);

// Model.initSubModel: the sub-model list grows to the index; one past MAX_SUB_MODELS fails the
// call.
bool initSubModel(scene::Model *model, int32_t index, RenderingSubMesh *subMesh, Material *material);
// Runs the query into a list script never sees (the script array is left as it was).
void queryVisibility(const scene::Octree *self, const scene::Camera *camera, const geometry::Frustum &frustum,
                     bool isShadow, std::vector<scene::Model *> models);

// A program library of script's own, refused while another library exists (there is one per
// process, and the engine's must not be replaced under it).
bool newProgramLib(se::State &s);

// The ambient lighting colours: each kind is read into one process-wide colour, recomputed on
// every read, and handed out as a view of it, so every read of a kind gives the same object.
enum class LightingColor : uint8_t { SKY, GROUND };
bool retLightingColor(se::Value &to, LightingColor kind, const Color &value);
inline bool retSkyLighting(se::Value &to, const Color &value) { return retLightingColor(to, LightingColor::SKY, value); }
inline bool retGroundLighting(se::Value &to, const Color &value) {
    return retLightingColor(to, LightingColor::GROUND, value);
}

// A new Float32Array holding a copy of the numbers.
bool retFloats(se::Value &to, const float *values, size_t count);
// The shadow map's size; the map is made again at the next frame.
inline void setShadowMapSize(scene::Shadows *self, const Vec2 &size) {
    self->size = size;
    self->shadowMapDirty = true;
}

// A new Uint8Array holding a copy of the bytes.
bool retBytes(se::Value &to, const std::vector<uint8_t> &bytes);

// The scene-wide records of a scene-globals object, by their own types (null when another kind).
template <typename Info, typename Held>
Info *info(Held *held) {
    return dynamic_cast<Info *>(held);
}

} // namespace ox::sbind

namespace ox::bindgen {

// A macro value reads back as undefined, a number, a boolean or a string.
template <>
struct FieldConversion<MacroValue> {
    static bool write(const se::Value &from, MacroValue *to);
    static bool read(se::Value &to, const MacroValue &from);
};

} // namespace ox::bindgen

namespace ox::services {

// A script record of the class is copied whole; an object literal sets what it names. Anything
// else is refused.
bool sevalue_to_native(const se::Value &from, RenderSceneInfo *to, se::Object *ctx = nullptr);
bool sevalue_to_native(const se::Value &from, RenderWindowInfo *to, se::Object *ctx = nullptr);
bool recordAlive(const RenderSceneInfo &r);
bool recordAlive(const RenderWindowInfo &r);

} // namespace ox::services
