#include "spine/Skeleton.h"

#include <algorithm>
#include <cfloat>
#include <cstdio>

#include "base/Log.h"
#include "spine/Bone.h"
#include "spine/BoneData.h"
#include "spine/ConstraintData.h"
#include "spine/IkConstraint.h"
#include "spine/PathAttachment.h"
#include "spine/PathConstraint.h"
#include "spine/MeshAttachment.h"
#include "spine/RegionAttachment.h"
#include "spine/SkeletonData.h"
#include "spine/Skin.h"
#include "spine/Slot.h"
#include "spine/SlotData.h"
#include "spine/TransformConstraint.h"

namespace spine {

namespace {
template <typename Data, typename Made>
void makeConstraints(Vector<Data *> &data, Vector<Made *> &out, Skeleton &skeleton) {
    out.ensureCapacity(data.size());
    for (size_t i = 0; i < data.size(); ++i) {
        if (data[i] != nullptr) {
            out.add(new (__FILE__, __LINE__) Made(*data[i], skeleton));
        }
    }
}
} // namespace

Skeleton::Skeleton(SkeletonData *skeletonData) : _data(skeletonData) {
    if (_data == nullptr) {
        return;
    }
    // The readers keep parents ahead of their children, so each parent already exists.
    Vector<BoneData *> &boneData = _data->getBones();
    _bones.ensureCapacity(boneData.size());
    for (size_t i = 0; i < boneData.size(); ++i) {
        BoneData *parentData = boneData[i]->getParent();
        Bone *parent = nullptr;
        if (parentData != nullptr && static_cast<size_t>(parentData->getIndex()) < i) {
            parent = _bones[static_cast<size_t>(parentData->getIndex())];
        }
        auto *bone = new (__FILE__, __LINE__) Bone(*boneData[i], *this, parent);
        if (parent != nullptr) {
            parent->getChildren().add(bone);
        }
        _bones.add(bone);
    }
    Vector<SlotData *> &slotData = _data->getSlots();
    _slots.ensureCapacity(slotData.size());
    for (size_t i = 0; i < slotData.size(); ++i) {
        const auto boneIndex = static_cast<size_t>(slotData[i]->getBoneData().getIndex());
        if (boneIndex >= _bones.size()) {
            continue;
        }
        auto *slot = new (__FILE__, __LINE__) Slot(*slotData[i], *_bones[boneIndex]);
        _slots.add(slot);
        _drawOrder.add(slot);
    }
    makeConstraints(_data->getIkConstraints(), _ikConstraints, *this);
    makeConstraints(_data->getTransformConstraints(), _transformConstraints, *this);
    makeConstraints(_data->getPathConstraints(), _pathConstraints, *this);
    updateCache();
}

Skeleton::~Skeleton() {
    deleteAll(_ikConstraints);
    deleteAll(_transformConstraints);
    deleteAll(_pathConstraints);
    deleteAll(_slots);
    deleteAll(_bones);
}

void Skeleton::updateCache() {
    _updateCache.clear();
    _updateCacheReset.clear();
    _boneCached.clear();
    _boneCached.setSize(_bones.size(), false);
    // Looked up once per constraint: sorted, so a long list costs no more than sorting it.
    _skinConstraints.clear();
    if (_skin != nullptr) {
        _skinConstraints.addAll(_skin->getConstraints());
        std::sort(_skinConstraints.buffer(), _skinConstraints.buffer() + _skinConstraints.size());
    }
    // Skin-required bones stay out until the skin (or a skin bone's child chain) needs them.
    for (size_t i = 0; i < _bones.size(); ++i) {
        Bone *bone = _bones[i];
        bone->setSorted(bone->getData().isSkinRequired());
        bone->setActive(!bone->isSorted());
    }
    if (_skin != nullptr) {
        Vector<BoneData *> &skinBones = _skin->getBones();
        for (size_t i = 0; i < skinBones.size(); ++i) {
            const auto index = static_cast<size_t>(skinBones[i]->getIndex());
            for (Bone *bone = index < _bones.size() ? _bones[index] : nullptr; bone != nullptr;
                 bone = bone->getParent()) {
                bone->setSorted(false);
                bone->setActive(true);
            }
        }
    }
    // Constraints in their order; equal orders keep the IK, transform, path listing order.
    // Sorted rather than searched order by order: orders come from files, need not be dense,
    // and a file may list many constraints.
    Vector<OrderedConstraint> ordered;
    ordered.ensureCapacity(_ikConstraints.size() + _transformConstraints.size() + _pathConstraints.size());
    const auto list = [&ordered](auto &constraints) {
        for (size_t i = 0; i < constraints.size(); ++i) {
            ordered.add({constraints[i]->getData().getOrder(), ordered.size(), constraints[i]});
        }
    };
    list(_ikConstraints);
    list(_transformConstraints);
    list(_pathConstraints);
    std::sort(ordered.buffer(), ordered.buffer() + ordered.size(),
              [](const OrderedConstraint &x, const OrderedConstraint &y) {
                  return x.order != y.order ? x.order < y.order : x.sequence < y.sequence;
              });
    for (size_t i = 0; i < ordered.size(); ++i) {
        Constraint *constraint = ordered[i].constraint;
        if (constraint->getRTTI().isExactly(IkConstraint::rtti)) {
            sortConstraint(*static_cast<IkConstraint *>(constraint));
        } else if (constraint->getRTTI().isExactly(TransformConstraint::rtti)) {
            sortConstraint(*static_cast<TransformConstraint *>(constraint));
        } else {
            sortConstraint(*static_cast<PathConstraint *>(constraint));
        }
    }
    for (size_t i = 0; i < _bones.size(); ++i) {
        sortBone(_bones[i]);
    }
}

// Adds the bone after any unsorted ancestors; a loop, as hierarchies from files can be deep.
void Skeleton::sortBone(Bone *bone) {
    if (bone == nullptr || bone->isSorted()) {
        return;
    }
    Bone *top = bone;
    while (top->getParent() != nullptr && !top->getParent()->isSorted()) {
        top = top->getParent();
    }
    while (true) {
        // Walk down from the highest unsorted ancestor towards the bone.
        Bone *next = bone;
        while (next != top && next->getParent() != top) {
            next = next->getParent();
        }
        top->setSorted(true);
        _updateCache.add(top);
        const auto index = static_cast<size_t>(top->getData().getIndex());
        if (index < _boneCached.size()) {
            _boneCached[index] = true;
        }
        if (top == bone) {
            return;
        }
        top = next;
    }
}

bool Skeleton::hasBone(Bone *bone) const {
    const int index = bone->getData().getIndex();
    if (index >= 0 && static_cast<size_t>(index) < _bones.size() && _bones[static_cast<size_t>(index)] == bone) {
        return true;
    }
    for (size_t i = 0; i < _bones.size(); ++i) {
        if (_bones[i] == bone) {
            return true;
        }
    }
    return false;
}

void Skeleton::sortTarget(Bone *target) {
    if (target != nullptr && hasBone(target)) {
        sortBone(target);
    }
}

// Descendants of constrained bones must be recomputed after the constraint: unsort them.
void Skeleton::sortReset(Vector<Bone *> &bones) {
    Vector<Bone *> pending;
    for (size_t i = 0; i < bones.size(); ++i) {
        pending.add(bones[i]);
    }
    while (pending.size() > 0) {
        Bone *bone = pending[pending.size() - 1];
        pending.removeAt(pending.size() - 1);
        if (!bone->isActive()) {
            continue;
        }
        if (bone->isSorted()) {
            Vector<Bone *> &children = bone->getChildren();
            for (size_t i = 0; i < children.size(); ++i) {
                pending.add(children[i]);
            }
        }
        bone->setSorted(false);
    }
}

bool Skeleton::isCached(Bone &bone) {
    const auto index = static_cast<size_t>(bone.getData().getIndex());
    return index < _boneCached.size() && _boneCached[index];
}

bool Skeleton::constraintActive(Bone *target, ConstraintData &data) {
    return target != nullptr && target->isActive() &&
           (!data.isSkinRequired() ||
            std::binary_search(_skinConstraints.buffer(), _skinConstraints.buffer() + _skinConstraints.size(), &data));
}

void Skeleton::sortConstraint(IkConstraint &constraint) {
    Vector<Bone *> &constrained = constraint.getBones();
    constraint.setActive(constrained.size() > 0 && constraintActive(constraint.getTarget(), constraint.getData()));
    if (!constraint.isActive()) {
        return;
    }
    sortTarget(constraint.getTarget());
    Bone *parent = constrained[0];
    sortBone(parent);
    if (constrained.size() > 1) {
        Bone *child = constrained[constrained.size() - 1];
        if (!isCached(*child)) {
            _updateCacheReset.add(child);
        }
    }
    _updateCache.add(&constraint);
    sortReset(parent->getChildren());
    constrained[constrained.size() - 1]->setSorted(true);
}

void Skeleton::sortConstraint(TransformConstraint &constraint) {
    constraint.setActive(constraintActive(constraint.getTarget(), constraint.getData()));
    if (!constraint.isActive()) {
        return;
    }
    sortTarget(constraint.getTarget());
    Vector<Bone *> &constrained = constraint.getBones();
    for (size_t i = 0; i < constrained.size(); ++i) {
        Bone *bone = constrained[i];
        if (constraint.getData().isLocal()) {
            // Local mode reads the bone's applied pose, so its parent must be done first.
            sortBone(bone->getParent());
            if (!isCached(*bone)) {
                _updateCacheReset.add(bone);
            }
        } else {
            sortBone(bone);
        }
    }
    _updateCache.add(&constraint);
    sortConstrained(constrained);
}

void Skeleton::sortConstraint(PathConstraint &constraint) {
    Slot *slot = constraint.getTarget();
    constraint.setActive(slot != nullptr && constraintActive(&slot->getBone(), constraint.getData()));
    if (!constraint.isActive()) {
        return;
    }
    // The path's vertices follow their bones: those must be placed before the constraint.
    const auto slotIndex = static_cast<size_t>(slot->getData().getIndex());
    Bone &slotBone = slot->getBone();
    Vector<Attachment *> attachments;
    if (_skin != nullptr) {
        _skin->findAttachmentsForSlot(slotIndex, attachments);
    }
    Skin *defaultSkin = _data != nullptr ? _data->getDefaultSkin() : nullptr;
    if (defaultSkin != nullptr && defaultSkin != _skin) {
        defaultSkin->findAttachmentsForSlot(slotIndex, attachments);
    }
    attachments.add(slot->getAttachment());
    for (size_t i = 0; i < attachments.size(); ++i) {
        sortPathAttachment(attachments[i], slotBone);
    }
    Vector<Bone *> &constrained = constraint.getBones();
    for (size_t i = 0; i < constrained.size(); ++i) {
        sortBone(constrained[i]);
    }
    _updateCache.add(&constraint);
    sortConstrained(constrained);
}

// After the constraint, the bones it moved are done and their descendants must be redone.
void Skeleton::sortConstrained(Vector<Bone *> &constrained) {
    for (size_t i = 0; i < constrained.size(); ++i) {
        sortReset(constrained[i]->getChildren());
    }
    for (size_t i = 0; i < constrained.size(); ++i) {
        constrained[i]->setSorted(true);
    }
}

void Skeleton::sortPathAttachment(Attachment *attachment, Bone &slotBone) {
    if (attachment == nullptr || !attachment->getRTTI().isExactly(PathAttachment::rtti)) {
        return;
    }
    Vector<size_t> &pathBones = static_cast<PathAttachment *>(attachment)->getBones();
    if (pathBones.size() == 0) {
        sortTarget(&slotBone);
        return;
    }
    // Per vertex: a count, then that many bone indices.
    for (size_t i = 0; i < pathBones.size();) {
        const size_t end = MathUtil::min(pathBones.size(), i + 1 + pathBones[i]);
        for (++i; i < end; ++i) {
            sortBone(pathBones[i] < _bones.size() ? _bones[pathBones[i]] : nullptr);
        }
    }
}

void Skeleton::printUpdateCache() {
    for (size_t i = 0; i < _updateCache.size(); ++i) {
        Updatable *item = _updateCache[i];
        if (item->getRTTI().isExactly(Bone::rtti)) {
            std::printf("bone %s\n", static_cast<Bone *>(item)->getData().getName().buffer());
        } else {
            std::printf("%s\n", item->getRTTI().getClassName());
        }
    }
}

void Skeleton::updateWorldTransform() {
    for (size_t i = 0; i < _updateCacheReset.size(); ++i) {
        Bone &bone = *_updateCacheReset[i];
        bone.ax = bone.x;
        bone.ay = bone.y;
        bone.arotation = bone.rotation;
        bone.ascaleX = bone.scaleX;
        bone.ascaleY = bone.scaleY;
        bone.ashearX = bone.shearX;
        bone.ashearY = bone.shearY;
        bone.appliedValid = true;
    }
    for (size_t i = 0; i < _updateCache.size(); ++i) {
        _updateCache[i]->update();
    }
}

void Skeleton::setToSetupPose() {
    setBonesToSetupPose();
    setSlotsToSetupPose();
}

void Skeleton::setBonesToSetupPose() {
    for (size_t i = 0; i < _bones.size(); ++i) {
        _bones[i]->setToSetupPose();
    }
    for (size_t i = 0; i < _ikConstraints.size(); ++i) {
        IkConstraint &constraint = *_ikConstraints[i];
        IkConstraintData &data = constraint.getData();
        constraint.setMix(data.getMix());
        constraint.setSoftness(data.getSoftness());
        constraint.setBendDirection(data.getBendDirection());
        constraint.setCompress(data.getCompress());
        constraint.setStretch(data.getStretch());
    }
    for (size_t i = 0; i < _transformConstraints.size(); ++i) {
        TransformConstraint &constraint = *_transformConstraints[i];
        TransformConstraintData &data = constraint.getData();
        constraint.setRotateMix(data.getRotateMix());
        constraint.setTranslateMix(data.getTranslateMix());
        constraint.setScaleMix(data.getScaleMix());
        constraint.setShearMix(data.getShearMix());
    }
    for (size_t i = 0; i < _pathConstraints.size(); ++i) {
        PathConstraint &constraint = *_pathConstraints[i];
        PathConstraintData &data = constraint.getData();
        constraint.setPosition(data.getPosition());
        constraint.setSpacing(data.getSpacing());
        constraint.setRotateMix(data.getRotateMix());
        constraint.setTranslateMix(data.getTranslateMix());
    }
}

void Skeleton::setSlotsToSetupPose() {
    _drawOrder.clearAndAddAll(_slots);
    for (size_t i = 0; i < _slots.size(); ++i) {
        _slots[i]->setToSetupPose();
    }
}

Bone *Skeleton::getRootBone() { return _bones.size() == 0 ? nullptr : _bones[0]; }

namespace {
template <typename T>
int indexByDataName(Vector<T *> &items, const String &name) {
    for (size_t i = 0; i < items.size(); ++i) {
        if (items[i]->getData().getName() == name) {
            return static_cast<int>(i);
        }
    }
    return -1;
}
} // namespace

Bone *Skeleton::findBone(const String &name) {
    const int i = indexByDataName(_bones, name);
    return i < 0 ? nullptr : _bones[static_cast<size_t>(i)];
}
int Skeleton::findBoneIndex(const String &name) { return indexByDataName(_bones, name); }
Slot *Skeleton::findSlot(const String &name) {
    const int i = indexByDataName(_slots, name);
    return i < 0 ? nullptr : _slots[static_cast<size_t>(i)];
}
int Skeleton::findSlotIndex(const String &name) { return indexByDataName(_slots, name); }
IkConstraint *Skeleton::findIkConstraint(const String &constraintName) {
    const int i = indexByDataName(_ikConstraints, constraintName);
    return i < 0 ? nullptr : _ikConstraints[static_cast<size_t>(i)];
}
TransformConstraint *Skeleton::findTransformConstraint(const String &constraintName) {
    const int i = indexByDataName(_transformConstraints, constraintName);
    return i < 0 ? nullptr : _transformConstraints[static_cast<size_t>(i)];
}
PathConstraint *Skeleton::findPathConstraint(const String &constraintName) {
    const int i = indexByDataName(_pathConstraints, constraintName);
    return i < 0 ? nullptr : _pathConstraints[static_cast<size_t>(i)];
}

void Skeleton::setSkin(const String &skinName) {
    Skin *skin = _data != nullptr ? _data->findSkin(skinName) : nullptr;
    OX_FAIL_IF(skin == nullptr, , "spine: no skin %s", skinName.isNull() ? "(null)" : skinName.buffer());
    setSkin(skin);
}

void Skeleton::setSkin(Skin *newSkin) {
    if (_skin == newSkin) {
        return;
    }
    if (newSkin != nullptr) {
        if (_skin != nullptr) {
            newSkin->attachAll(*this, *_skin);
        } else {
            for (size_t i = 0; i < _slots.size(); ++i) {
                Slot &slot = *_slots[i];
                const String &name = slot.getData().getAttachmentName();
                if (!name.isNull()) {
                    Attachment *attachment = newSkin->getAttachment(i, name);
                    if (attachment != nullptr) {
                        slot.setAttachment(attachment);
                    }
                }
            }
        }
    }
    _skin = newSkin;
    updateCache();
}

Attachment *Skeleton::getAttachment(const String &slotName, const String &attachmentName) {
    return _data == nullptr ? nullptr : getAttachment(_data->findSlotIndex(slotName), attachmentName);
}

Attachment *Skeleton::getAttachment(int slotIndex, const String &attachmentName) {
    if (slotIndex < 0 || attachmentName.isEmpty()) {
        return nullptr;
    }
    const auto index = static_cast<size_t>(slotIndex);
    if (_skin != nullptr) {
        if (Attachment *attachment = _skin->getAttachment(index, attachmentName)) {
            return attachment;
        }
    }
    Skin *defaultSkin = _data != nullptr ? _data->getDefaultSkin() : nullptr;
    return defaultSkin != nullptr ? defaultSkin->getAttachment(index, attachmentName) : nullptr;
}

void Skeleton::setAttachment(const String &slotName, const String &attachmentName) {
    const int index = findSlotIndex(slotName);
    OX_FAIL_IF(index < 0, , "spine: no slot %s", slotName.isNull() ? "(null)" : slotName.buffer());
    Slot &slot = *_slots[static_cast<size_t>(index)];
    if (attachmentName.isEmpty()) {
        slot.setAttachment(nullptr);
        return;
    }
    Attachment *attachment = getAttachment(index, attachmentName);
    OX_FAIL_IF(attachment == nullptr, ,
               "spine: no attachment %s for slot %s", attachmentName.buffer(), slotName.buffer());
    slot.setAttachment(attachment);
}

void Skeleton::getBounds(float &outX, float &outY, float &outWidth, float &outHeight, Vector<float> &vertexBuffer) {
    float minX = FLT_MAX, minY = FLT_MAX, maxX = -FLT_MAX, maxY = -FLT_MAX;
    for (size_t i = 0; i < _drawOrder.size(); ++i) {
        Slot &slot = *_drawOrder[i];
        if (!slot.getBone().isActive() || slot.getAttachment() == nullptr) {
            continue;
        }
        Attachment *attachment = slot.getAttachment();
        size_t count = 0;
        if (attachment->getRTTI().isExactly(RegionAttachment::rtti)) {
            count = 8;
            vertexBuffer.setSize(count, 0);
            static_cast<RegionAttachment *>(attachment)->computeWorldVertices(slot.getBone(), vertexBuffer, 0);
        } else if (attachment->getRTTI().isExactly(MeshAttachment::rtti)) {
            auto *mesh = static_cast<MeshAttachment *>(attachment);
            // The length is writable from script; the vertex list bounds what can be computed.
            count = MathUtil::min(mesh->getWorldVerticesLength(), mesh->getVertices().size());
            vertexBuffer.setSize(count, 0);
            mesh->computeWorldVertices(slot, 0, count, vertexBuffer, 0);
        }
        for (size_t v = 0; v + 1 < count; v += 2) {
            minX = MathUtil::min(minX, vertexBuffer[v]);
            minY = MathUtil::min(minY, vertexBuffer[v + 1]);
            maxX = MathUtil::max(maxX, vertexBuffer[v]);
            maxY = MathUtil::max(maxY, vertexBuffer[v + 1]);
        }
    }
    if (minX > maxX || minY > maxY) {
        outX = outY = outWidth = outHeight = 0;
        return;
    }
    outX = minX;
    outY = minY;
    outWidth = maxX - minX;
    outHeight = maxY - minY;
}

} // namespace spine
