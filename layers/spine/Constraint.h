#pragma once

#include "spine/Updatable.h"
#include "spine/Vector.h"

namespace spine {

class Bone;
class BoneData;
class Skeleton;

// A bone or slot constraint of a skeleton: runs in the update cache at its data's order.
class Constraint : public Updatable {
    SPINE_RTTI_DECL

public:
    Constraint() = default;
    ~Constraint() override;
    virtual int getOrder() = 0;

protected:
    // The skeleton's bone made from this data, or null when the data is not the skeleton's.
    static Bone *findBone(Skeleton &skeleton, BoneData *data);
    // The skeleton's bones for the data list; data not of this skeleton is left out.
    static void findBones(Skeleton &skeleton, Vector<BoneData *> &data, Vector<Bone *> &out);
};

} // namespace spine
