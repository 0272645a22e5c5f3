#pragma once

#include "spine/Color.h"
#include "spine/Property.h"
#include "spine/SpineObject.h"
#include "spine/SpineString.h"
#include "spine/Vector.h"

namespace spine {

class Attachment;
class Bone;
class Constraint;
class ConstraintData;
class IkConstraint;
class PathConstraint;
class SkeletonData;
class Skin;
class Slot;
class TransformConstraint;
class Updatable;

// One posed instance of a skeleton data: bones, slots, draw order and the active skin.
class Skeleton : public SpineObject {
public:
    explicit Skeleton(SkeletonData *skeletonData);
    ~Skeleton() override;
    Skeleton(const Skeleton &) = delete;
    Skeleton &operator=(const Skeleton &) = delete;

    // Orders bones and constraints so that every constraint runs after the bones it reads and
    // before the bones it moves are recomputed; bones and constraints the skin does not need
    // turn inactive. Must run after the skin, the hierarchy or a constraint's order changes.
    void updateCache();
    void printUpdateCache();
    void updateWorldTransform();
    void setToSetupPose();
    void setBonesToSetupPose();
    void setSlotsToSetupPose();

    Bone *getRootBone();
    Bone *findBone(const String &name);
    int findBoneIndex(const String &name);
    Slot *findSlot(const String &name);
    int findSlotIndex(const String &name);
    IkConstraint *findIkConstraint(const String &constraintName);
    TransformConstraint *findTransformConstraint(const String &constraintName);
    PathConstraint *findPathConstraint(const String &constraintName);

    // With an old skin, attaches the new skin's attachment wherever the old skin's attachment
    // was attached; without one, attaches the new skin's attachments named by the setup pose.
    void setSkin(const String &skinName);
    void setSkin(Skin *newSkin);
    // From the skin, then from the data's default skin; null when neither has it.
    Attachment *getAttachment(const String &slotName, const String &attachmentName);
    Attachment *getAttachment(int slotIndex, const String &attachmentName);
    // A null or empty attachment name clears the slot.
    void setAttachment(const String &slotName, const String &attachmentName);

    // The axis-aligned box of the region and mesh attachments shown; vertexBuffer is scratch
    // space. Without any, all four are 0.
    void getBounds(float &outX, float &outY, float &outWidth, float &outHeight, Vector<float> &vertexBuffer);

    void update(float delta) { _time += delta; }
    void setPosition(float x, float y) {
        _x = x;
        _y = y;
    }

    SkeletonData *getData() { return _data; }
    Vector<Bone *> &getBones() { return _bones; }
    Vector<Updatable *> &getUpdateCacheList() { return _updateCache; }
    Vector<IkConstraint *> &getIkConstraints() { return _ikConstraints; }
    Vector<TransformConstraint *> &getTransformConstraints() { return _transformConstraints; }
    Vector<PathConstraint *> &getPathConstraints() { return _pathConstraints; }
    Vector<Slot *> &getSlots() { return _slots; }
    Vector<Slot *> &getDrawOrder() { return _drawOrder; }
    Skin *getSkin() { return _skin; }
    Color &getColor() { return _color; }
    SPINE_PROPERTY(float, getTime, setTime, _time)
    SPINE_PROPERTY(float, getX, setX, _x)
    SPINE_PROPERTY(float, getY, setY, _y)
    SPINE_PROPERTY(float, getScaleX, setScaleX, _scaleX)
    SPINE_PROPERTY(float, getScaleY, setScaleY, _scaleY)

private:
    SkeletonData *_data;
    Vector<Bone *> _bones;
    Vector<Slot *> _slots;
    Vector<Slot *> _drawOrder;
    void sortBone(Bone *bone);
    // A constraint's target joins the cache only when it is one of this skeleton's bones: a target
    // of another skeleton is read as it stands, and never kept past that skeleton's end.
    void sortTarget(Bone *target);
    bool hasBone(Bone *bone) const;
    void sortReset(Vector<Bone *> &bones);
    bool isCached(Bone &bone);
    bool constraintActive(Bone *target, ConstraintData &data);
    struct OrderedConstraint {
        size_t order;
        size_t sequence;
        Constraint *constraint;
    };
    void sortConstraint(IkConstraint &constraint);
    void sortConstraint(TransformConstraint &constraint);
    void sortConstraint(PathConstraint &constraint);
    void sortConstrained(Vector<Bone *> &constrained);
    void sortPathAttachment(Attachment *attachment, Bone &slotBone);

    Vector<Updatable *> _updateCache;
    // Bones a constraint reads the applied pose of before the cache recomputes them.
    Vector<Bone *> _updateCacheReset;
    // Per bone index, while the cache is built: whether the bone is in it.
    Vector<bool> _boneCached;
    Vector<ConstraintData *> _skinConstraints;
    Vector<IkConstraint *> _ikConstraints;
    Vector<TransformConstraint *> _transformConstraints;
    Vector<PathConstraint *> _pathConstraints;
    Skin *_skin{nullptr};
    Color _color{1, 1, 1, 1};
    float _time{0};
    float _scaleX{1}, _scaleY{1};
    float _x{0}, _y{0};
};

} // namespace spine
