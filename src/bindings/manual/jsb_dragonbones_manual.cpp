#include "bindings/auto/jsb_dragonbones_manual_auto.h"

#include <algorithm>
#include <functional>
#include <map>
#include <string>
#include <unordered_map>
#include <vector>

#include "base/Log.h"
#include "base/Ptr.h"
#include "bindings/auto-editor-support/jsb_dragonbones_conversions.h"
#include "bindings/auto/jsb_auto_runtime.h"
#include "bindings/conversions/jsb_conversions_pointer.h"
#include "script/jswrapper/v8/NativePtrToObjectMap.h"
#include "script/jswrapper/v8/SeApi.h"
#include "bindings/manual/internal/ScriptArgs.h"
#include "editor-support/dragonbones/OXArmatureDisplay.h"
#include "editor-support/dragonbones/OXFactory.h"
#include "editor-support/middleware/MiddlewareManager.h"
#include "editor-support/middleware/Texture2D.h"
#include "layers/dragonbones/Animation.h"
#include "layers/dragonbones/Armature.h"
#include "layers/dragonbones/BaseObject.h"
#include "layers/dragonbones/Bone.h"
#include "layers/dragonbones/DragonBones.h"
#include "layers/dragonbones/DragonBonesData.h"
#include "layers/dragonbones/Slot.h"
#include "layers/dragonbones/TextureAtlasData.h"

