#include "spine/Constraint.h"

#include "spine/Bone.h"
#include "spine/BoneData.h"
#include "spine/Skeleton.h"

namespace spine {

SPINE_RTTI_IMPL(Constraint, Updatable)

Constraint::~Constraint() = default;

Bone *Constraint::findBone(Skeleton &skeleton, BoneData *data) {
    if (data == nullptr || data->getIndex() < 0) {
        return nullptr;
    }
    Vector<Bone *> &bones = skeleton.getBones();
    const auto index = static_cast<size_t>(data->getIndex());
    return index < bones.size() && &bones[index]->getData() == data ? bones[index] : nullptr;
}

void Constraint::findBones(Skeleton &skeleton, Vector<BoneData *> &data, Vector<Bone *> &out) {
    out.ensureCapacity(data.size());
    for (size_t i = 0; i < data.size(); ++i) {
        if (Bone *bone = findBone(skeleton, data[i])) {
            out.add(bone);
        }
    }
}

} // namespace spine
