#pragma once

#include <string>

#include "layers/dragonbones/BlendState.h"
#include "layers/dragonbones/DragonBonesEnums.h"
#include "layers/dragonbones/TransformObject.h"

namespace dragonBones {

class BoneData;

// A posed bone: setup pose (origin) + the animation states' blended pose (animationPose) + the
// user offset, placed by its parent's world matrix as its inherit flags allow.
class Bone : public TransformObject {
    DRAGONBONES_CLASS_TYPE(Bone)
public:
    Bone() = default;
    ~Bone() override { _onClear(); }

    // None: the offset is ignored; Additive: added to the animation pose; Override: replaces it.
    OffsetMode offsetMode{OffsetMode::Additive};
    Transform animationPose;
    bool _transformDirty{false};
    bool _childrenTransformDirty{false};
    bool _hasConstraint{false};
    BlendState _blendState;
    BoneData *_boneData{nullptr};
    Bone *_parent{nullptr};

    void init(BoneData *boneData, Armature *armature);
    // Poses the bone from its parent (which the armature updates first).
    void update(int cacheFrameIndex);
    // Re-places the bone under its parent's current world matrix (after a constraint moved it).
    void updateByConstraint();
    void invalidUpdate() { _transformDirty = true; }
    // True when value is this bone or one of its descendants.
    bool contains(const Bone *value) const;
    bool getVisible() const { return _visible; }
    void setVisible(bool value);
    const std::string &getName() const;
    Bone *getParent() const { return _parent; }
    BoneData *getBoneData() const { return _boneData; }
    int getOffsetMode() const { return static_cast<int>(offsetMode); }
    void setOffsetMode(int value) { offsetMode = static_cast<OffsetMode>(value); }

    // Turns the world matrix about the bone's origin by angle (radians).
    void rotateGlobal(float angle);

protected:
    void _onClear() override;

private:
    void pose();
    void placeUnderParent(const Transform &local);
    Transform withoutParentScale(const Transform &local, const Matrix &parent) const;
    bool _visible{true};
};

} // namespace dragonBones
