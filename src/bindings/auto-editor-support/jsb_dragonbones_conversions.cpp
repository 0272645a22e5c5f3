#include "bindings/auto-editor-support/jsb_dragonbones_conversions.h"

#include <algorithm>
#include <cstdint>
#include <new>
#include <unordered_map>
#include <utility>

#include "base/ProcessLifetime.h"
#include "bindings/conversions/jsb_conversions_pointer.h"
#include "script/jswrapper/v8/AutoHandleScope.h"
#include "script/jswrapper/v8/ScriptEngine.h"
#include "base/Log.h"
#include "script/jswrapper/v8/NativePtrToObjectMap.h"
#include "editor-support/dragonbones/ArmatureCacheMgr.h"
#include "editor-support/dragonbones/OXArmatureDisplay.h"
#include "editor-support/dragonbones/OXFactory.h"
#include "layers/dragonbones/Animation.h"
#include "layers/dragonbones/AnimationState.h"
#include "layers/dragonbones/Armature.h"
#include "layers/dragonbones/Bone.h"
#include "layers/dragonbones/DragonBones.h"
#include "layers/dragonbones/DragonBonesData.h"
#include "layers/dragonbones/EventObject.h"
#include "layers/dragonbones/Slot.h"
#include "layers/dragonbones/TextureAtlasData.h"
#include "layers/dragonbones/WorldClock.h"

