#include "spine/SkeletonData.h"

#include "spine/Animation.h"
#include "spine/BoneData.h"
#include "spine/ConstraintData.h"
#include "spine/EventData.h"
#include "spine/Skin.h"
#include "spine/SlotData.h"

namespace spine {

namespace {

template <typename T>
int indexByName(Vector<T *> &items, const String &name) {
    for (size_t i = 0; i < items.size(); ++i) {
        if (items[i]->getName() == name) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

template <typename T>
T *findByName(Vector<T *> &items, const String &name) {
    const int i = indexByName(items, name);
    return i < 0 ? nullptr : items[static_cast<size_t>(i)];
}

} // namespace

SkeletonData::~SkeletonData() {
    // Skins first: their attachments may name slots and bones.
    deleteAll(_skins);
    deleteAll(_animations);
    deleteAll(_events);
    deleteAll(_ikConstraints);
    deleteAll(_transformConstraints);
    deleteAll(_pathConstraints);
    deleteAll(_slots);
    deleteAll(_bones);
}

BoneData *SkeletonData::findBone(const String &name) { return findByName(_bones, name); }
int SkeletonData::findBoneIndex(const String &name) { return indexByName(_bones, name); }
SlotData *SkeletonData::findSlot(const String &name) { return findByName(_slots, name); }
int SkeletonData::findSlotIndex(const String &name) { return indexByName(_slots, name); }
Skin *SkeletonData::findSkin(const String &name) { return findByName(_skins, name); }
EventData *SkeletonData::findEvent(const String &name) { return findByName(_events, name); }
Animation *SkeletonData::findAnimation(const String &name) { return findByName(_animations, name); }
IkConstraintData *SkeletonData::findIkConstraint(const String &name) { return findByName(_ikConstraints, name); }
TransformConstraintData *SkeletonData::findTransformConstraint(const String &name) {
    return findByName(_transformConstraints, name);
}
PathConstraintData *SkeletonData::findPathConstraint(const String &name) {
    return findByName(_pathConstraints, name);
}
int SkeletonData::findPathConstraintIndex(const String &name) { return indexByName(_pathConstraints, name); }

} // namespace spine
