#include "spine/Skeleton.h"

#include <cfloat>
#include <cstdio>

#include "base/Log.h"
#include "spine/Bone.h"
#include "spine/BoneData.h"
#include "spine/MeshAttachment.h"
#include "spine/RegionAttachment.h"
#include "spine/SkeletonData.h"
#include "spine/Skin.h"
#include "spine/Slot.h"
#include "spine/SlotData.h"

namespace spine {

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
    updateCache();
}

Skeleton::~Skeleton() {
    for (size_t i = 0; i < _slots.size(); ++i) {
        delete _slots[i];
    }
    for (size_t i = 0; i < _bones.size(); ++i) {
        delete _bones[i];
    }
}

void Skeleton::updateCache() {
    _updateCache.clear();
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
    // Constraints join here in their order, each ahead of the bones it drives.
    for (size_t i = 0; i < _bones.size(); ++i) {
        Bone *bone = _bones[i];
        if (!bone->isSorted()) {
            bone->setSorted(true);
            _updateCache.add(bone);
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

void Skeleton::setSkin(const String &skinName) {
    Skin *skin = _data != nullptr ? _data->findSkin(skinName) : nullptr;
    if (skin == nullptr) {
        OX_LOGE("spine: no skin %s\n", skinName.isNull() ? "(null)" : skinName.buffer());
        return;
    }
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
    if (index < 0) {
        OX_LOGE("spine: no slot %s\n", slotName.isNull() ? "(null)" : slotName.buffer());
        return;
    }
    Slot &slot = *_slots[static_cast<size_t>(index)];
    if (attachmentName.isEmpty()) {
        slot.setAttachment(nullptr);
        return;
    }
    Attachment *attachment = getAttachment(index, attachmentName);
    if (attachment == nullptr) {
        OX_LOGE("spine: no attachment %s for slot %s\n", attachmentName.buffer(), slotName.buffer());
        return;
    }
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
