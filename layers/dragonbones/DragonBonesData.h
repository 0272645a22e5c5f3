#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "layers/dragonbones/BaseObject.h"
#include "layers/dragonbones/DisplayData.h"
#include "layers/dragonbones/DragonBonesEnums.h"
#include "layers/dragonbones/Geom.h"

namespace dragonBones {

class AnimationData;
class ArmatureData;

class BoneData : public BaseObject {
    DRAGONBONES_CLASS_TYPE(BoneData)
public:
    BoneData() = default;
    ~BoneData() override { _onClear(); }
    bool inheritTranslation{true};
    bool inheritRotation{true};
    bool inheritScale{true};
    bool inheritReflection{true};
    float length{0.0F};
    std::string name;
    Transform transform; // relative to the parent, translation already scaled
    BoneData *parent{nullptr};

    bool inheritsAll() const { return inheritTranslation && inheritRotation && inheritScale && inheritReflection; }
    // Names a parent, holding its export while this record lives (see linkTo); false, changing
    // nothing, for a bone no live export holds.
    bool setParent(BoneData *value);

protected:
    void _onClear() override;

private:
    ExportHolds _holds;
};

class SlotData : public BaseObject {
    DRAGONBONES_CLASS_TYPE(SlotData)
public:
    SlotData() = default;
    ~SlotData() override { _onClear(); }
    BlendMode blendMode{BlendMode::Normal};
    int displayIndex{0}; // negative: nothing shown
    int zOrder{0};
    std::string name;
    ColorTransform color;
    BoneData *parent{nullptr};

    // Names the slot's bone as BoneData::setParent does.
    bool setParent(BoneData *value);

protected:
    void _onClear() override;

private:
    ExportHolds _holds;
};

// Displays per slot name, each list in file order; the skin owns them.
class SkinData : public BaseObject {
    DRAGONBONES_CLASS_TYPE(SkinData)
public:
    SkinData() = default;
    ~SkinData() override { _onClear(); }
    std::string name;
    std::map<std::string, std::vector<DisplayData *>> displays;

    // Takes the display (null entries stand for an empty display index).
    void addDisplay(const std::string &slotName, DisplayData *display);
    DisplayData *getDisplay(const std::string &slotName, const std::string &displayName) const;
    const std::vector<DisplayData *> *getDisplays(const std::string &slotName) const;

protected:
    void _onClear() override;
};

// chain 0 turns `bone` toward `target`; chain 1 also bends `root`, the bone's parent.
class IKConstraintData : public BaseObject {
    DRAGONBONES_CLASS_TYPE(IKConstraintData)
public:
    IKConstraintData() = default;
    ~IKConstraintData() override { _onClear(); }
    std::string name;
    BoneData *bone{nullptr};
    BoneData *target{nullptr};
    BoneData *root{nullptr};
    bool bendPositive{true};
    unsigned chain{0};
    float weight{1.0F};

protected:
    void _onClear() override;
};

class ActionData : public BaseObject {
    DRAGONBONES_CLASS_TYPE(ActionData)
public:
    ActionData() = default;
    ~ActionData() override { _onClear(); }
    ActionType type{ActionType::Play};
    std::string name; // the animation to play, or the event's name
    BoneData *bone{nullptr}; // the bone or slot the event names, if any
    SlotData *slot{nullptr};
    std::vector<int> ints; // the event's payload
    std::vector<float> floats;
    std::vector<std::string> strings;

protected:
    void _onClear() override;
};

class TimelineData : public BaseObject {
    DRAGONBONES_CLASS_TYPE(TimelineData)
public:
    TimelineData() = default;
    ~TimelineData() override { _onClear(); }
    TimelineType type{TimelineType::BoneAll};
    unsigned offset{0};
    int frameIndicesOffset{-1};

protected:
    void _onClear() override;
};

class AnimationData : public BaseObject {
    DRAGONBONES_CLASS_TYPE(AnimationData)
public:
    AnimationData() = default;
    ~AnimationData() override { _onClear(); }
    unsigned frameCount{0};
    unsigned playTimes{1}; // 0 loops for ever
    // Where the animation's entries start in the frame, frame int and frame float arrays.
    unsigned frameOffset{0};
    unsigned frameIntOffset{0};
    unsigned frameFloatOffset{0};
    float duration{0.0F}; // seconds
    float fadeInTime{0.0F};
    float scale{1.0F};
    std::string name;
    std::map<std::string, std::vector<int>> boneCachedFrameIndices;
    std::map<std::string, std::vector<int>> slotCachedFrameIndices;
    // Timelines by the name of the bone, slot or IK constraint they drive; all owned.
    std::map<std::string, std::vector<TimelineData *>> boneTimelines;
    std::map<std::string, std::vector<TimelineData *>> slotTimelines;
    std::map<std::string, std::vector<TimelineData *>> constraintTimelines;
    TimelineData *actionTimeline{nullptr}; // owned; its frames index ArmatureData::actions
    TimelineData *zOrderTimeline{nullptr}; // owned
    ArmatureData *parent{nullptr};

