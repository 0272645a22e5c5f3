#pragma once

// What the DragonBones binding module adds to the shared conversions: value records inside
// runtime objects as views that end with their owner, arguments that must name an object, the
// user data slots, event callbacks, and the runtime records script has no class for.

#include <cstddef>
#include <map>
#include <memory>
#include <string>
#include <type_traits>
#include <vector>

#include "bindings/auto/jsb_auto_runtime.h"
#include "bindings/auto/jsb_extension_conversions.h"
#include "bindings/auto/jsb_views.h"
#include "bindings/conversions/jsb_conversions_pointer.h"
#include "editor-support/dragonbones/DisplaySupport.h"
#include "layers/dragonbones/BaseObject.h"
#include "layers/dragonbones/BlendState.h"
#include "layers/dragonbones/Geom.h"

namespace ox {
class Material;
class RenderEntity;
} // namespace ox

namespace dragonBones {
class Animation;
class AnimationData;
class AnimationState;
class Armature;
class ArmatureData;
class Bone;
class BoneData;
class BoundingBoxData;
class DisplayData;
class DragonBones;
class DragonBonesData;
class IArmatureProxy;
class MeshDisplayData;
class OXArmatureDisplay;
class Slot;
class TextureAtlasData;
class TextureData;
class TransformObject;
class WorldClock;

// A runtime object script names may have been freed since: it is asked for before its address is
// read (its dynamic type included), so a freed one reads as null and is refused as an argument.
template <typename T>
    requires std::is_base_of_v<BaseObject, T>
bool pointeeAlive(const T *object) {
    return BaseObject::isLive(object);
}

} // namespace dragonBones