namespace ox::dragonbones_manual {

using ox::jsb_internal::textArg;
using dragonBones::Armature;
using dragonBones::OXArmatureDisplay;
using dragonBones::Slot;

template <typename T>
T *self(se::State &s) {
    return ox::bindgen::receiverAs<T>(s);
}

bool countIs(se::State &s, size_t expected) {
    if (s.argList().size() == expected) return true;
    JSB_REPORT_ARGC(s.argList().size(), expected);
    return false;
}

// A display argument: an engine display's script object, or undefined or null for none. Script
// never hands the runtime an address of something else.
bool displayArg(const se::Value &v, OXArmatureDisplay **out) { return ox::bindgen::arg(v, out); }

// The display an armature is shown by, as the engine's display (none for other displays).
OXArmatureDisplay *displayOf(const Armature &armature) {
    auto *display = dynamic_cast<OXArmatureDisplay *>(armature.getProxy());
    return display && armature.getDisplay() == display ? display : nullptr;
}

// Textures script gave armatures in place of their atlases' ones: each stays alive while its
// armature names it, and an armature recycled lets it go.
std::unordered_map<const Armature *, ox::IntrusivePtr<ox::middleware::Texture2D>> &replacedTextures() {
    static auto *textures = new std::unordered_map<const Armature *, ox::IntrusivePtr<ox::middleware::Texture2D>>();
    return *textures;
}

template <typename Map>
bool retNameMap(se::Value &to, const Map &map) {
    se::HandleObject object(se::Object::createPlainObject());
    se::Value value;
    for (const auto &[name, record] : map) {
        if (name.empty()) continue;
        if (!ox::bindgen::retPtr(value, record)) return false;
        object->setProperty(name, value);
    }
    to.setObject(object.get());
    return true;
}

template <typename T>
bool retList(se::Value &to, const std::vector<T *> &list) {
    se::HandleObject array(se::Object::createArrayObject(list.size()));
    se::Value value;
    for (uint32_t i = 0; i < list.size(); ++i) {
        if (!ox::bindgen::retPtr(value, list[i])) return false;
        array->setArrayElement(i, value);
    }
    to.setObject(array.get());
    return true;
}

bool js_orvixkit_dragonbones_Slot_get_globalTransformMatrix(se::State &s) { // NOLINT(readability-identifier-naming)
    auto *slot = self<Slot>(s);
    if (!slot) return true;
    JSB_CHECK(ox::db_bind::retMember(s.result(), ox::db_bind::member(&slot->globalTransformMatrix, slot)),
              "js_orvixkit_dragonbones_Slot_get_globalTransformMatrix", "Error processing arguments");
    return true;
}

bool js_orvixkit_dragonbones_Animation_get_animations(se::State &s) { // NOLINT(readability-identifier-naming)
    auto *animation = self<dragonBones::Animation>(s);
    if (!animation) return true;
    JSB_CHECK(retNameMap(s.result(), animation->animations), "js_orvixkit_dragonbones_Animation_get_animations",
              "Convert dragonBones::AnimationData to se::Value failed!");
    return true;
}

// A member of an armature without arguments whose result `convert` writes.
template <typename Convert>
bool armatureResult(se::State &s, const char *name, const char *failure, Convert convert) {
    if (!countIs(s, 0)) return false;
    auto *armature = self<Armature>(s);
    if (!armature) return true;
    JSB_CHECK(convert(*armature), name, "%s", failure);
    return true;
}

bool js_orvixkit_dragonbones_Armature_getDisplay(se::State &s) { // NOLINT(readability-identifier-naming)
    return armatureResult(s, "js_orvixkit_dragonbones_Armature_getDisplay", "Error processing arguments",
                          [&](Armature &a) { return ox::bindgen::retPtr(s.result(), displayOf(a)); });
}

bool js_orvixkit_dragonbones_Armature_getSlots(se::State &s) { // NOLINT(readability-identifier-naming)
    return armatureResult(s, "js_orvixkit_dragonbones_Armature_getSlots", "Convert getSlots to se::Value failed!",
                          [&](Armature &a) { return retList(s.result(), a.getSlots()); });
}

bool js_orvixkit_dragonbones_Armature_getBones(se::State &s) { // NOLINT(readability-identifier-naming)
    return armatureResult(s, "js_orvixkit_dragonbones_Armature_getBones", "Convert getBones to se::Value failed!",
                          [&](Armature &a) { return retList(s.result(), a.getBones()); });
}

bool js_orvixkit_dragonbones_Armature_getReplacedTexture(se::State &s) { // NOLINT(readability-identifier-naming)
    return armatureResult(s, "js_orvixkit_dragonbones_Armature_getReplacedTexture", "Error processing arguments",
                          [&](Armature &a) {
                              const auto it = replacedTextures().find(&a);
                              const bool held = it != replacedTextures().end() && a.getReplacedTexture() == it->second.get();
                              return ox::bindgen::retPtr(s.result(), held ? it->second.get() : nullptr);
                          });
}

template <typename Found>
bool byDisplay(se::State &s, const char *name, Found (Armature::*find)(void *) const) {
    if (!countIs(s, 1)) return false;
    OXArmatureDisplay *display = nullptr;
    JSB_CHECK(displayArg(s.argList()[0], &display), name, "Error processing arguments");
    auto *armature = self<Armature>(s);
    if (!armature) return true;
    JSB_CHECK(ox::bindgen::retPtr(s.result(), (armature->*find)(display)), name, "Error processing arguments");
    return true;
}

bool js_orvixkit_dragonbones_Armature_getBoneByDisplay(se::State &s) { // NOLINT(readability-identifier-naming)
    return byDisplay(s, "js_orvixkit_dragonbones_Armature_getBoneByDisplay", &Armature::getBoneByDisplay);
}

bool js_orvixkit_dragonbones_Armature_getSlotByDisplay(se::State &s) { // NOLINT(readability-identifier-naming)
    return byDisplay(s, "js_orvixkit_dragonbones_Armature_getSlotByDisplay", &Armature::getSlotByDisplay);
}

bool js_orvixkit_dragonbones_Armature_setReplacedTexture(se::State &s) { // NOLINT(readability-identifier-naming)
    if (!countIs(s, 1)) return false;
    ox::middleware::Texture2D *texture = nullptr;
    JSB_CHECK(ox::bindgen::arg(s.argList()[0], &texture), "js_orvixkit_dragonbones_Armature_setReplacedTexture",
              "Error processing arguments");
    auto *armature = self<Armature>(s);
    if (!armature) return true;
    if (texture) {
        replacedTextures()[armature] = texture;
    }
    armature->setReplacedTexture(texture);
    if (!texture) replacedTextures().erase(armature);
    return true;
}


template <typename Map>
bool armatureDataMap(se::State &s, const char *name, const char *failure, Map dragonBones::ArmatureData::*map) {
    auto *data = self<dragonBones::ArmatureData>(s);
    if (!data) return true;
    JSB_CHECK(retNameMap(s.result(), data->*map), name, "%s", failure);
    return true;
}

bool js_orvixkit_dragonbones_ArmatureData_get_animations(se::State &s) { // NOLINT(readability-identifier-naming)
    return armatureDataMap(s, "js_orvixkit_dragonbones_ArmatureData_get_animations",
                           "Convert dragonBones::AnimationData to se::Value failed!", &dragonBones::ArmatureData::animations);
}

bool js_orvixkit_dragonbones_ArmatureData_get_bones(se::State &s) { // NOLINT(readability-identifier-naming)
    return armatureDataMap(s, "js_orvixkit_dragonbones_ArmatureData_get_bones", "Error processing arguments",
                           &dragonBones::ArmatureData::bones);
}

bool js_orvixkit_dragonbones_ArmatureData_get_skins(se::State &s) { // NOLINT(readability-identifier-naming)
    return armatureDataMap(s, "js_orvixkit_dragonbones_ArmatureData_get_skins", "Error processing arguments",
                           &dragonBones::ArmatureData::skins);
}

bool js_orvixkit_dragonbones_ArmatureData_get_slots(se::State &s) { // NOLINT(readability-identifier-naming)
    return armatureDataMap(s, "js_orvixkit_dragonbones_ArmatureData_get_slots", "Error processing arguments",
                           &dragonBones::ArmatureData::slots);
}

bool js_orvixkit_dragonbones_DragonBonesData_get_armatureNames(se::State &s) { // NOLINT(readability-identifier-naming)
    auto *data = self<dragonBones::DragonBonesData>(s);
    if (!data) return true;
    JSB_CHECK(ox::bindgen::ret(s.result(), data->getArmatureNames()),
              "js_orvixkit_dragonbones_DragonBonesData_get_armatureNames", "Convert ArmatureNames to se::Value failed!");
    return true;
}

bool js_orvixkit_dragonbones_Slot_get_displayIndex(se::State &s) { // NOLINT(readability-identifier-naming)
    if (auto *slot = self<Slot>(s)) s.result().setInt32(slot->getDisplayIndex());
    return true;
}

bool js_orvixkit_dragonbones_Slot_set_displayIndex(se::State &s) { // NOLINT(readability-identifier-naming)
    const int32_t index = s.argList()[0].toInt32();
    if (auto *slot = self<Slot>(s)) slot->setDisplayIndex(index);
    return true;
}

bool js_orvixkit_dragonbones_Slot_getDisplay(se::State &s) { // NOLINT(readability-identifier-naming)
    auto *slot = self<Slot>(s);
    if (!slot) return true;
    // A slot's display is an engine display only when it shows a child armature.
    Armature *child = slot->getChildArmature();
    OXArmatureDisplay *display = child && slot->getDisplay() == child ? displayOf(*child) : nullptr;
    JSB_CHECK(ox::bindgen::retPtr(s.result(), display), "js_orvixkit_dragonbones_Slot_getDisplay",
              "Convert dragonBones::DBOXSprite to se::Value failed!");
    return true;
}

// A display shows its armature in the slot (a child armature); null empties the slot's current
// display. Anything else the runtime would take for a display of another kind is refused.
bool js_orvixkit_dragonbones_Slot_setDisplay(se::State &s) { // NOLINT(readability-identifier-naming)
    if (!countIs(s, 2)) return false;
    OXArmatureDisplay *display = nullptr;
    JSB_CHECK(displayArg(s.argList()[0], &display), "js_orvixkit_dragonbones_Slot_setDisplay",
              "Convert se::Value to dragonBones::DBOXSprite failed!");
    const auto type = static_cast<dragonBones::DisplayType>(s.argList()[1].toInt32());
    auto *slot = self<Slot>(s);
    if (!slot) return true;
    if (!display) {
        slot->setDisplay(nullptr, type);
        return true;
    }
    JSB_CHECK(type == dragonBones::DisplayType::Armature && display->armature() &&
                  ox::db_bind::setChildArmature(*slot, display->armature()),
              "js_orvixkit_dragonbones_Slot_setDisplay", "Convert se::Value to dragonBones::DBOXSprite failed!");
    return true;
}

bool js_orvixkit_dragonbones_BaseFactory_parseTextureAtlasData(se::State &s) { // NOLINT(readability-identifier-naming)
    const auto &args = s.argList();
    if (args.size() < 2 || args.size() > 4) {
        JSB_REPORT_ARGC(args.size(), 4);
        return false;
    }
    const char *name = "js_orvixkit_dragonbones_BaseFactory_parseTextureAtlasData";
    std::string rawData;
    std::string atlasName;
    ox::middleware::Texture2D *texture = nullptr;
    JSB_CHECK(textArg(args[0], &rawData) && ox::bindgen::arg(args[1], &texture), name, "Error processing arguments");
    JSB_CHECK(args.size() < 3 || textArg(args[2], &atlasName), name, "Error processing arguments");
    const float scale = args.size() == 4 ? args[3].toFloat() : 1.0F;
    auto *factory = self<dragonBones::BaseFactory>(s);
    if (!factory) return true;
    JSB_CHECK(ox::bindgen::retPtr(s.result(), factory->parseTextureAtlasData(rawData.c_str(), texture, atlasName, scale)),
              name, "Error processing arguments");
    return true;
}

// A script object whose runtime object went back to its pool (or was freed) has none left: the
// call is refused with a line rather than doing nothing, as script asked for a return.
bool js_dragonBones_BaseObject_returnToPool(se::State &s) { // NOLINT(readability-identifier-naming)
    if (!countIs(s, 0)) return false;
    auto *object = self<dragonBones::BaseObject>(s);
    OX_FAIL_IF(!object || !dragonBones::BaseObject::isLive(object), true,
               "dragonBones: returnToPool on an object that has no runtime object (returned or freed)");
    ox::db_bind::returnToPool(*object);
    return true;
}

// Script objects of a runtime object the runtime recycles or frees lose it (as do the views of its
// value members): no later call reaches the pooled or freed object, and a later hand-out of the
// address makes a fresh script object. Objects script owns keep theirs; only the mapping goes.
void unmapRecycled(dragonBones::BaseObject *object, int /*kind*/) {
    if (auto *armature = dynamic_cast<Armature *>(object)) replacedTextures().erase(armature);
    ox::db_bind::forgetRecycled(object);
    if (!se::NativePtrToObjectMap::isValid()) return;
    ox::db_bind::endMemberViews(object);
    se::conversions::unmapFreed(object);
}

// After the script engine: the world goes first (it returns what it buffered and lets go of
// the armatures that outlive it), then every runtime object goes back to its pool (through the
// callback above while the map still exists) and the pools are emptied. Emptying the pools first
// would free objects the world still had to return.
void cleanUpAfterScript() {
    if (!dragonBones::OXFactory::isInit()) return;
    dragonBones::BaseObject::setPoolLimitEnabled(false);
    // A manager made now would make script arrays without a script engine: only one still there.
    if (auto *manager = ox::middleware::MiddlewareManager::peekInstance()) {
        manager->removeTimer(dragonBones::OXFactory::getFactory());
    }
    dragonBones::OXFactory::destroyFactory();
    std::vector<dragonBones::BaseObject *> objects = dragonBones::BaseObject::getAllObjects();
    OX_LOGI("Starting to cleanup dragonbones object, count: %d\n", static_cast<int>(objects.size()));
    // Owners go first: an owner's clearing returns what it owns, so an owned object returned
    // before it would be returned twice. Top-level armatures (no live slot shows them, whatever
    // parent script named) own their bones, slots, animation,
    // actions and child armatures; parsed data and atlases own every record parsed into them.
    // What is left after them has no live owner; oldest first keeps the order reproducible.
    std::sort(objects.begin(), objects.end(),
              [](const dragonBones::BaseObject *a, const dragonBones::BaseObject *b) { return a->hashCode < b->hashCode; });
    const auto topLevelArmature = [](dragonBones::BaseObject *object) {
        const auto *armature = dynamic_cast<Armature *>(object);
        return armature != nullptr && !ox::db_bind::shownBySlot(*armature);
    };
    const auto sharedRecord = [](dragonBones::BaseObject *object) {
        return dynamic_cast<dragonBones::SharedRecord *>(object) != nullptr;
    };
    const auto anyObject = [](dragonBones::BaseObject * /*object*/) { return true; };
    const std::function<bool(dragonBones::BaseObject *)> owners[] = {topLevelArmature, sharedRecord, anyObject};
    for (const auto &isOwner : owners) {
        for (dragonBones::BaseObject *object : objects) {
            // Liveness first: nothing is read at the address of an object freed meanwhile.
            if (dragonBones::BaseObject::isLive(object) && !object->isInPool() && isOwner(object)) object->returnToPool();
        }
    }
    dragonBones::BaseObject::clearPool(0);
    dragonBones::BaseObject::setPoolLimitEnabled(true);
}

// What the DragonBones module's manual registrar ends with: the unmapping of runtime objects the
// runtime recycles or frees, and the factory's end after the script engine.
bool registerExtras(se::Object * /*global*/) {
    dragonBones::BaseObject::setObjectRecycleOrDestroyCallback(unmapRecycled);
    se::ScriptEngine *engine = se::ScriptEngine::getInstance();
    engine->addBeforeCleanupHook([] { replacedTextures().clear(); });
    engine->addAfterCleanupHook(cleanUpAfterScript);
    return true;
}

} // namespace ox::dragonbones_manual