    // Sizes the cached frame index lists for the frame rate (one entry per cached frame, every
    // entry -1: poses are always computed, nothing is baked here).
    void cacheFrames(unsigned frameRate);
    const std::vector<TimelineData *> *getBoneTimelines(const std::string &boneName) const;
    const std::vector<TimelineData *> *getSlotTimelines(const std::string &slotName) const;
    const std::vector<TimelineData *> *getConstraintTimelines(const std::string &constraintName) const;
    // Names the armature data it belongs to as BoneData::setParent does.
    bool setParent(ArmatureData *value);

protected:
    void _onClear() override;

private:
    ExportHolds _holds;
};

class ArmatureData : public BaseObject {
    DRAGONBONES_CLASS_TYPE(ArmatureData)
public:
    ArmatureData() = default;
    ~ArmatureData() override { _onClear(); }
    ArmatureType type{ArmatureType::Armature};
    unsigned frameRate{0};
    unsigned cacheFrameRate{0};
    float scale{1.0F};
    std::string name;
    Rectangle aabb;
    std::vector<std::string> animationNames;
    std::vector<BoneData *> sortedBones; // parents before children
    std::vector<SlotData *> sortedSlots; // by zOrder
    std::vector<ActionData *> defaultActions; // owned
    std::vector<ActionData *> actions; // owned; the action frames of its animations index into it
    std::vector<IKConstraintData *> constraints; // owned
    std::map<std::string, BoneData *> bones; // owned
    std::map<std::string, SlotData *> slots; // owned
    std::map<std::string, SkinData *> skins; // owned
    std::map<std::string, AnimationData *> animations; // owned
    SkinData *defaultSkin{nullptr};
    AnimationData *defaultAnimation{nullptr};
    DragonBonesData *parent{nullptr};

    // Each add takes the record and refuses (false, the caller keeps it) a name already present.
    bool addBone(BoneData *value);
    bool addSlot(SlotData *value);
    bool addSkin(SkinData *value);
    bool addAnimation(AnimationData *value);
    void addConstraint(IKConstraintData *value);
    void addAction(ActionData *value);
    // Takes a frame action; its index in `actions`.
    std::size_t addFrameAction(ActionData *value);
    // Orders sortedBones for update: parents first and, where it can, every IK constraint's target
    // before the constraint's root, keeping file order otherwise; false on a parent cycle.
    bool sortBones();
    BoneData *getBone(const std::string &boneName) const;
    SlotData *getSlot(const std::string &slotName) const;
    SkinData *getSkin(const std::string &skinName) const;
    AnimationData *getAnimation(const std::string &animationName) const;
    MeshDisplayData *getMesh(const std::string &skinName, const std::string &slotName,
                             const std::string &meshName) const;
    const std::vector<std::string> &getAnimationNames() const { return animationNames; }
    int getType() const { return static_cast<int>(type); }
    void setType(int value) { type = static_cast<ArmatureType>(value); }
    Rectangle *getAABB() { return &aabb; }
    // These name records of any export as BoneData::setParent does.
    SkinData *getDefaultSkin() const { return defaultSkin; }
    bool setDefaultSkin(SkinData *value);
    AnimationData *getDefaultAnimation() const { return defaultAnimation; }
    bool setDefaultAnimation(AnimationData *value);
    DragonBonesData *getParent() const { return parent; }
    bool setParent(DragonBonesData *value);

protected:
    void _onClear() override;

private:
    std::vector<BoneData *> _bonesInFileOrder;
    ExportHolds _holds;
};

// One parsed export. The packed arrays hold mesh, weight and polygon records (and, with the
// animation timelines, their frames); display records point into them by offset.
class DragonBonesData : public SharedRecord {
    DRAGONBONES_CLASS_TYPE(DragonBonesData)
public:
    DragonBonesData() = default;
    ~DragonBonesData() override { _onClear(); }
    unsigned frameRate{0};
    std::string version;
    std::string name;
    std::vector<unsigned> frameIndices;
    std::vector<std::string> armatureNames;
    std::map<std::string, ArmatureData *> armatures; // owned
    std::vector<int16_t> intArray;
    std::vector<float> floatArray;
    std::vector<int16_t> frameIntArray;
    std::vector<float> frameFloatArray;
    std::vector<int16_t> frameArray;
    std::vector<uint16_t> timelineArray;
    std::vector<int16_t> colorArray; // empty when the colours live in intArray

    // Where colour key frames point: the colour block of a binary export that has one, else the
    // integer array (the JSON reader writes them there too).
    const std::vector<int16_t> &colors() const { return colorArray.empty() ? intArray : colorArray; }

    // Takes the armature; a name already present is refused (false, the caller keeps it).
    bool addArmature(ArmatureData *value);
    ArmatureData *getArmature(const std::string &armatureName) const;
    // The live export whose armature list holds the armature data (which owns its animations),
    // or null. The parent is tried first; script may have named another one.
    static DragonBonesData *holderOf(const ArmatureData &armature);
    // The live export one of whose armatures owns the record, or null. A skin owns its display
    // records, a display record names its skin.
    static DragonBonesData *holderOf(const SkinData &skin);
    static DragonBonesData *holderOf(const BoneData &bone);
    static DragonBonesData *holderOf(const SlotData &slot);
    static DragonBonesData *holderOf(const AnimationData &animation);
    static DragonBonesData *holderOf(const DisplayData &display);
    std::vector<unsigned> *getFrameIndices() { return &frameIndices; }
    const std::vector<std::string> &getArmatureNames() const { return armatureNames; }

protected:
    void _onClear() override;
};

// What the factory resolves before it builds an armature.
struct BuildArmaturePackage {
    std::string dataName;
    std::string textureAtlasName;
    DragonBonesData *data{nullptr};
    ArmatureData *armature{nullptr};
    SkinData *skin{nullptr};
};

} // namespace dragonBones
