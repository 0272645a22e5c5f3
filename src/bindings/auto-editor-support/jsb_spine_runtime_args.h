#pragma once

// Script values the Spine runtime classes take: checked enumerations, indices and frame counts,
// lists read from arrays, references that may not be null, and the holders of objects script
// makes and then hands to a runtime owner (so each is freed exactly once).

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <initializer_list>
#include <typeinfo>
#include <vector>

#include "bindings/auto-editor-support/jsb_editor_support_conversions.h"
#include "bindings/auto-editor-support/jsb_spine_conversions.h"
#include "spine/Animation.h"
#include "spine/AnimationState.h"
#include "spine/Atlas.h"
#include "spine/Attachment.h"
#include "spine/Event.h"
#include "spine/Skin.h"

namespace spine {
class DrawOrderTimeline;
class EventTimeline;
class IkConstraint;
class IkConstraintData;
class PathConstraint;
class PathConstraintData;
class TransformConstraint;
class Slot;
class SlotData;
class RegionAttachment;
class Interpolation;
class MeshAttachment;
class VertexAttachment;
class Polygon;
class BoneData;
class SkeletonBinary;
} // namespace spine

namespace ox {
class SkeletonDataInfo;
class SkeletonDataMgr;
class SkeletonAnimation;
} // namespace ox

