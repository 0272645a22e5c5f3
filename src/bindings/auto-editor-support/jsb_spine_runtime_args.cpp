#include "bindings/auto-editor-support/jsb_spine_runtime_args.h"

#include "base/ProcessLifetime.h"
#include "bindings/auto-editor-support/jsb_spine_conversions.h"
#include "bindings/auto-editor-support/jsb_spine_ties.h"

#include <cmath>
#include <limits>
#include <unordered_map>
#include <utility>

#include "bindings/conversions/jsb_conversions.h"
#include "bindings/conversions/jsb_conversions_pointer.h"
#include "script/jswrapper/v8/AutoHandleScope.h"
#include "script/jswrapper/v8/LogWithTag.h"
#include "script/jswrapper/v8/NativePtrToObjectMap.h"
#include "editor-support/spine/SkeletonAnimation.h"
#include "editor-support/spine/SkeletonCacheAnimation.h"
#include "editor-support/spine/SkeletonDataMgr.h"
#include "spine/AnimationStateData.h"
#include "spine/Bone.h"
#include "spine/BoneData.h"
#include "spine/ClippingAttachment.h"
#include "spine/ConstraintData.h"
#include "spine/DrawOrderTimeline.h"
#include "spine/EventTimeline.h"
#include "spine/IkConstraint.h"
#include "spine/PathConstraint.h"
#include "spine/RegionAttachment.h"
#include "spine/Event.h"
#include "spine/EventData.h"
#include "spine/Slot.h"
#include "spine/MathUtil.h"
#include "spine/Skin.h"
#include "spine/MeshAttachment.h"
#include "spine/Skeleton.h"
#include "spine/SkeletonBinary.h"
#include "spine/SkeletonBounds.h"
#include "spine/SkeletonData.h"
#include "spine/SlotData.h"
#include "spine/TransformConstraint.h"
#include "spine/VertexEffect.h"

