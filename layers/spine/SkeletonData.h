#pragma once

#include "spine/Property.h"
#include "spine/SpineObject.h"
#include "spine/SpineString.h"
#include "spine/Vector.h"

namespace spine {

class Animation;
class BoneData;
class EventData;
class IkConstraintData;
class PathConstraintData;
class Skin;
class SlotData;
class TransformConstraintData;

// The setup data of one skeleton, shared by every skeleton made from it; owns all of it.
class SkeletonData : public SpineObject {
public:
    SkeletonData() = default;
    ~SkeletonData() override;
    SkeletonData(const SkeletonData &) = delete;
    SkeletonData &operator=(const SkeletonData &) = delete;

    // Lookups by name give null (or -1) when nothing has the name.
    BoneData *findBone(const String &name);
    int findBoneIndex(const String &name);
    SlotData *findSlot(const String &name);
    int findSlotIndex(const String &name);
    Skin *findSkin(const String &name);
    EventData *findEvent(const String &name);
    Animation *findAnimation(const String &name);
    IkConstraintData *findIkConstraint(const String &name);
    TransformConstraintData *findTransformConstraint(const String &name);
    PathConstraintData *findPathConstraint(const String &name);
    int findPathConstraintIndex(const String &name);

    const String &getName() const { return _name; }
    void setName(const String &name) { _name = name; }
    Vector<BoneData *> &getBones() { return _bones; }
    Vector<SlotData *> &getSlots() { return _slots; }
    // Includes the default skin when the file has one.
    Vector<Skin *> &getSkins() { return _skins; }
    SPINE_PROPERTY(Skin *, getDefaultSkin, setDefaultSkin, _defaultSkin)
    Vector<EventData *> &getEvents() { return _events; }
    Vector<Animation *> &getAnimations() { return _animations; }
    Vector<IkConstraintData *> &getIkConstraints() { return _ikConstraints; }
    Vector<TransformConstraintData *> &getTransformConstraints() { return _transformConstraints; }
    Vector<PathConstraintData *> &getPathConstraints() { return _pathConstraints; }
    SPINE_PROPERTY(float, getX, setX, _x)
    SPINE_PROPERTY(float, getY, setY, _y)
    SPINE_PROPERTY(float, getWidth, setWidth, _width)
    SPINE_PROPERTY(float, getHeight, setHeight, _height)
    const String &getVersion() const { return _version; }
    void setVersion(const String &version) { _version = version; }
    const String &getHash() const { return _hash; }
    void setHash(const String &hash) { _hash = hash; }
    const String &getImagesPath() const { return _imagesPath; }
    void setImagesPath(const String &path) { _imagesPath = path; }
    const String &getAudioPath() const { return _audioPath; }
    void setAudioPath(const String &path) { _audioPath = path; }
    SPINE_PROPERTY(float, getFps, setFps, _fps)

private:
    String _name;
    Vector<BoneData *> _bones;
    Vector<SlotData *> _slots;
    Vector<Skin *> _skins;
    Skin *_defaultSkin{nullptr};
    Vector<EventData *> _events;
    Vector<Animation *> _animations;
    Vector<IkConstraintData *> _ikConstraints;
    Vector<TransformConstraintData *> _transformConstraints;
    Vector<PathConstraintData *> _pathConstraints;
    float _x{0}, _y{0}, _width{0}, _height{0};
    String _version;
    String _hash;
    String _imagesPath;
    String _audioPath;
    float _fps{0};
};

} // namespace spine