namespace ox::db_bind {

// A value record inside a runtime object (a bone's transforms, a slot's matrix, a texture's
// region): the script object is a view of the member, the same one while it lives. It keeps an
// owner script made alive (the owner's script object may be collected first, and deletes it
// without the runtime hearing of it), and ends when the runtime recycles or frees its owner.
template <typename T>
struct Member {
    T *field;
    const dragonBones::BaseObject *owner;
    const dragonBones::BaseObject *alsoOwner{nullptr}; // a record the member lies in instead
};
template <typename T>
Member<T> member(T *field, const dragonBones::BaseObject *owner, const dragonBones::BaseObject *alsoOwner = nullptr) {
    return {field, owner, alsoOwner};
}
// What script owns of a member's owners (empty when it owns neither), kept by the member's view.
std::shared_ptr<void> ownersShare(const dragonBones::BaseObject *owner, const dragonBones::BaseObject *alsoOwner);
template <typename T>
bool retMember(se::Value &to, const Member<T> &m) {
    if (!m.field) {
        to.setNull();
        return true;
    }
    // The view already made is the common case (a bone's transform read every frame): no keys built.
    if (se::Object *existing = se::conversions::findObjectForPtr(m.field, nullptr)) {
        if (const se::PrivateObjectBase *holder = existing->getPrivateObject(); holder && holder->holds(typeid(T))) {
            to.setObject(existing);
            return true;
        }
    }
    ox::bindgen::ViewKeys keys{m.owner};
    if (m.alsoOwner) keys.push_back(m.alsoOwner);
    return ox::bindgen::retView(to, m.field, ownersShare(m.owner, m.alsoOwner), std::move(keys));
}
// A runtime object looked up by name every frame (a bone, a slot): its script object when it has
// one of its own type already, else as every result is.
template <typename T>
bool retFound(se::Value &to, T *from) {
    if (from && dragonBones::BaseObject::isLive(from)) {
        if (se::Object *existing = se::conversions::findObjectForPtr(from, nullptr)) {
            if (const se::PrivateObjectBase *holder = existing->getPrivateObject(); holder && holder->holds(typeid(*from))) {
                to.setObject(existing);
                return true;
            }
        }
    }
    return ox::bindgen::retPtr(to, from);
}

// Ends the views into a runtime object's members.
inline void endMemberViews(const dragonBones::BaseObject *owner) { ox::bindgen::endViewsOf(owner); }

// A value record assigned whole: only an object of the record's class that still has its native
// record; anything else (a plain object, null, another class) is refused.
template <typename T>
struct Copy {
    T value{};
};
template <typename T>
bool sevalue_to_native(const se::Value &from, Copy<T> *to, se::Object * /*ctx*/ = nullptr) { // NOLINT
    T *record = nullptr;
    if (from.isNullOrUndefined() || !ox::bindgen::arg(from, &record) || !record) return false;
    to->value = *record;
    return true;
}

// An object argument the runtime cannot take as null: undefined, null, another class or a script
// object whose runtime object has gone are refused, so nothing is called.
template <typename T>
struct Ref {
    T *p{nullptr};
    static constexpr bool NAMES_OBJECTS = true; // members given it say what holds its objects
};
template <typename T>
bool sevalue_to_native(const se::Value &from, Ref<T> *to, se::Object * /*ctx*/ = nullptr) { // NOLINT
    return !from.isNullOrUndefined() && ox::bindgen::arg(from, &to->p) && to->p != nullptr;
}

// The user data of an armature or transform object, an opaque pointer the runtime never reads: a
// number or a BigInt is stored as the pointer's value, a bound object as its native object's
// address; read back as that value as a BigInt, undefined while none is set.
struct UserData {
    void *pointer{nullptr};
};
bool sevalue_to_native(const se::Value &from, UserData *to, se::Object *ctx = nullptr); // NOLINT
bool retUserData(se::Value &to, const void *pointer);

// The event callback of a display: undefined and null give none; a function is kept rooted while
// the display keeps it and is called with the display's script object as this, looked up when the
// event fires, so a callback never reaches a script object that has gone.
dragonBones::DBEventCallback eventCallbackOf(const ox::bindgen::ScriptFunction &f, const void *display);

// The proxy of an armature as the display's own script object (never its inner part's address).
bool retProxy(se::Value &to, dragonBones::IArmatureProxy *proxy);
// A runtime list of display data as a new array, one null per entry.
bool retDisplayDatas(se::Value &to, const std::vector<dragonBones::DisplayData *> &list);
// A record script has no class for (display, mesh and bounding-box data, the shared world, the
// armature cache's frames): null, so script gets no object it cannot use, and no address.
template <typename T>
bool retNoClass(se::Value &to, const T * /*from*/) {
    to.setNull();
    return true;
}

// Mesh and bounding-box data as new plain objects (copies; script cannot change the records):
// mesh {type 2, name, path, inheritDeform, isShared, weighted, vertexCount, triangleCount,
// vertices, uvs, triangles}, box {type 0 rectangle, 1 ellipse, 2 polygon, color, width, height,
// and for a polygon x, y, vertices}. Null for none.
bool retMeshData(se::Value &to, const dragonBones::MeshDisplayData *mesh);
bool retBoundingBoxData(se::Value &to, const dragonBones::BoundingBoxData *box);

// Export data as script holds it: text (a string) or the bytes of a binary export (an
// ArrayBuffer or typed array), copied.
struct ExportData {
    std::string bytes;
};
bool sevalue_to_native(const se::Value &from, ExportData *to, se::Object *ctx = nullptr); // NOLINT

// Lists of numbers as new arrays (copies).
bool retInts(se::Value &to, const std::vector<int> &list);
bool retUints(se::Value &to, const std::vector<unsigned> &list);
// The cached frame indices of a bone or slot by name; empty for a name without any.
const std::vector<int> &cachedIndices(const std::map<std::string, std::vector<int>> &map, const std::string &name);

// A rectangle of script's own (owned by its script object), for a texture's frame.
bool retNewRectangle(se::Value &to);
// The texture record takes a copy of the frame: script keeps its rectangle, and the record frees
// its own when cleared.
void setFrame(dragonBones::TextureData &texture, const dragonBones::Rectangle *frame);

// Bones and slots of an armature only: a bone or slot of another armature would then be in two
// and returned to the pool twice.
void addBone(dragonBones::Armature &armature, dragonBones::Bone *bone);
void addSlot(dragonBones::Armature &armature, dragonBones::Slot *slot);
// A bone is initialised only with its own armature and one of that armature's bone records.
void initBone(dragonBones::Bone &bone, dragonBones::BoneData *data, dragonBones::Armature *armature);
// A child armature: none, or one that no slot shows and that is neither the slot's armature nor
// one of its ancestors (an armature showing itself would recurse for ever).
bool setChildArmature(dragonBones::Slot &slot, dragonBones::Armature *child);

// Records the runtime owns once added: only one that no data (atlas) holds yet is taken, so
// none is held, and returned to the pool, twice.
void addArmature(dragonBones::DragonBonesData &data, dragonBones::ArmatureData *armature);
void addTexture(dragonBones::TextureAtlasData &atlas, dragonBones::TextureData *texture);
// An animation is initialised only with the armature it belongs to.
void initAnimation(dragonBones::Animation &animation, dragonBones::Armature *armature);
// A clock joins another only when that makes no loop (a loop would advance for ever).
void setClock(dragonBones::WorldClock &clock, dragonBones::WorldClock *parent);

// A display shows the armature that names it as its proxy, or none: showing another armature
// would outlive it, and the armature's reference on the display is released by the armature alone.
bool dbInit(dragonBones::OXArmatureDisplay &display, dragonBones::Armature *armature);
// Refused: the reference dbClear releases is the armature's (released again when the armature is
// recycled) or script's own, so a call from script would free a display still in use.
bool dbClear(dragonBones::OXArmatureDisplay &display);

// A display's render entity and material stay alive while the display's script object names them.
void keepArgument(se::State &s, const char *key);
template <typename Display>
void setRenderEntity(se::State &s, Display &display, ox::RenderEntity *entity) {
    display.setRenderEntity(entity);
    keepArgument(s, "__entity");
}
template <typename Display>
void setMaterial(se::State &s, Display &display, ox::Material *material) {
    display.setMaterial(material);
    keepArgument(s, "__material");
}

// The records an armature, a state and a bone keep that script sets: a record is taken only while
// a live export lists it (an atlas: while it is out of its pool), and the armature then holds that
// export (atlas) until it is cleared, so the record outlives its use; any other is refused with a
// log line and the pointer kept. Null is always taken.
void setArmatureData(dragonBones::Armature &armature, dragonBones::ArmatureData *data);
void setReplacedAtlas(dragonBones::Armature &armature, dragonBones::TextureAtlasData *atlas);
void setBoneData(dragonBones::Bone &bone, dragonBones::BoneData *data);
void setAnimationData(dragonBones::AnimationState &state, dragonBones::AnimationData *data);
// The slot an armature names as its parent: none, or a slot that does not lie in the armature or
// below it (a parent loop would recurse for ever). A slot named so without showing the armature
// is let go of when it is recycled or freed.
void setArmatureParent(dragonBones::Armature &armature, dragonBones::Slot *slot);
// Whether a live slot shows the armature as a child armature (that slot then owns it).
bool shownBySlot(const dragonBones::Armature &armature);
// What script named that the runtime recycles or frees now is let go of by whoever named it.
void forgetRecycled(const dragonBones::BaseObject *object);

// The transform record a bone's origin lies in (its bone data); none for other objects.
const dragonBones::BaseObject *originOwner(const dragonBones::TransformObject &object);

// Ends the cache manager singleton; the script objects made for it lose it first.
void destroyCacheMgr();

// Script returns to the pool only a data or atlas record nothing uses any more (no armature built
// from it lives, no factory keeps it, no record of another names it as parent); every other
// object belongs to a runtime owner that returns it itself. False, with a log line, when refused.
bool returnToPool(dragonBones::BaseObject &object);
// The armature buffers a copy of the event (its time, type, name and action, for this armature):
// the event script holds stays with the world or the armature that made it, which return it
// themselves. Only an event without action or with an action of the armature's own data is
// taken, so the action outlives the wait.
void bufferAction(dragonBones::Armature &armature, const dragonBones::EventObject &action, bool append);

// A class type index script passes through as a number (0, every class, for what is no index).
inline std::size_t typeIndexOf(double value) {
    return value >= 0 && value < 1.8e19 ? static_cast<std::size_t>(value) : 0;
}

// The shared world's clock; null while no factory has made the world.
dragonBones::WorldClock *worldClock();
// Deletes the factory singleton and the shared world; the script objects of every factory (the
// singleton's, and those script made, which point at the world) lose their native object first.
void destroyFactory();

} // namespace ox::db_bind