namespace ox::spine_bind {

namespace {

// Each element of an array (bounded) through `each`; undefined and null are an empty list.
template <typename Each>
bool eachElementOf(se::Object *array, Each &&each) {
    uint32_t length = 0;
    if (!array->getArrayLength(&length) || length > MAX_LIST) return false;
    for (uint32_t i = 0; i < length; ++i) {
        se::Value element;
        if (!array->getArrayElement(i, &element) || !each(element)) return false;
    }
    return true;
}
template <typename Each>
bool eachElement(const se::Value &from, Each &&each) {
    if (from.isNullOrUndefined()) return true;
    if (!from.isObject() || !from.toObject()->isArray()) return false;
    return eachElementOf(from.toObject(), std::forward<Each>(each));
}

// The object a list is read from: the value's object or, for a Proxy, its target; one reference
// held (by the caller's handle) while it is read.
se::Object *listObject(const se::Value &from) {
    if (!from.isObject()) return nullptr;
    se::Object *object = from.toObject();
    if (object->isProxy()) return se::Object::createProxyTarget(object);
    object->incRef();
    return object;
}

template <typename T, typename Convert>
bool retValues(se::Value &to, const spine::Vector<T> &items, Convert &&convert) {
    se::HandleObject array(se::Object::createArrayObject(items.size()));
    for (size_t i = 0; i < items.size(); ++i) {
        se::Value element;
        convert(element, items[i]);
        array->setArrayElement(static_cast<uint32_t>(i), element);
    }
    to.setObject(array.get());
    return true;
}

// The owner of a script-made object: its script object's shared holder (null for objects native
// code handed out, which script does not own).
std::shared_ptr<void> scriptOwner(const se::Value &v) {
    if (!v.isObject()) return {};
    const se::PrivateObjectBase *holder = v.toObject()->getPrivateObject();
    return holder && holder->holdsSharedOwnership() ? holder->sharedOwner() : nullptr;
}

} // namespace

bool enumIndex(const se::Value &from, int32_t bound, int32_t *to) {
    // Converted as every signed 32-bit number is (0.5, '2', null and NaN included); only what then
    // falls outside the range is refused, as it would index past a list or an enumeration.
    const int32_t n = from.toInt32();
    if (n < 0 || n >= bound) return false;
    *to = n;
    return true;
}

bool sevalue_to_native(const se::Value &from, FrameCount *to, se::Object * /*ctx*/) {
    return enumIndex(from, MAX_FRAMES + 1, &to->value);
}

bool sevalue_to_native(const se::Value &from, FrameIndex *to, se::Object * /*ctx*/) {
    return enumIndex(from, MAX_FRAMES, &to->value);
}

bool sevalue_to_native(const se::Value &from, U64 *to, se::Object * /*ctx*/) {
    to->value = from.toUint64();
    return true;
}

namespace {

// Relative and without ".." parts or NUL characters: a file found only through the search paths.
// An empty name is no file, which the reader then fails to find.
bool underSearchPaths(const std::string &path) {
    if (path.empty()) return true;
    if (path.front() == '/' || path.front() == '\\' || path.find('\0') != std::string::npos) return false;
    for (size_t start = 0; start <= path.size();) {
        size_t end = path.find_first_of("/\\", start);
        if (end == std::string::npos) end = path.size();
        if (path.compare(start, end - start, "..") == 0 && end - start == 2) return false;
        start = end + 1;
    }
    return true;
}

} // namespace

bool sevalue_to_native(const se::Value &from, SearchPath *to, se::Object * /*ctx*/) {
    if (!from.isString() || !underSearchPaths(from.toString())) return false;
    to->value = from.toString();
    return true;
}

bool sevalue_to_native(const se::Value &from, EnginePath *to, se::Object * /*ctx*/) {
    std::string path;
    if (!ox::bindgen::arg(from, &path)) return false;
    if (!underSearchPaths(path)) return false;
    to->value = std::move(path);
    return true;
}

bool retU64(se::Value &to, uint64_t v) {
    to.setUnsignedBigInt(v);
    return true;
}

// The engine's number lists (arrays, typed arrays, none for undefined and null, the warning for
// another object), handed to the runtime in its own list.
namespace {
template <typename Number>
bool numberList(const se::Value &from, spine::Vector<Number> &to, se::Object *ctx) {
    std::vector<Number> values;
    if (!::sevalue_to_native(from, &values, ctx)) return false;
    to.clear();
    for (Number v : values) to.add(v);
    return true;
}
} // namespace

bool sevalue_to_native(const se::Value &from, Floats *to, se::Object *ctx) { return numberList(from, to->items, ctx); }

bool sevalue_to_native(const se::Value &from, Ints *to, se::Object *ctx) { return numberList(from, to->items, ctx); }

bool sevalue_to_native(const se::Value &from, IntArray *to, se::Object * /*ctx*/) {
    to->items.clear();
    if (!from.isObject() || !from.toObject()->isArray()) return false;
    const bool ok = eachElementOf(from.toObject(), [&](const se::Value &e) {
        if (!e.isNumber()) return false;
        to->items.add(e.toInt32());
        return true;
    });
    if (!ok) to->items.clear();
    return ok;
}

bool sevalue_to_native(const se::Value &from, Events *to, se::Object * /*ctx*/) {
    if (from.isNullOrUndefined()) return true;
    se::HandleObject source(listObject(from));
    if (source.isEmpty() || !source->isArray()) {
        se::logWithTag(ox::LogLevel::ERROR, "E/", "[warn] failed to convert to oxstd::vector\n");
        return false;
    }
    // The runtime only appends to the list: entries script gives are passed on, never read, so
    // a hole, null or an object of another class stands as no event.
    return eachElementOf(source.get(), [&](const se::Value &e) {
        if (!e.isNullOrUndefined() && !e.isObject()) return false;
        spine::Event *event = nullptr;
        if (e.isObject() && !ox::bindgen::arg(e, &event)) event = nullptr;
        to->items.add(event);
        return true;
    });
}

bool retList(se::Value &to, const spine::Vector<int> &items) {
    return retValues(to, items, [](se::Value &v, int n) { v.setInt32(n); });
}
bool retList(se::Value &to, const spine::Vector<unsigned short> &items) {
    return retValues(to, items, [](se::Value &v, unsigned short n) { v.setUint16(n); });
}
bool retList(se::Value &to, const spine::Vector<size_t> &items) {
    return retValues(to, items, [](se::Value &v, size_t n) { v.setDouble(static_cast<double>(n)); });
}
bool retList(se::Value &to, const spine::Vector<spine::String> &items) {
    return retValues(to, items, [](se::Value &v, const spine::String &t) {
        if (t.buffer()) v.setString(text(t));
        else v.setNull();
    });
}
bool retList(se::Value &to, const spine::Vector<spine::Vector<float>> &items) {
    return retValues(to, items, [](se::Value &v, const spine::Vector<float> &inner) { retList(v, inner); });
}
bool retList(se::Value &to, const spine::Vector<spine::Vector<int>> &items) {
    return retValues(to, items, [](se::Value &v, const spine::Vector<int> &inner) { retList(v, inner); });
}

bool applyTimeline(spine::Timeline &timeline, spine::Skeleton *skeleton, float lastTime, float time, Events &events,
                   float alpha, Blend blend, Direction direction) {
    if (!skeleton) return false;
    spine::Vector<spine::Event *> raised(events.items);
    timeline.apply(*skeleton, lastTime, time, &raised, alpha, blend.value, direction.value);
    return true;
}

bool applyAnimation(spine::Animation &animation, spine::Skeleton *skeleton, float lastTime, float time, bool loop,
                    Events &events, float alpha, Blend blend, Direction direction) {
    if (!skeleton) return false;
    spine::Vector<spine::Event *> raised(events.items);
    animation.apply(*skeleton, lastTime, time, loop, &raised, alpha, blend.value, direction.value);
    return true;
}

bool sevalue_to_native(const se::Value &from, OwnedTimelines *to, se::Object * /*ctx*/) {
    if (!from.isObject()) return false;
    return eachElement(from, [&](const se::Value &e) {
        spine::Timeline *timeline = nullptr;
        std::shared_ptr<void> owner = scriptOwner(e);
        if (!owner || !ox::bindgen::arg(e, &timeline) || !timeline) return false;
        to->items.add(timeline);
        to->owners.push_back(std::move(owner));
        return true;
    });
}

bool attachAnimation(se::State &s, const std::string &name, OwnedTimelines &timelines, float duration) {
    se::Object *self = s.receiver();
    auto *animation = new (std::nothrow) spine::Animation(str(name), timelines.items, duration);
    if (!animation || !self) {
        delete animation;
        return ox::bindgen::attachFailed(typeid(spine::Animation).name());
    }
    // The timelines' script objects own them too: the animation lets go of its list before it
    // is deleted and then of its shares.
    std::shared_ptr<spine::Animation> owned(animation, [owners = std::move(timelines.owners)](spine::Animation *a) {
        a->getTimelines().clear();
        delete a;
    });
    self->setPrivateObject(new se::SharedPtrPrivateObject<spine::Animation>(std::move(owned)));
    return true;
}

namespace {

std::shared_ptr<spine::Attachment> referenced(spine::Attachment *attachment) {
    attachment->reference();
    tieRegion(attachment);
    return {attachment, [](spine::Attachment *a) { spine::Attachment::release(a); }};
}

} // namespace

bool attachAttachment(se::State &s, spine::Attachment *attachment) {
    se::Object *self = s.receiver();
    if (!attachment || !self) {
        delete attachment;
        return ox::bindgen::attachFailed(typeid(spine::Attachment).name());
    }
    self->setPrivateObject(new se::SharedPtrPrivateObject<spine::Attachment>(referenced(attachment)));
    return true;
}

bool retOwnedAttachment(se::Value &to, spine::Attachment *attachment) {
    if (!attachment) {
        to.setNull();
        return true;
    }
    se::Class *cls = JSBClassType::findClass<spine::Attachment>(attachment);
    se::Object *obj = cls ? se::Object::createObjectWithClass(cls) : nullptr;
    if (!obj) {
        delete attachment;
        return false;
    }
    to.setObject(obj, true);
    obj->setPrivateObject(new se::SharedPtrPrivateObject<spine::Attachment>(referenced(attachment)));
    keepWhatItNames(obj, attachment);
    se::conversions::runScriptCtor(cls, obj);
    return true;
}

// Kept under the keys the setters of the fields keep them under, so a later write replaces them.
void keepWhatItNames(se::Object *holder, spine::Attachment *attachment) {
    if (!holder || !attachment) return;
    const spine::RTTI &type = attachment->getRTTI();
    if (type.instanceOf(spine::VertexAttachment::rtti)) {
        auto *vertices = static_cast<spine::VertexAttachment *>(attachment);
        // An attachment is its own deform attachment until told otherwise: nothing to keep then.
        spine::VertexAttachment *deform = vertices->getDeformAttachment();
        ox::bindgen::keepNamedOn(holder, "__held_deformAttachment", deform != vertices ? deform : nullptr);
    }
    if (type.instanceOf(spine::MeshAttachment::rtti)) {
        auto *mesh = static_cast<spine::MeshAttachment *>(attachment);
        ox::bindgen::keepNamedOn(holder, "__held_parentMesh", mesh->getParentMesh());
    }
    if (type.instanceOf(spine::ClippingAttachment::rtti)) {
        auto *clipping = static_cast<spine::ClippingAttachment *>(attachment);
        ox::bindgen::keepNamedOn(holder, "__held_endSlot", clipping->getEndSlot());
    }
}

bool copyVerticesTo(se::State &s, spine::VertexAttachment &from, spine::VertexAttachment *to) {
    from.copyTo(to);
    const se::ValueList &args = s.argList();
    if (to && !args.empty() && args[0].isObject()) keepWhatItNames(args[0].toObject(), to);
    return true;
}

// Any mesh is taken, this one too: the runtime copies nothing from itself, and nothing follows
// parent links past one step, so a loop of meshes is harmless.
bool setParentMesh(se::State &s, spine::MeshAttachment &mesh, spine::MeshAttachment *parent) {
    mesh.setParentMesh(parent);
    ox::bindgen::keepNamed(s, "__held_parentMesh", parent);
    return true;
}

namespace {

std::shared_ptr<void> refHold(RefCounted *owner) {
    if (!owner) return nullptr;
    owner->addRef();
    return {owner, [](void *o) { static_cast<RefCounted *>(o)->release(); }};
}

template <typename T>
bool listHas(spine::Vector<T *> &items, const void *object) {
    for (size_t i = 0; i < items.size(); ++i) {
        if (items[i] == object) return true;
    }
    return false;
}

// The registration of skeleton data that is or holds the object.
std::shared_ptr<void> registrationHolding(const void *object) {
    SkeletonDataMgr *manager = SkeletonDataMgr::getInstance();
    for (SkeletonDataInfo *info : manager ? manager->getSkeletonDataInfos() : std::vector<SkeletonDataInfo *>()) {
        spine::SkeletonData *data = info ? info->data : nullptr;
        if (!data) continue;
        if (data == object || listHas(data->getBones(), object) || listHas(data->getSlots(), object) ||
            listHas(data->getEvents(), object) || listHas(data->getIkConstraints(), object) ||
            listHas(data->getTransformConstraints(), object) || listHas(data->getPathConstraints(), object) ||
            listHas(data->getSkins(), object)) {
            return refHold(info);
        }
    }
    return nullptr;
}

// Who keeps the named object alive: see attachOver.
std::shared_ptr<void> holdOf(const se::Value &v, const void *object) {
    if (std::shared_ptr<void> owner = scriptOwner(v)) return owner;
    if (std::shared_ptr<void> owner = refHold(skeletonOwner(v))) return owner;
    return registrationHolding(object);
}

const se::Value *argNaming(se::State &s, const void *object) {
    for (const se::Value &v : s.argList()) {
        if (v.isObject() && v.toObject()->getPrivateData() == object) return &v;
    }
    return nullptr;
}

} // namespace

bool attachOverBase(se::State &s, std::shared_ptr<void> object, void *native, const std::type_info &type,
                    std::initializer_list<Named> named, se::PrivateObjectBase *(*holder)(std::shared_ptr<void>)) {
    se::Object *self = s.receiver();
    std::vector<std::shared_ptr<void>> holds;
    for (const Named &n : named) {
        if (!n.native) continue;
        const se::Value *v = argNaming(s, n.native);
        std::shared_ptr<void> hold = v ? holdOf(*v, n.native) : nullptr;
        if (!hold && n.holdRequired) return false;
        if (hold) holds.push_back(std::move(hold));
    }
    if (!self) return ox::bindgen::attachFailed(type.name());
    // The object goes first, then what it held.
    std::shared_ptr<void> owned(native, [object = std::move(object), holds = std::move(holds)](void *) mutable {
        object.reset();
        holds.clear();
    });
    self->setPrivateObject(holder(std::move(owned)));
    for (const Named &n : named) tie(n.native, native, endScriptObjects);
    se::HandleObject kept(se::Object::createArrayObject(0));
    uint32_t count = 0;
    for (const se::Value &v : s.argList()) {
        if (v.isObject()) kept->setArrayElement(count++, v);
    }
    self->defineOwnProperty("__held_args", se::Value(kept.get()), true, false, true);
    return true;
}

namespace {
bool unownedRefused(const char *what) {
    se::logWithTag(LogLevel::ERROR, "[SE_ERROR]", " %s: refused: nothing known keeps it alive", what);
    return false;
}
} // namespace

bool setSkeletonSkin(se::State &s, spine::Skeleton &skeleton, spine::Skin *skin) {
    std::shared_ptr<void> hold;
    // Skins of the skeleton's own data live as long as it does; any other is kept with it.
    if (skin && !(skeleton.getData() && listHas(skeleton.getData()->getSkins(), skin))) {
        hold = holdOf(s.argList()[0], skin);
        if (!hold) return unownedRefused("Skeleton.skin");
    }
    skeleton.setSkin(skin);
    keepWhileAlive(&skeleton, KeptSlot::SKIN, std::move(hold));
    return true;
}

bool setStateData(se::State &s, SkeletonAnimation &animation, spine::AnimationStateData *data) {
    if (busy(animation)) return false;
    std::shared_ptr<void> hold = data ? holdOf(s.argList()[0], data) : nullptr;
    if (data && !hold) return unownedRefused("SkeletonAnimation.setAnimationStateData");
    animation.setAnimationStateData(data, std::move(hold));
    return true;
}

bool attachSkeleton(se::State &s, spine::SkeletonData &data) {
    return attachOver(s, new (std::nothrow) spine::Skeleton(&data), {{&data}});
}

bool attachBoneData(se::State &s, int32_t index, const std::string &name, spine::BoneData *parent) {
    return attachOver(s, new (std::nothrow) spine::BoneData(index, str(name), parent), {{parent}});
}

bool attachBone(se::State &s, spine::BoneData &data, spine::Skeleton &skeleton, spine::Bone *parent) {
    if (parent && &parent->getSkeleton() != &skeleton) return false;
    return attachOver(s, new (std::nothrow) spine::Bone(data, skeleton, parent), {{&data}, {&skeleton}, {parent}});
}

bool attachSlot(se::State &s, spine::SlotData &data, spine::Bone &bone) {
    return attachOver(s, new (std::nothrow) spine::Slot(data, bone), {{&data}, {&bone}, {&bone.getSkeleton()}});
}

bool attachEvent(se::State &s, float time, spine::EventData &data) {
    return attachOver(s, new (std::nothrow) spine::Event(time, data), {{&data, true}});
}

bool attachSwirl(se::State &s, float radius, spine::Interpolation *interpolation) {
    if (!interpolation) return false;
    if (!ox::bindgen::attachShared(s, new (std::nothrow) spine::SwirlVertexEffect(radius, *interpolation))) return false;
    ox::bindgen::keepNamed(s, "__held_interpolation", interpolation);
    return true;
}

bool attachBinary(se::State &s, spine::Atlas *atlas) {
    se::Object *self = s.receiver();
    // The reader's loader reads the atlas: the reader shares the atlas's ownership. Without an
    // atlas the reader finds no regions (a skeleton with region or mesh attachments is refused).
    std::shared_ptr<void> atlasOwner = s.argList().empty() ? nullptr : scriptOwner(s.argList()[0]);
    auto *reader = self && (!atlas || atlasOwner) ? new (std::nothrow) spine::SkeletonBinary(atlas) : nullptr;
    if (!reader) return false;
    std::shared_ptr<spine::SkeletonBinary> owned(reader, [atlasOwner](spine::SkeletonBinary *r) { delete r; });
    self->setPrivateObject(new se::SharedPtrPrivateObject<spine::SkeletonBinary>(std::move(owned)));
    return true;
}

void setRegionPage(se::State &s, spine::AtlasRegion &region, spine::AtlasPage *page) {
    region.page = page;
    ox::bindgen::keepNamed(s, "__held_page", page);
}

bool attachAtlasFile(se::State &s, const SearchPath &path, spine::TextureLoader *loader, bool createTexture) {
    // The runtime reads the file (through the engine's extension); one it cannot read gives an
    // atlas without pages.
    return ox::bindgen::attachShared(
        s, new (std::nothrow) spine::Atlas(spine::String(path.value.c_str(), path.value.size()), loader, createTexture));
}

bool attachAtlasText(se::State &s, const std::string &text, int32_t length, const std::string &dir,
                     spine::TextureLoader *loader, bool createTexture) {
    const int32_t used = std::max(0, std::min(length, static_cast<int32_t>(std::min<size_t>(text.size(), INT32_MAX))));
    return ox::bindgen::attachShared(
        s, new (std::nothrow) spine::Atlas(text.c_str(), used, dir.c_str(), loader, createTexture));
}

bool attachState(se::State &s, spine::AnimationStateData *data) {
    return data && attachOver(s, new (std::nothrow) spine::AnimationState(data), {{data}});
}

bool attachStateData(se::State &s, spine::SkeletonData *data) {
    return data && attachOver(s, new (std::nothrow) spine::AnimationStateData(data), {{data}});
}

bool attachSlotData(se::State &s, int32_t index, const std::string &name, spine::BoneData &boneData) {
    return attachOver(s, new (std::nothrow) spine::SlotData(index, str(name), boneData), {{&boneData}});
}

bool sevalue_to_native(const se::Value &from, SkinOrNone *to, se::Object * /*ctx*/) { // NOLINT
    if (!ox::bindgen::arg(from, &to->ptr)) to->ptr = nullptr;
    return true;
}

void setDefaultSkin(se::State &s, spine::SkeletonData &data, spine::Skin *skin) {
    data.setDefaultSkin(skin);
    ox::bindgen::keepNamed(s, "__held_defaultSkin", skin);
}

namespace {

bool retReadData(se::State &s, spine::SkeletonData *data) {
    if (!data) {
        s.result().setNull();
        return true;
    }
    std::shared_ptr<void> readerOwner = s.receiver() && s.receiver()->getPrivateObject()
                                            ? s.receiver()->getPrivateObject()->sharedOwner()
                                            : nullptr;
    se::Class *cls = JSBClassType::findClass<spine::SkeletonData>(data);
    se::Object *obj = cls ? se::Object::createObjectWithClass(cls) : nullptr;
    if (!obj) {
        delete data;
        return false;
    }
    s.result().setObject(obj, true);
    std::shared_ptr<spine::SkeletonData> owned(data, [readerOwner](spine::SkeletonData *d) { delete d; });
    obj->setPrivateObject(new se::SharedPtrPrivateObject<spine::SkeletonData>(std::move(owned)));
    se::conversions::runScriptCtor(cls, obj);
    return true;
}

} // namespace

bool readDataFile(se::State &s, spine::SkeletonBinary &reader, const SearchPath &path) {
    // The runtime reads the file (through the engine's extension) and keeps why it could not.
    return retReadData(s, reader.readSkeletonDataFile(spine::String(path.value.c_str(), path.value.size())));
}

bool readData(se::State &s, spine::SkeletonBinary &reader, const std::vector<uint8_t> &bytes) {
    if (bytes.size() > INT32_MAX) return false;
    return retReadData(s, reader.readSkeletonData(bytes.empty() ? nullptr : bytes.data(), static_cast<int>(bytes.size())));
}

bool retText(se::Value &to, const spine::String &value) {
    if (value.buffer()) to.setString(text(value));
    else to.setNull();
    return true;
}

namespace {

using Entry = spine::Skin::AttachmentMap::Entry;

std::shared_ptr<Entry> heldEntry(size_t slotIndex, const spine::String &name, spine::Attachment *attachment) {
    auto *entry = new (std::nothrow) Entry(slotIndex, name, attachment);
    if (!entry) return nullptr;
    if (attachment) attachment->reference();
    tieRegion(attachment);
    return {entry, [](Entry *e) {
                spine::Attachment::release(e->_attachment);
                delete e;
            }};
}

} // namespace

bool retEntryCopy(se::Value &to, const Entry &entry) {
    se::Class *cls = JSBClassType::findClass<Entry>(&entry);
    se::Object *obj = cls ? se::Object::createObjectWithClass(cls) : nullptr;
    std::shared_ptr<Entry> copy = obj ? heldEntry(entry._slotIndex, entry._name, entry._attachment) : nullptr;
    if (!copy) return false;
    to.setObject(obj, true);
    obj->setPrivateObject(new se::SharedPtrPrivateObject<Entry>(std::move(copy)));
    se::conversions::runScriptCtor(cls, obj);
    return true;
}

bool attachEntry(se::State &s, size_t slotIndex, const std::string &name, spine::Attachment *attachment) {
    se::Object *self = s.receiver();
    std::shared_ptr<Entry> entry = self ? heldEntry(slotIndex, str(name), attachment) : nullptr;
    if (!entry) return false;
    self->setPrivateObject(new se::SharedPtrPrivateObject<Entry>(std::move(entry)));
    return true;
}

void setEntryAttachment(Entry &entry, spine::Attachment *attachment) {
    if (attachment) attachment->reference();
    tieRegion(attachment);
    spine::Attachment::release(entry._attachment);
    entry._attachment = attachment;
}

namespace {

using EventHolds = std::unordered_map<size_t, std::shared_ptr<void>>;
std::unordered_map<const spine::EventTimeline *, EventHolds> &eventHolds() {
    static ProcessLifetime<std::unordered_map<const spine::EventTimeline *, EventHolds>> holds;
    return *holds;
}

} // namespace

bool attachEventTimeline(se::State &s, int32_t frameCount) {
    se::Object *self = s.receiver();
    auto *timeline = self ? new (std::nothrow) spine::EventTimeline(frameCount) : nullptr;
    if (!timeline) return ox::bindgen::attachFailed(typeid(spine::EventTimeline).name());
    eventHolds()[timeline];
    std::shared_ptr<spine::EventTimeline> owned(timeline, [](spine::EventTimeline *t) {
        spine::Vector<spine::Event *> &events = t->getEvents();
        for (size_t i = 0; i < events.size(); ++i) events[i] = nullptr;
        const EventHolds holds = std::move(eventHolds()[t]); // released after the timeline
        eventHolds().erase(t);
        delete t;
    });
    self->setPrivateObject(new se::SharedPtrPrivateObject<spine::EventTimeline>(std::move(owned)));
    return true;
}

bool setTimelineEvent(se::State &s, spine::EventTimeline &timeline, const FrameIndex &index, spine::Event *event) {
    auto holds = eventHolds().find(&timeline);
    std::shared_ptr<void> owner = s.argList().size() == 2 ? scriptOwner(s.argList()[1]) : nullptr;
    if (holds == eventHolds().end() || !event || !owner || !inFrames(timeline, index)) return false;
    // The event keyed there before is script's too: the timeline must not keep it to delete.
    timeline.getEvents()[index.value] = nullptr;
    timeline.setFrame(static_cast<size_t>(index.value), event);
    holds->second[static_cast<size_t>(index.value)] = std::move(owner);
    return true;
}

bool setDrawOrder(spine::DrawOrderTimeline &timeline, const FrameIndex &index, float time, Ints &order) {
    if (!inFrames(timeline, index)) return false;
    timeline.setFrame(static_cast<size_t>(index.value), time, order.items);
    return true;
}

bool referenceAttachment(se::State &s, spine::Attachment &attachment) {
    se::Object *self = s.receiver();
    se::Value token;
    if (!self || !retEntryCopy(token, Entry(0, spine::String(), &attachment))) return false;
    se::Value refs;
    if (!self->getProperty("__references", &refs) || !refs.isObject() || !refs.toObject()->isArray()) {
        se::HandleObject made(se::Object::createArrayObject(0));
        refs.setObject(made.get());
        self->defineOwnProperty("__references", refs, false, false, false);
    }
    uint32_t count = 0;
    return refs.toObject()->getArrayLength(&count) && refs.toObject()->setArrayElement(count, token);
}

bool dereferenceAttachment(se::State &s) {
    se::Object *self = s.receiver();
    se::Value refs;
    uint32_t count = 0;
    if (!self || !self->getProperty("__references", &refs) || !refs.isObject() ||
        !refs.toObject()->getArrayLength(&count) || count == 0) {
        return true; // script holds no reference of its own to drop
    }
    se::Value token;
    refs.toObject()->getArrayElement(count - 1, &token);
    refs.toObject()->setProperty("length", se::Value(count - 1));
    // Only an entry lets go, and only of the reference it holds itself.
    Entry *entry = nullptr;
    if (ox::bindgen::arg(token, &entry) && entry) token.toObject()->clearPrivateData(true);
    return true;
}

namespace {

void dropRegion(void *attachment) { static_cast<spine::RegionAttachment *>(attachment)->setRendererObject(nullptr); }

} // namespace

bool retRendererObject(se::Value &to, spine::RegionAttachment &attachment) {
    auto *region = static_cast<spine::AtlasRegion *>(attachment.getRendererObject());
    if (!region) {
        to.setUndefined();
        return true;
    }
    return ox::bindgen::retPtr(to, region);
}

void setRendererObject(se::State &s, spine::RegionAttachment &attachment, const Opaque<spine::AtlasRegion> &region) {
    untie(&attachment);
    attachment.setRendererObject(region.ptr);
    tie(region.ptr, &attachment, dropRegion);
    ox::bindgen::keepNamed(s, "__held_rendererObject", region.ptr);
}

void tieRegion(spine::Attachment *attachment) {
    if (!attachment || !attachment->getRTTI().isExactly(spine::RegionAttachment::rtti)) return;
    auto *region = static_cast<spine::RegionAttachment *>(attachment);
    tie(region->getRendererObject(), region, dropRegion);
}

namespace {

bool inSkeletonOf(spine::Vector<spine::Bone *> &bones, spine::Bone *target) {
    return bones.size() > 0 && bones[0] && listHas(bones[0]->getSkeleton().getBones(), target);
}
bool inSkeletonOf(spine::Vector<spine::Bone *> &bones, spine::Slot *target) {
    return bones.size() > 0 && bones[0] && listHas(bones[0]->getSkeleton().getSlots(), target);
}

template <typename Holder>
void dropTarget(void *holder) {
    static_cast<Holder *>(holder)->setTarget(nullptr);
}

template <typename Constraint, typename Target>
void setTargetOf(Constraint &constraint, Target *target) {
    untie(&constraint, &dropTarget<Constraint>);
    constraint.setTarget(target);
    if (target && !inSkeletonOf(constraint.getBones(), target)) tie(target, &constraint, &dropTarget<Constraint>);
}

template <typename Data, typename Target>
void setTargetOfData(se::State &s, Data &data, Target *target) {
    untie(&data, &dropTarget<Data>);
    data.setTarget(target);
    if (target) tie(target, &data, &dropTarget<Data>);
    ox::bindgen::keepNamed(s, "__held_target", target);
}

} // namespace

void setConstraintTarget(spine::IkConstraint &constraint, spine::Bone *target) { setTargetOf(constraint, target); }
void setConstraintTarget(spine::TransformConstraint &constraint, spine::Bone *target) { setTargetOf(constraint, target); }
void setConstraintTarget(spine::PathConstraint &constraint, spine::Slot *target) { setTargetOf(constraint, target); }

void setDataTarget(se::State &s, spine::IkConstraintData &data, spine::BoneData *target) {
    setTargetOfData(s, data, target);
}

void setDataTarget(se::State &s, spine::PathConstraintData &data, spine::SlotData *target) {
    setTargetOfData(s, data, target);
}

bool retNextEntry(se::Value &to, spine::Skin::AttachmentMap::Entries &entries) {
    if (!entries.hasNext()) {
        to.setNull();
        return true;
    }
    return retEntryCopy(to, entries.next());
}

bool ownAnimation(spine::AnimationState &state, spine::Animation *animation) {
    spine::SkeletonData *data = state.getData() ? state.getData()->getSkeletonData() : nullptr;
    if (!data || !animation) return false;
    spine::Vector<spine::Animation *> &animations = data->getAnimations();
    for (size_t i = 0; i < animations.size(); ++i) {
        if (animations[i] == animation) return true;
    }
    return false;
}

void setPolygonCount(spine::Polygon &polygon, int32_t count) {
    polygon._count = count;
}

std::function<void(int)> indexListenerOf(const ox::bindgen::ScriptFunction &f, ox::SkeletonDataMgr *owner) {
    if (!f.fn) return nullptr;
    return [fn = f.fn, owner](int index) {
        se::ScriptEngine *engine = se::ScriptEngine::getInstance();
        if (!engine || !engine->isValid()) return;
        se::AutoHandleScope scope;
        se::ValueList args{se::Value(index)};
        se::Value ignored;
        if (!fn->toObject()->call(args, se::conversions::findObjectForPtr(owner, nullptr), &ignored)) {
            engine->clearException();
        }
    };
}

bool retDataInfos(se::Value &to, const std::vector<ox::SkeletonDataInfo *> &infos) {
    se::HandleObject array(se::Object::createArrayObject(infos.size()));
    for (size_t i = 0; i < infos.size(); ++i) {
        se::Object *known = infos[i] ? se::conversions::findObjectForPtr(infos[i], nullptr) : nullptr;
        se::Value element;
        if (known) element.setObject(known);
        else element.setNull();
        array->setArrayElement(static_cast<uint32_t>(i), element);
    }
    to.setObject(array.get());
    return true;
}

void destroyCacheMgr() {
    se::conversions::unmapFreed(ox::SkeletonCacheMgr::getInstance());
    ox::SkeletonCacheMgr::destroyInstance();
}


} // namespace ox::spine_bind
