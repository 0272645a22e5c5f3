#pragma once

#include "spine/Property.h"
#include "spine/Updatable.h"
#include "spine/Vector.h"

namespace spine {

class BoneData;
class Skeleton;

// A bone's pose. The local, applied and world fields are public: animations, constraints and
// script write them directly, and nothing is recomputed until the next world update.
class Bone : public Updatable {
    SPINE_RTTI_DECL

public:
    Bone(BoneData &data, Skeleton &skeleton, Bone *parent = nullptr);

    // Process-wide: world y grows downwards.
    static void setYDown(bool yDown);
    static bool isYDown();

    void update() override;
    void updateWorldTransform();
    void updateWorldTransform(float x, float y, float rotation, float scaleX, float scaleY, float shearX,
                              float shearY);
    void setToSetupPose();
    // Derives the applied pose from the world matrix, after a constraint changed it directly.
    void updateAppliedTransform();
    // The frame the local pose is placed in: the parent's world matrix, or the skeleton's
    // placement (scale, y flip and position) for a root.
    void getParentFrame(float &pa, float &pb, float &pc, float &pd, float &px, float &py);

    void worldToLocal(float worldX, float worldY, float &outLocalX, float &outLocalY);
    void localToWorld(float localX, float localY, float &outWorldX, float &outWorldY);
    float worldToLocalRotation(float worldRotation);
    float localToWorldRotation(float localRotation);
    void rotateWorld(float degrees);
    float getWorldToLocalRotationX();
    float getWorldToLocalRotationY();
    float getWorldRotationX();
    float getWorldRotationY();
    float getWorldScaleX();
    float getWorldScaleY();

    BoneData &getData() { return _data; }
    Skeleton &getSkeleton() { return _skeleton; }
    Bone *getParent() { return _parent; }
    Vector<Bone *> &getChildren() { return _children; }
    bool isActive() override { return _active; }
    void setActive(bool value) override { _active = value; }
    bool isSorted() const { return _sorted; }
    void setSorted(bool value) { _sorted = value; }

    SPINE_PROPERTY(float, getX, setX, x)
    SPINE_PROPERTY(float, getY, setY, y)
    SPINE_PROPERTY(float, getRotation, setRotation, rotation)
    SPINE_PROPERTY(float, getScaleX, setScaleX, scaleX)
    SPINE_PROPERTY(float, getScaleY, setScaleY, scaleY)
    SPINE_PROPERTY(float, getShearX, setShearX, shearX)
    SPINE_PROPERTY(float, getShearY, setShearY, shearY)
    SPINE_PROPERTY(float, getA, setA, a)
    SPINE_PROPERTY(float, getB, setB, b)
    SPINE_PROPERTY(float, getC, setC, c)
    SPINE_PROPERTY(float, getD, setD, d)
    SPINE_PROPERTY(float, getWorldX, setWorldX, worldX)
    SPINE_PROPERTY(float, getWorldY, setWorldY, worldY)

    // Local pose.
    float x{0}, y{0}, rotation{0}, scaleX{1}, scaleY{1}, shearX{0}, shearY{0};
    // Applied pose: the local pose after constraints.
    float ax{0}, ay{0}, arotation{0}, ascaleX{1}, ascaleY{1}, ashearX{0}, ashearY{0};
    bool appliedValid{false};
    // World matrix: (a, c) is the bone's x axis and (b, d) its y axis in world space.
    float a{1}, b{0}, c{0}, d{1}, worldX{0}, worldY{0};

private:
    BoneData &_data;
    Skeleton &_skeleton;
    Bone *_parent;
    Vector<Bone *> _children;
    bool _sorted{false};
    bool _active{false};
};

} // namespace spine