namespace ox::db_bind {

bool sevalue_to_native(const se::Value &from, UserData *to, se::Object * /*ctx*/) {
    if (from.isNumber() || from.isBigInt()) {
        to->pointer = reinterpret_cast<void *>(static_cast<uintptr_t>(from.toUint64()));
        return true;
    }
    if (from.isObject()) {
        to->pointer = from.toObject()->getPrivateData();
        return true;
    }
    se::logWithTag(ox::LogLevel::ERROR, "E/", "[warn] failed to convert to void *\n");
    return false;
}

std::shared_ptr<void> ownersShare(const dragonBones::BaseObject *owner, const dragonBones::BaseObject *alsoOwner) {
    // Script objects are mapped under the address of the whole runtime object.
    const auto shareOf = [](const dragonBones::BaseObject *object) {
        return object ? ox::bindgen::scriptShareOf(dynamic_cast<const void *>(object)) : std::shared_ptr<void>();
    };
    std::shared_ptr<void> first = shareOf(owner);
    std::shared_ptr<void> second = shareOf(alsoOwner);
    if (!first || !second) return first ? first : second;
    using Both = std::pair<std::shared_ptr<void>, std::shared_ptr<void>>;
    return std::make_shared<Both>(std::move(first), std::move(second));
}

bool retUserData(se::Value &to, const void *pointer) {
    if (pointer == nullptr) {
        to.setUndefined();
    } else {
        // Unsigned, so it reaches script as a BigInt also as a getter's result.
        to.setUnsignedBigInt(static_cast<uint64_t>(reinterpret_cast<uintptr_t>(pointer)));
    }
    return true;
}

dragonBones::DBEventCallback eventCallbackOf(const ox::bindgen::ScriptFunction &f, const void *display) {
    if (!f.fn) return nullptr;
    return [fn = f.fn, display](dragonBones::EventObject *event) {
        se::ScriptEngine *engine = se::ScriptEngine::getInstance();
        if (!engine || !engine->isValid()) return;
        se::AutoHandleScope scope;
        se::Object *self = se::conversions::findObjectForPtr(const_cast<void *>(display), nullptr);
        se::ValueList args;
        if (!ox::bindgen::retPtr(args.emplace_back(), event)) return;
        se::Value ignored;
        if (!fn->toObject()->call(args, self, &ignored)) engine->clearException();
    };
}

bool retProxy(se::Value &to, dragonBones::IArmatureProxy *proxy) {
    return ox::bindgen::retPtr(to, dynamic_cast<dragonBones::OXArmatureDisplay *>(proxy));
}

bool retDisplayDatas(se::Value &to, const std::vector<dragonBones::DisplayData *> &list) {
    se::HandleObject array(se::Object::createArrayObject(list.size()));
    for (uint32_t i = 0; i < list.size(); ++i) array->setArrayElement(i, se::Value::Null);
    to.setObject(array.get());
    return true;
}

namespace {
template <typename N>
bool retNumbers(se::Value &to, const std::vector<N> &list) {
    se::HandleObject array(se::Object::createArrayObject(list.size()));
    for (uint32_t i = 0; i < list.size(); ++i) array->setArrayElement(i, se::Value(list[i]));
    to.setObject(array.get());
    return true;
}
} // namespace

bool retInts(se::Value &to, const std::vector<int> &list) { return retNumbers(to, list); }
bool retUints(se::Value &to, const std::vector<unsigned> &list) { return retNumbers(to, list); }

const std::vector<int> &cachedIndices(const std::map<std::string, std::vector<int>> &map, const std::string &name) {
    static const std::vector<int> none;
    const auto it = map.find(name);
    return it != map.end() ? it->second : none;
}

bool retNewRectangle(se::Value &to) { return ox::bindgen::retOwned(to, dragonBones::Rectangle{}); }

void setFrame(dragonBones::TextureData &texture, const dragonBones::Rectangle *frame) {
    texture.setFrame(frame ? new dragonBones::Rectangle(*frame) : nullptr);
}

void addBone(dragonBones::Armature &armature, dragonBones::Bone *bone) {
    if (bone && bone->getArmature() == &armature) armature._addBone(bone);
}

void addSlot(dragonBones::Armature &armature, dragonBones::Slot *slot) {
    if (slot && slot->getArmature() == &armature) armature._addSlot(slot);
}

void initBone(dragonBones::Bone &bone, dragonBones::BoneData *data, dragonBones::Armature *armature) {
    if (!data || !armature || bone.getArmature() != armature || !armature->getArmatureData() ||
        armature->getArmatureData()->getBone(data->name) != data) {
        return;
    }
    bone.init(data, armature);
}

bool setChildArmature(dragonBones::Slot &slot, dragonBones::Armature *child) {
    if (child) {
        if (child->getParent() || child->isDisposed()) return false;
        for (dragonBones::Armature *up = slot.getArmature(); up; up = up->getParent() ? up->getParent()->getArmature() : nullptr) {
            if (up == child) return false;
        }
    }
    slot.setChildArmature(child);
    return true;
}

namespace {
void detachScriptObjects(void *native) {
    while (se::Object *obj = se::conversions::findObjectForPtr(native, nullptr)) obj->clearPrivateData(true);
}
} // namespace

namespace {
// Whether a live container of kind C (not one in its pool) holds the record.
template <typename C, typename R, typename Map>
bool heldByAny(const R *record, Map C::*records) {
    for (dragonBones::BaseObject *object : dragonBones::BaseObject::getAllObjects()) {
        auto *container = dynamic_cast<C *>(object);
        if (!container || container->isInPool()) continue;
        for (const auto &entry : container->*records) {
            if (entry.second == record) return true;
        }
    }
    return false;
}
} // namespace

void addArmature(dragonBones::DragonBonesData &data, dragonBones::ArmatureData *armature) {
    if (armature && !heldByAny(armature, &dragonBones::DragonBonesData::armatures)) data.addArmature(armature);
}

void addTexture(dragonBones::TextureAtlasData &atlas, dragonBones::TextureData *texture) {
    if (texture && !heldByAny(texture, &dragonBones::TextureAtlasData::textures)) atlas.addTexture(texture);
}

namespace {
// Whether a record outside the data or atlas names it as parent (set from script).
bool namedAsParentElsewhere(const dragonBones::SharedRecord &record) {
    const auto *data = dynamic_cast<const dragonBones::DragonBonesData *>(&record);
    const auto *atlas = dynamic_cast<const dragonBones::TextureAtlasData *>(&record);
    const auto holds = [](const auto &map, const auto *entry) {
        return std::any_of(map.begin(), map.end(), [entry](const auto &named) { return named.second == entry; });
    };
    for (dragonBones::BaseObject *object : dragonBones::BaseObject::getAllObjects()) {
        if (object->isInPool()) continue;
        if (const auto *armature = dynamic_cast<const dragonBones::ArmatureData *>(object);
            armature && data && armature->parent == data && !holds(data->armatures, armature)) {
            return true;
        }
        if (const auto *texture = dynamic_cast<const dragonBones::TextureData *>(object);
            texture && atlas && texture->parent == atlas && !holds(atlas->textures, texture)) {
            return true;
        }
    }
    return false;
}

bool actionOf(const dragonBones::ArmatureData &data, const dragonBones::ActionData *action) {
    const auto in = [action](const std::vector<dragonBones::ActionData *> &list) {
        return std::find(list.begin(), list.end(), action) != list.end();
    };
    return in(data.defaultActions) || in(data.actions);
}
} // namespace

bool returnToPool(dragonBones::BaseObject &object) {
    auto *record = dynamic_cast<dragonBones::SharedRecord *>(&object);
    const char *refusal = !record || record->isInPool()                     ? "the runtime owns it"
                          : record->users() > 0                              ? "armatures still use it"
                          : dragonBones::BaseFactory::anyKeeps(record)       ? "a factory keeps it"
                          : namedAsParentElsewhere(*record)                  ? "another record names it as parent"
                                                                             : nullptr;
    OX_WARN_FAIL_IF(refusal, false, "dragonBones: returnToPool refused for object %u: %s", object.hashCode, refusal);
    record->returnToPool();
    return true;
}

void setArmatureData(dragonBones::Armature &armature, dragonBones::ArmatureData *data) {
    OX_WARN_FAIL_IF(data && !armature._retainExportsOf(*data), ,
                    "dragonBones: Armature._armatureData refused: no live export lists the armature data");
    armature._armatureData = data;
}

void setReplacedAtlas(dragonBones::Armature &armature, dragonBones::TextureAtlasData *atlas) {
    OX_WARN_FAIL_IF(atlas && atlas->isInPool(), , "dragonBones: Armature._replaceTextureAtlasData refused: the atlas is in its pool");
    if (atlas) armature._retain(atlas);
    armature._replaceTextureAtlasData = atlas;
}

namespace {

// Points `field` at a record of a live export, which `armature` then holds; a record no live export
// lists (or an object without armature to hold it) is refused with a line naming `what`.
template <typename Record>
void setHeldRecord(Record *&field, Record *data, dragonBones::Armature *armature, const char *what) {
    dragonBones::DragonBonesData *holder = data ? dragonBones::DragonBonesData::holderOf(*data) : nullptr;
    OX_WARN_FAIL_IF(data && (!holder || !armature), , "dragonBones: %s refused: no live export lists the record", what);
    if (holder) armature->_retain(holder);
    field = data;
}

} // namespace

void setBoneData(dragonBones::Bone &bone, dragonBones::BoneData *data) {
    setHeldRecord(bone._boneData, data, bone.getArmature(), "Bone._boneData");
}

void setAnimationData(dragonBones::AnimationState &state, dragonBones::AnimationData *data) {
    setHeldRecord(state._animationData, data, state.getArmature(), "AnimationState._animationData");
}

namespace {

// Armatures script named a parent slot for that does not show them, by that slot.
std::unordered_multimap<const dragonBones::Slot *, dragonBones::Armature *> &namedParents() {
    static ProcessLifetime<std::unordered_multimap<const dragonBones::Slot *, dragonBones::Armature *>> named;
    return *named;
}

bool shows(const dragonBones::Slot &slot, const dragonBones::Armature &armature) {
    const auto &displays = slot.getDisplayList();
    return std::any_of(displays.begin(), displays.end(), [&armature](const dragonBones::DisplayPair &pair) {
        return pair.first == &armature && pair.second == dragonBones::DisplayType::Armature;
    });
}

void forgetNamedParentOf(const dragonBones::Armature &armature) {
    for (auto it = namedParents().begin(); it != namedParents().end();) {
        it = it->second == &armature ? namedParents().erase(it) : std::next(it);
    }
}

} // namespace

void setArmatureParent(dragonBones::Armature &armature, dragonBones::Slot *slot) {
    for (dragonBones::Armature *up = slot ? slot->getArmature() : nullptr; up;
         up = up->getParent() ? up->getParent()->getArmature() : nullptr) {
        OX_WARN_FAIL_IF(up == &armature, , "dragonBones: Armature._parent refused: the slot lies in the armature or below it");
    }
    if (!namedParents().empty()) forgetNamedParentOf(armature);
    armature._parent = slot;
    if (slot && !shows(*slot, armature)) namedParents().emplace(slot, &armature);
}

bool shownBySlot(const dragonBones::Armature &armature) {
    const dragonBones::Slot *slot = armature.getParent();
    return slot && dragonBones::BaseObject::isLive(slot) && !slot->isInPool() && shows(*slot, armature);
}

void forgetRecycled(const dragonBones::BaseObject *object) {
    if (namedParents().empty()) return; // the common case: every recycled object passes here
    if (const auto *armature = dynamic_cast<const dragonBones::Armature *>(object)) {
        forgetNamedParentOf(*armature);
        return;
    }
    const auto *slot = dynamic_cast<const dragonBones::Slot *>(object);
    if (!slot) return;
    auto range = namedParents().equal_range(slot);
    for (auto it = range.first; it != range.second; ++it) {
        if (it->second->_parent == slot) it->second->_parent = nullptr;
    }
    namedParents().erase(slot);
}

void bufferAction(dragonBones::Armature &armature, const dragonBones::EventObject &action, bool append) {
    const dragonBones::ArmatureData *data = armature.getArmatureData();
    OX_WARN_FAIL_IF(action.actionData && (!data || !actionOf(*data, action.actionData)), ,
                    "dragonBones: _bufferAction refused: the action is not one of the armature's own");
    auto *copy = dragonBones::BaseObject::borrowObject<dragonBones::EventObject>();
    copy->time = action.time;
    copy->type = action.type;
    copy->name = action.name;
    copy->armature = &armature;
    copy->actionData = action.actionData;
    armature._bufferAction(copy, append);
}

void initAnimation(dragonBones::Animation &animation, dragonBones::Armature *armature) {
    if (armature && armature->getAnimation() == &animation) animation.init(armature);
}

void setClock(dragonBones::WorldClock &clock, dragonBones::WorldClock *parent) {
    for (dragonBones::WorldClock *up = parent; up; up = up->getClock()) {
        if (up == &clock) return;
    }
    clock.setClock(parent);
}

dragonBones::WorldClock *worldClock() { return dragonBones::OXFactory::getClock(); }

void destroyFactory() {
    // Every script factory (the singleton's, and those script made, which point at the world) is
    // found by its class; a rare call, so the walk over the map is fine.
    if (se::NativePtrToObjectMap::isValid()) {
        se::Class *factoryClass = JSBClassType::findClass<dragonBones::OXFactory>(nullptr);
        std::vector<void *> factories;
        for (const auto &[native, object] : se::NativePtrToObjectMap::instance()) {
            if (factoryClass && object->_getClass() == factoryClass) factories.push_back(native);
        }
        for (void *factory : factories) detachScriptObjects(factory);
    }
    dragonBones::OXFactory::destroyFactory();
}

void destroyCacheMgr() {
    if (dragonBones::ArmatureCacheMgr::hasInstance()) detachScriptObjects(dragonBones::ArmatureCacheMgr::getInstance());
    dragonBones::ArmatureCacheMgr::destroyInstance();
}

bool dbInit(dragonBones::OXArmatureDisplay &display, dragonBones::Armature *armature) {
    if (armature && armature->getProxy() != &display) return false;
    display.dbInit(armature);
    return true;
}

bool dbClear(dragonBones::OXArmatureDisplay & /*display*/) {
    OX_LOGW("dragonBones: dbClear is the armature's; dispose the display to let its armature go");
    return false;
}

void keepArgument(se::State &s, const char *key) {
    if (se::Object *self = s.receiver(); self && !s.argList().empty()) self->setProperty(key, s.argList()[0]);
}

const dragonBones::BaseObject *originOwner(const dragonBones::TransformObject &object) {
    const auto *bone = dynamic_cast<const dragonBones::Bone *>(&object);
    return bone ? bone->getBoneData() : nullptr;
}

} // namespace ox::db_bind
