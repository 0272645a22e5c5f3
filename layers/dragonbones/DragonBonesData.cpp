#include "layers/dragonbones/DragonBonesData.h"

#include <algorithm>
#include <unordered_map>
#include <unordered_set>

namespace dragonBones {
namespace {

template <class Map>
void returnAll(Map &map) {
    for (auto &entry : map) {
        entry.second->returnToPool();
    }
    map.clear();
}

template <class Vector>
void returnEach(Vector &list) {
    for (auto *item : list) {
        if (item != nullptr) {
            item->returnToPool();
        }
    }
    list.clear();
}

template <class Map>
typename Map::mapped_type findIn(const Map &map, const std::string &key) {
    const auto it = map.find(key);
    return it != map.end() ? it->second : nullptr;
}

template <class Map, class T>
bool addNamed(Map &map, T *value) {
    if (value == nullptr || map.count(value->name) != 0) {
        return false;
    }
    map.emplace(value->name, value);
    return true;
}

} // namespace

void BoneData::_onClear() {
    _holds.release();
    inheritTranslation = inheritRotation = inheritScale = inheritReflection = true;
    length = 0.0F;
    name.clear();
    transform.identity();
    parent = nullptr;
}

void SlotData::_onClear() {
    _holds.release();
    blendMode = BlendMode::Normal;
    displayIndex = 0;
    zOrder = 0;
    name.clear();
    color.identity();
    parent = nullptr;
}

void SkinData::addDisplay(const std::string &slotName, DisplayData *display) {
    if (display != nullptr) {
        display->parent = this;
    }
    displays[slotName].push_back(display);
}

DisplayData *SkinData::getDisplay(const std::string &slotName, const std::string &displayName) const {
    if (const auto *list = getDisplays(slotName)) {
        for (DisplayData *display : *list) {
            if (display != nullptr && display->name == displayName) {
                return display;
            }
        }
    }
    return nullptr;
}

const std::vector<DisplayData *> *SkinData::getDisplays(const std::string &slotName) const {
    const auto it = displays.find(slotName);
    return it != displays.end() ? &it->second : nullptr;
}

void SkinData::_onClear() {
    for (auto &entry : displays) {
        returnEach(entry.second);
    }
    displays.clear();
    name.clear();
}

void IKConstraintData::_onClear() {
    name.clear();
    bone = target = root = nullptr;
    bendPositive = true;
    chain = 0;
    weight = 1.0F;
}

void ActionData::_onClear() {
    type = ActionType::Play;
    name.clear();
    bone = nullptr;
    slot = nullptr;
    ints.clear();
    floats.clear();
    strings.clear();
}

void TimelineData::_onClear() {
    type = TimelineType::BoneAll;
    offset = 0;
    frameIndicesOffset = -1;
}

void AnimationData::_onClear() {
    _holds.release();
    frameCount = 0;
    frameOffset = frameIntOffset = frameFloatOffset = 0;
    playTimes = 1;
    duration = 0.0F;
    fadeInTime = 0.0F;
    scale = 1.0F;
    name.clear();
    boneCachedFrameIndices.clear();
    slotCachedFrameIndices.clear();
    for (auto *timelines : {&boneTimelines, &slotTimelines, &constraintTimelines}) {
        for (auto &entry : *timelines) {
            returnEach(entry.second);
        }
        timelines->clear();
    }
    for (TimelineData **timeline : {&actionTimeline, &zOrderTimeline}) {
        if (*timeline != nullptr) {
            (*timeline)->returnToPool();
            *timeline = nullptr;
        }
    }
    parent = nullptr;
}

void AnimationData::cacheFrames(unsigned frameRate) {
    boneCachedFrameIndices.clear();
    slotCachedFrameIndices.clear();
    if (frameRate == 0 || parent == nullptr) {
        return;
    }
    // A rate or a duration from a file must not size a huge list: cache at most ten minutes.
    const double frames = std::min(static_cast<double>(duration) * frameRate, 600.0 * frameRate);
    const std::size_t count = static_cast<std::size_t>(std::min(std::max(frames, 0.0), 1.0e6)) + 1;
    for (const auto &bone : parent->bones) {
        boneCachedFrameIndices[bone.first].assign(count, -1);
    }
    for (const auto &slot : parent->slots) {
        slotCachedFrameIndices[slot.first].assign(count, -1);
    }
}

const std::vector<TimelineData *> *AnimationData::getBoneTimelines(const std::string &boneName) const {
    const auto it = boneTimelines.find(boneName);
    return it != boneTimelines.end() ? &it->second : nullptr;
}

const std::vector<TimelineData *> *AnimationData::getSlotTimelines(const std::string &slotName) const {
    const auto it = slotTimelines.find(slotName);
    return it != slotTimelines.end() ? &it->second : nullptr;
}

const std::vector<TimelineData *> *AnimationData::getConstraintTimelines(const std::string &constraintName) const {
    const auto it = constraintTimelines.find(constraintName);
    return it != constraintTimelines.end() ? &it->second : nullptr;
}

bool ArmatureData::addBone(BoneData *value) {
    if (!addNamed(bones, value)) {
        return false;
    }
    _bonesInFileOrder.push_back(value);
    sortedBones.push_back(value);
    return true;
}

bool ArmatureData::addSlot(SlotData *value) {
    if (!addNamed(slots, value)) {
        return false;
    }
    // After the last slot of its zOrder or below: slots come in draw order, so this appends and
    // adding them one by one stays linear (a re-sort per slot made big files quadratic).
    const bool last = sortedSlots.empty() || sortedSlots.back()->zOrder <= value->zOrder;
    sortedSlots.insert(last ? sortedSlots.end()
                            : std::upper_bound(sortedSlots.begin(), sortedSlots.end(), value,
                                               [](const SlotData *l, const SlotData *r) { return l->zOrder < r->zOrder; }),
                       value);
    return true;
}

bool ArmatureData::addSkin(SkinData *value) {
    if (!addNamed(skins, value)) {
        return false;
    }
    if (defaultSkin == nullptr || value->name == "default") {
        defaultSkin = value;
    }
    return true;
}

bool ArmatureData::addAnimation(AnimationData *value) {
    if (!addNamed(animations, value)) {
        return false;
    }
    value->parent = this;
    animationNames.push_back(value->name);
    if (defaultAnimation == nullptr) {
        defaultAnimation = value;
    }
    return true;
}

void ArmatureData::addConstraint(IKConstraintData *value) { constraints.push_back(value); }

void ArmatureData::addAction(ActionData *value) { defaultActions.push_back(value); }

std::size_t ArmatureData::addFrameAction(ActionData *value) {
    actions.push_back(value);
    return actions.size() - 1;
}

bool ArmatureData::sortBones() {
    // Repeated passes over file order: a bone is placed once its parent is and every constraint
    // rooted at it has its target placed, so the constraint is solved within the root's update.
    // A pass that places nothing leaves the constraints aside once (a target below its own root
    // cannot come first); placing nothing then means the parents form a cycle or lie outside.
    std::unordered_map<const BoneData *, std::vector<const BoneData *>> targetsOf;
    for (const IKConstraintData *constraint : constraints) {
        if (constraint->root != nullptr && constraint->target != nullptr) {
            targetsOf[constraint->root].push_back(constraint->target);
        }
    }
    std::vector<BoneData *> sorted;
    std::vector<BoneData *> remaining = _bonesInFileOrder;
    std::unordered_set<const BoneData *> placed;
    bool waitForTargets = true;
    while (!remaining.empty()) {
        std::vector<BoneData *> next;
        for (BoneData *bone : remaining) {
            const bool ready = (bone->parent == nullptr || placed.count(bone->parent) != 0) &&
                               (!waitForTargets || std::all_of(targetsOf[bone].begin(), targetsOf[bone].end(),
                                                               [&](const BoneData *t) { return placed.count(t) != 0; }));
            if (ready) {
                placed.insert(bone);
                sorted.push_back(bone);
            } else {
                next.push_back(bone);
            }
        }
        if (next.size() == remaining.size()) {
            if (!waitForTargets) {
                return false;
            }
            waitForTargets = false;
        } else {
            waitForTargets = true;
        }
        remaining = std::move(next);
    }
    sortedBones = std::move(sorted);
    return true;
}

BoneData *ArmatureData::getBone(const std::string &boneName) const { return findIn(bones, boneName); }
SlotData *ArmatureData::getSlot(const std::string &slotName) const { return findIn(slots, slotName); }
SkinData *ArmatureData::getSkin(const std::string &skinName) const { return findIn(skins, skinName); }
AnimationData *ArmatureData::getAnimation(const std::string &animationName) const {
    return findIn(animations, animationName);
}

MeshDisplayData *ArmatureData::getMesh(const std::string &skinName, const std::string &slotName,
                                       const std::string &meshName) const {
    const SkinData *skin = getSkin(skinName);
    DisplayData *display = skin != nullptr ? skin->getDisplay(slotName, meshName) : nullptr;
    return display != nullptr && display->type == DisplayType::Mesh ? static_cast<MeshDisplayData *>(display)
                                                                     : nullptr;
}

void ArmatureData::_onClear() {
    _holds.release();
    returnEach(defaultActions);
    returnEach(actions);
    returnEach(constraints);
    returnAll(bones);
    returnAll(slots);
    returnAll(skins);
    returnAll(animations);
    type = ArmatureType::Armature;
    frameRate = 0;
    cacheFrameRate = 0;
    scale = 1.0F;
    name.clear();
    aabb.clear();
    animationNames.clear();
    sortedBones.clear();
    sortedSlots.clear();
    _bonesInFileOrder.clear();
    defaultSkin = nullptr;
    defaultAnimation = nullptr;
    parent = nullptr;
}

bool DragonBonesData::addArmature(ArmatureData *value) {
    if (!addNamed(armatures, value)) {
        return false;
    }
    value->parent = this;
    armatureNames.push_back(value->name);
    return true;
}

namespace {

// The first live, unpooled export the test accepts, trying the named one first.
template <class Holds>
DragonBonesData *findHolder(DragonBonesData *named, const Holds &holds) {
    const auto accepts = [&holds](const DragonBonesData &data) { return !data.isInPool() && holds(data); };
    if (BaseObject::isLive(named) && accepts(*named)) {
        return named;
    }
    for (BaseObject *object : BaseObject::getAllObjects()) {
        auto *data = dynamic_cast<DragonBonesData *>(object);
        if (data != nullptr && accepts(*data)) {
            return data;
        }
    }
    return nullptr;
}

} // namespace

DragonBonesData *DragonBonesData::holderOf(const ArmatureData &armature) {
    return findHolder(armature.parent, [&armature](const DragonBonesData &data) {
        return std::any_of(data.armatures.begin(), data.armatures.end(),
                           [&armature](const auto &named) { return named.second == &armature; });
    });
}

DragonBonesData *DragonBonesData::holderOf(const SkinData &skin) {
    return findHolder(nullptr, [&skin](const DragonBonesData &data) {
        return std::any_of(data.armatures.begin(), data.armatures.end(), [&skin](const auto &named) {
            return named.second != nullptr &&
                   std::any_of(named.second->skins.begin(), named.second->skins.end(),
                               [&skin](const auto &owned) { return owned.second == &skin; });
        });
    });
}

namespace {

// The live export one of whose armatures' maps (bones, slots, skins, animations) holds the record.
template <class Record, class Map>
DragonBonesData *holderIn(const Record &record, Map ArmatureData::*records) {
    return findHolder(nullptr, [&record, records](const DragonBonesData &data) {
        return std::any_of(data.armatures.begin(), data.armatures.end(), [&record, records](const auto &named) {
            const Map &map = named.second->*records;
            return std::any_of(map.begin(), map.end(), [&record](const auto &owned) { return owned.second == &record; });
        });
    });
}

} // namespace

DragonBonesData *DragonBonesData::holderOf(const BoneData &bone) { return holderIn(bone, &ArmatureData::bones); }
DragonBonesData *DragonBonesData::holderOf(const SlotData &slot) { return holderIn(slot, &ArmatureData::slots); }
DragonBonesData *DragonBonesData::holderOf(const AnimationData &animation) {
    return holderIn(animation, &ArmatureData::animations);
}

DragonBonesData *DragonBonesData::holderOf(const DisplayData &display) {
    const SkinData *skin = display.parent;
    if (skin == nullptr || !BaseObject::isLive(skin)) {
        return nullptr;
    }
    DragonBonesData *holder = holderOf(*skin);
    const auto *displays = holder != nullptr ? &skin->displays : nullptr;
    const bool listed = displays != nullptr && std::any_of(displays->begin(), displays->end(), [&display](const auto &slot) {
        return std::find(slot.second.begin(), slot.second.end(), &display) != slot.second.end();
    });
    return listed ? holder : nullptr;
}

namespace {

// The export a linked record lies in (an export is its own).
template <class Record>
DragonBonesData *exportOf(const Record &record) {
    return DragonBonesData::holderOf(record);
}
DragonBonesData *exportOf(DragonBonesData &data) { return BaseObject::isLive(&data) && !data.isInPool() ? &data : nullptr; }

// Points a record's link at a record of any export once the record may name it (linkTo).
template <class Self, class T>
bool setLink(ExportHolds &holds, const Self &self, T *&link, T *value, const char *what) {
    if (value != nullptr && !linkTo(holds, DragonBonesData::holderOf(self), exportOf(*value), what)) {
        return false;
    }
    link = value;
    return true;
}

} // namespace

bool BoneData::setParent(BoneData *value) { return setLink(_holds, *this, parent, value, "BoneData.setParent"); }
bool SlotData::setParent(BoneData *value) { return setLink(_holds, *this, parent, value, "SlotData.setParent"); }
bool AnimationData::setParent(ArmatureData *value) { return setLink(_holds, *this, parent, value, "AnimationData.setParent"); }
bool ArmatureData::setDefaultSkin(SkinData *value) {
    return setLink(_holds, *this, defaultSkin, value, "ArmatureData.setDefaultSkin");
}
bool ArmatureData::setDefaultAnimation(AnimationData *value) {
    return setLink(_holds, *this, defaultAnimation, value, "ArmatureData.setDefaultAnimation");
}
bool ArmatureData::setParent(DragonBonesData *value) { return setLink(_holds, *this, parent, value, "ArmatureData.setParent"); }

ArmatureData *DragonBonesData::getArmature(const std::string &armatureName) const {
    return findIn(armatures, armatureName);
}

void DragonBonesData::_onClear() {
    SharedRecord::_onClear();
    returnAll(armatures);
    frameRate = 0;
    version.clear();
    name.clear();
    frameIndices.clear();
    armatureNames.clear();
    intArray.clear();
    floatArray.clear();
    frameIntArray.clear();
    frameFloatArray.clear();
    frameArray.clear();
    timelineArray.clear();
    colorArray.clear();
}

} // namespace dragonBones