namespace ox::spine_bind {

// Longest list script may hand in (timelines, events, vertices, indices).
inline constexpr uint32_t MAX_LIST = 1U << 20;
// Most keys a timeline script makes may hold.
inline constexpr int32_t MAX_FRAMES = 1 << 20;

// An enumeration given as a number, converted as signed 32-bit numbers are; a value outside 0 to
// N - 1 is refused: the runtime's enumerations have no fixed underlying type, so a value past their
// enumerators' bit range cannot be stored in one. enumIndex is that check for any bound (indices
// use it too).
template <typename E, int32_t N>
struct Enum {
    E value{};
};
bool enumIndex(const se::Value &from, int32_t bound, int32_t *to);
template <typename E, int32_t N>
bool sevalue_to_native(const se::Value &from, Enum<E, N> *to, se::Object * /*ctx*/ = nullptr) { // NOLINT
    int32_t n = 0;
    if (!enumIndex(from, N, &n)) return false;
    to->value = static_cast<E>(n);
    return true;
}
using Blend = Enum<spine::MixBlend, 4>;
using Direction = Enum<spine::MixDirection, 2>;
using EventKind = Enum<spine::EventType, 6>;

// A frame count for a new timeline and a frame index into one.
struct FrameCount {
    int32_t value{0};
};
struct FrameIndex {
    int32_t value{0};
};
bool sevalue_to_native(const se::Value &from, FrameCount *to, se::Object *ctx = nullptr); // NOLINT
bool sevalue_to_native(const se::Value &from, FrameIndex *to, se::Object *ctx = nullptr); // NOLINT
template <typename T>
bool inFrames(const T &timeline, const FrameIndex &index) {
    return static_cast<size_t>(index.value) < static_cast<size_t>(timeline.getFrameCount());
}

// An unsigned 64-bit number: the value's unsigned 64-bit conversion (a BigInt keeps its bits).
struct U64 {
    uint64_t value{0};
};
bool sevalue_to_native(const se::Value &from, U64 *to, se::Object *ctx = nullptr); // NOLINT
bool retU64(se::Value &to, uint64_t v);

// A bound object that must be there (the runtime takes a reference).
template <typename T>
struct Ref {
    T *ptr{nullptr};
    static constexpr bool NAMES_OBJECTS = true; // members given it say what holds its objects
};
template <typename T>
bool sevalue_to_native(const se::Value &from, Ref<T> *to, se::Object * /*ctx*/ = nullptr) { // NOLINT
    return ox::bindgen::arg(from, &to->ptr) && to->ptr != nullptr;
}

// A bound object native code keeps as an untyped pointer (a region attachment's renderer object,
// a texture a loader lets go of). Only an object of T's class converts; anything else, numbers
// included, is refused with the void-pointer warning: script never hands native code an address.
template <typename T>
struct Opaque {
    T *ptr{nullptr};
};
template <typename T>
bool sevalue_to_native(const se::Value &from, Opaque<T> *to, se::Object * /*ctx*/ = nullptr) { // NOLINT
    if (from.isObject() && ox::bindgen::arg(from, &to->ptr) && to->ptr != nullptr) return true;
    return ox::middleware::bind::warnVoidPointer();
}

// A file named by script: a relative path without ".." parts, found through the search paths.
struct SearchPath {
    std::string value;
};
bool sevalue_to_native(const se::Value &from, SearchPath *to, se::Object *ctx = nullptr); // NOLINT
// A file named to an engine class: its strings take numbers as text and null as none (no file,
// which the engine then fails to load); a path given is held to the same checks.
struct EnginePath {
    std::string value;
};
bool sevalue_to_native(const se::Value &from, EnginePath *to, se::Object *ctx = nullptr); // NOLINT

// Number lists from script arrays or typed arrays (undefined and null give an empty list).
struct Floats {
    spine::Vector<float> items;
};
struct Ints {
    spine::Vector<int> items;
};
struct Events {
    spine::Vector<spine::Event *> items;
    static constexpr bool NAMES_OBJECTS = true; // members given it say what holds its objects
};
bool sevalue_to_native(const se::Value &from, Floats *to, se::Object *ctx = nullptr); // NOLINT
bool sevalue_to_native(const se::Value &from, Ints *to, se::Object *ctx = nullptr);   // NOLINT
// A list of integers replacing one a record holds: an array of numbers only (no null). On a
// failure the list is left empty, and the setter stores that before it reports the failure.
struct IntArray {
    spine::Vector<int> items;
};
bool sevalue_to_native(const se::Value &from, IntArray *to, se::Object *ctx = nullptr); // NOLINT
bool sevalue_to_native(const se::Value &from, Events *to, se::Object *ctx = nullptr); // NOLINT

// Runtime lists of values as new arrays.
bool retList(se::Value &to, const spine::Vector<int> &items);
bool retList(se::Value &to, const spine::Vector<unsigned short> &items);
bool retList(se::Value &to, const spine::Vector<size_t> &items);
bool retList(se::Value &to, const spine::Vector<spine::String> &items);
bool retList(se::Value &to, const spine::Vector<spine::Vector<float>> &items);
bool retList(se::Value &to, const spine::Vector<spine::Vector<int>> &items);

// Applying a timeline or an animation: the events it raises stay native (the script's list is
// left as it was); a missing skeleton fails the call.
bool applyTimeline(spine::Timeline &timeline, spine::Skeleton *skeleton, float lastTime, float time, Events &events,
                   float alpha, Blend blend, Direction direction);
bool applyAnimation(spine::Animation &animation, spine::Skeleton *skeleton, float lastTime, float time, bool loop,
                    Events &events, float alpha, Blend blend, Direction direction);

// Timelines for a new animation: only timelines script made. The animation shares their
// ownership with their script objects instead of deleting them itself, so each is freed once,
// by whichever of them goes last.
struct OwnedTimelines {
    spine::Vector<spine::Timeline *> items;
    std::vector<std::shared_ptr<void>> owners;
    static constexpr bool NAMES_OBJECTS = true; // members given it say what holds its objects
};
bool sevalue_to_native(const se::Value &from, OwnedTimelines *to, se::Object *ctx = nullptr); // NOLINT
bool attachAnimation(se::State &s, const std::string &name, OwnedTimelines &timelines, float duration);

// Attachments script owns hold one reference: a skin that takes one too keeps it alive, and the
// last holder frees it.
bool attachAttachment(se::State &s, spine::Attachment *attachment);
bool retOwnedAttachment(se::Value &to, spine::Attachment *attachment);
// What an attachment names of other records (its deform attachment, a mesh's parent, a clipping
// attachment's end slot) is kept by `holder`, its script object, as the setters of those fields
// keep it: a copy, a linked mesh or the target of copyTo still names them once script lets go of
// the record they came from.
void keepWhatItNames(se::Object *holder, spine::Attachment *attachment);
bool copyVerticesTo(se::State &s, spine::VertexAttachment &from, spine::VertexAttachment *to);
bool setParentMesh(se::State &s, spine::MeshAttachment &mesh, spine::MeshAttachment *parent);

// Objects made over others (the constructor's arguments, in order) keep the others' script
// objects alive, and hold the others natively where their owner is known: their script owner, the
// engine object owning a renderer's skeleton, the registration of registered skeleton data (also
// for what that data holds). Each is tied too, so an object named here that native code frees all
// the same (a skeleton a renderer replaces) ends the new object instead of leaving it over freed
// memory. A named object marked holdRequired must have a known owner.
struct Named {
    const void *native;
    bool holdRequired{false};
};
bool attachOverBase(se::State &s, std::shared_ptr<void> object, void *native, const std::type_info &type,
                    std::initializer_list<Named> named, se::PrivateObjectBase *(*holder)(std::shared_ptr<void>));
template <typename T>
bool attachOver(se::State &s, T *object, std::initializer_list<Named> named) {
    if (!object) return ox::bindgen::attachFailed(typeid(T).name());
    return attachOverBase(s, std::shared_ptr<void>(object, [](void *o) { delete static_cast<T *>(o); }), object,
                          typeid(T), named, [](std::shared_ptr<void> owned) -> se::PrivateObjectBase * {
                              return new se::SharedPtrPrivateObject<T>(std::static_pointer_cast<T>(owned));
                          });
}
template <typename T, typename Data>
bool attachConstraint(se::State &s, Data *data, spine::Skeleton *skeleton) {
    if (!data || !skeleton) return false;
    return attachOver(s, new (std::nothrow) T(*data, *skeleton), {{data}, {skeleton}});
}
bool attachSkeleton(se::State &s, spine::SkeletonData &data);
// A skin or state data script hands over is kept alive for as long as it is named (by its script
// owner, its renderer or its registration); one nothing known keeps alive is refused with a log line.
bool setSkeletonSkin(se::State &s, spine::Skeleton &skeleton, spine::Skin *skin);
bool setStateData(se::State &s, SkeletonAnimation &animation, spine::AnimationStateData *data);
bool attachBoneData(se::State &s, int32_t index, const std::string &name, spine::BoneData *parent);
bool attachBone(se::State &s, spine::BoneData &data, spine::Skeleton &skeleton, spine::Bone *parent);
bool attachSlot(se::State &s, spine::SlotData &data, spine::Bone &bone);
// An event names its data for as long as it lives (an event timeline may keep it): only data
// script owns or registered data is taken.
bool attachEvent(se::State &s, float time, spine::EventData &data);
bool attachSwirl(se::State &s, float radius, spine::Interpolation *interpolation);
bool attachBinary(se::State &s, spine::Atlas *atlas);
void setRegionPage(se::State &s, spine::AtlasRegion &region, spine::AtlasPage *page);
// Atlases from script read a file only through the search paths, and text only up to its length.
bool attachAtlasFile(se::State &s, const SearchPath &path, spine::TextureLoader *loader, bool createTexture);
bool attachAtlasText(se::State &s, const std::string &text, int32_t length, const std::string &dir,
                     spine::TextureLoader *loader, bool createTexture);

// Skin entries reach script as copies that hold their attachment (one reference), so an entry
// outlives neither its skin's storage nor the attachment's last skin.
bool retEntryCopy(se::Value &to, const spine::Skin::AttachmentMap::Entry &entry);
bool attachEntry(se::State &s, size_t slotIndex, const std::string &name, spine::Attachment *attachment);
void setEntryAttachment(spine::Skin::AttachmentMap::Entry &entry, spine::Attachment *attachment);

// Event timelines script makes key events script made: the events stay owned by their script
// objects too, and the timeline lets go of them before it is deleted. Timelines native code made
// (whose events they delete) take no events from script.
bool attachEventTimeline(se::State &s, int32_t frameCount);
bool setTimelineEvent(se::State &s, spine::EventTimeline &timeline, const FrameIndex &index, spine::Event *event);
bool setDrawOrder(spine::DrawOrderTimeline &timeline, const FrameIndex &index, float time, Ints &order);

// References script takes on an attachment are its own: each is kept by the receiver's script
// object and dropped by dereference or when that script object goes, so script never drops a
// reference a skin or slot holds.
bool referenceAttachment(se::State &s, spine::Attachment &attachment);
bool dereferenceAttachment(se::State &s);

// A region attachment draws the atlas region it was given: script reads and gives region objects
// (never addresses); the attachment lets go of a region its atlas frees. Attachments script holds
// a reference on (copies, entries, its own references) are tied to their region the same way.
void tieRegion(spine::Attachment *attachment);
bool retRendererObject(se::Value &to, spine::RegionAttachment &attachment);
void setRendererObject(se::State &s, spine::RegionAttachment &attachment, const Opaque<spine::AtlasRegion> &region);

// Constraint targets: any bone (slot), or none. A target that is not one of the skeleton the
// constraint's bones are in (which outlives them) is tied to the constraint, so the constraint
// lets go of it when native code frees it; the skeleton reads such a target without caching it.
void setConstraintTarget(spine::IkConstraint &constraint, spine::Bone *target);
void setConstraintTarget(spine::TransformConstraint &constraint, spine::Bone *target);
void setConstraintTarget(spine::PathConstraint &constraint, spine::Slot *target);
// Data targets the same way: the receiver's script object keeps the target's, and the data lets
// go of a target that is freed all the same.
void setDataTarget(se::State &s, spine::IkConstraintData &data, spine::BoneData *target);
void setDataTarget(se::State &s, spine::PathConstraintData &data, spine::SlotData *target);

// Attachment map members: entries come back as copies holding their attachment (see retEntryCopy).
bool retNextEntry(se::Value &to, spine::Skin::AttachmentMap::Entries &entries);

// A state plays by object only animations of its own skeleton data, which outlive its entries;
// an animation script made could be freed while an entry still plays it.
bool ownAnimation(spine::AnimationState &state, spine::Animation *animation);

// A polygon's count stays within its vertices.
void setPolygonCount(spine::Polygon &polygon, int32_t count);

// The data manager's destroy callback, called with the manager's script object as this.
std::function<void(int)> indexListenerOf(const ox::bindgen::ScriptFunction &f, ox::SkeletonDataMgr *owner);
// Data infos have no script class: those script already holds come back, the others as null.
bool retDataInfos(se::Value &to, const std::vector<ox::SkeletonDataInfo *> &infos);
// Ends the cache manager; its script objects lose it first.
void destroyCacheMgr();

} // namespace ox::spine_bind

