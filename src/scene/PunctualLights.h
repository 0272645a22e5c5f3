#pragma once

#include "base/Ptr.h"
#include "core/geometry/AABB.h"
#include "core/geometry/Frustum.h"
#include "scene/Light.h"

namespace ox::scene {

// What the local lights share: a luminance kept apart for HDR and LDR, a range of influence,
// the world position taken from the node, and a flag forcing the next update when a setter
// changed what the bounds derive from. Values a script could make non-finite or negative are
// refused with a warning so culling never sees a NaN or inside-out box.
class LocalLight : public Light {
public:
    // The copy of the active pipeline's lighting mode; LDR without a pipeline.
    void setLuminance(float value);
    float getLuminance() const;
    void setLuminanceHDR(float value);
    void setLuminanceLDR(float value);
    void setRange(float value);
    float getRange() const { return range; }

    bool needUpdate{false};
    float luminanceHDR{0.0F};
    float luminanceLDR{0.0F};
    float range{0.0F};
    Vec3 position;

protected:
    // HDR luminance 1700 lm spread over an emitter of that size, LDR 1.
    void initializeLuminance(float emitterSize);
    // The node's world position when the node moved this frame or a setter asked; false
    // (nothing read) otherwise or without a node.
    bool takeNodePosition();
};

class PointLight final : public LocalLight {
public:
    PointLight() { type = LightType::POINT; }
    void initialize() override;
    void update() override;

    geometry::AABB aabb;
};

class SphereLight final : public LocalLight {
public:
    SphereLight() { type = LightType::SPHERE; }
    void initialize() override;
    void update() override;
    void setSize(float value);

    float size{0.0F};
    geometry::AABB aabb;
};

// A cone: its bounds are a box around the reach and the frustum of a square projection of
// the cone's full angle reaching `range`.
class SpotLight final : public LocalLight {
public:
    SpotLight();
    void initialize() override;
    void update() override;
    void setSize(float value);
    // Takes the full cone angle; `spotAngle` then holds the cosine of its half.
    void setSpotAngle(float fullAngle);
    void setAngleAttenuationStrength(float value);
    void setFrustum(const geometry::Frustum &value) { *frustum = value; }

    float size{0.0F};
    float angle{0.0F};
    float spotAngle{0.0F};
    float angleAttenuationStrength{0.0F};
    Vec3 direction;
    IntrusivePtr<geometry::AABB> aabb;
    IntrusivePtr<geometry::Frustum> frustum;
    bool shadowEnabled{false};
    float shadowPcf{0.0F};
    float shadowBias{0.00001F};
    float shadowNormalBias{0.0F};
};

// A directional light limited to its node's box: direction, right and scale follow the node
// only in frames where it changed.
class RangedDirectionalLight final : public Light {
public:
    RangedDirectionalLight() { type = LightType::RANGED_DIRECTIONAL; }
    void initialize() override;
    void update() override;
    void setIlluminance(float value);
    float getIlluminance() const;
    void setIlluminanceHDR(float value);
    void setIlluminanceLDR(float value);
    const Vec3 &getDirection() const { return direction; }
    const Vec3 &getPosition() const { return position; }
    const Vec3 &getScale() const { return scale; }
    const Vec3 &getRight() const { return right; }

    float illuminanceHDR{65000.0F};
    float illuminanceLDR{1.0F};
    Vec3 direction{0.0F, 0.0F, -1.0F};
    Vec3 position;
    Vec3 scale{1.0F, 1.0F, 1.0F};
    Vec3 right{1.0F, 0.0F, 0.0F};
};

} // namespace ox::scene