namespace ox::spine_bind {

// A state keeps its data alive, and state data its skeleton data (script-level holds).
bool attachState(se::State &s, spine::AnimationStateData *data);
bool attachStateData(se::State &s, spine::SkeletonData *data);
bool attachSlotData(se::State &s, int32_t index, const std::string &name, spine::BoneData &boneData);
// The default skin a skeleton data's setter stores: a Skin gives its skin, anything else (a
// number, a plain object, an object of another class) none; the setter never fails.
struct SkinOrNone {
    spine::Skin *ptr{nullptr};
    static constexpr bool NAMES_OBJECTS = true; // members given it say what holds its objects
};
bool sevalue_to_native(const se::Value &from, SkinOrNone *to, se::Object *ctx = nullptr); // NOLINT
void setDefaultSkin(se::State &s, spine::SkeletonData &data, spine::Skin *skin);

// Skeleton data a binary reader reads for script belongs to script and keeps the reader (and
// through it the atlas) alive; files are found through the search paths only.
bool readDataFile(se::State &s, spine::SkeletonBinary &reader, const SearchPath &path);
// The bytes as a list: a typed array's or an ArrayBuffer's, an array's elements, or none.
bool readData(se::State &s, spine::SkeletonBinary &reader, const std::vector<uint8_t> &bytes);
// A runtime string as text, or null when it holds none.
bool retText(se::Value &to, const spine::String &text);

} // namespace ox::spine_bind
