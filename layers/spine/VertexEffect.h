#pragma once

#include "spine/Property.h"
#include "spine/RTTI.h"
#include "spine/SpineObject.h"

namespace spine {

class Interpolation;
class Skeleton;

// Moves each world vertex of a skeleton while it is drawn: `begin` once per draw, `transform`
// per vertex, `end` after.
class VertexEffect : public SpineObject {
    SPINE_RTTI_DECL_BASE

public:
    ~VertexEffect() override;
    virtual void begin(Skeleton &skeleton) = 0;
    virtual void transform(float &x, float &y) = 0;
    virtual void end() = 0;
};

// Shakes each vertex by a random offset of at most jitterX and jitterY, most often small.
class JitterVertexEffect : public VertexEffect {
    SPINE_RTTI_DECL

public:
    JitterVertexEffect(float jitterX, float jitterY) : _jitterX(jitterX), _jitterY(jitterY) {}
    void begin(Skeleton &skeleton) override;
    void transform(float &x, float &y) override;
    void end() override;

    SPINE_PROPERTY(float, getJitterX, setJitterX, _jitterX)
    SPINE_PROPERTY(float, getJitterY, setJitterY, _jitterY)

private:
    float _jitterX, _jitterY;
};

// Turns the vertices within `radius` of the centre, the nearer the more, up to `angle` at the
// centre as the interpolation eases it. The interpolation is not owned and must outlive it.
class SwirlVertexEffect : public VertexEffect {
    SPINE_RTTI_DECL

public:
    SwirlVertexEffect(float radius, Interpolation &interpolation) : _radius(radius), _interpolation(interpolation) {}
    // The world centre becomes the skeleton's position plus the centre.
    void begin(Skeleton &skeleton) override;
    void transform(float &x, float &y) override;
    void end() override;

    SPINE_PROPERTY(float, getCenterX, setCenterX, _centerX)
    SPINE_PROPERTY(float, getCenterY, setCenterY, _centerY)
    SPINE_PROPERTY(float, getRadius, setRadius, _radius)
    SPINE_PROPERTY(float, getWorldX, setWorldX, _worldX)
    SPINE_PROPERTY(float, getWorldY, setWorldY, _worldY)
    // Set in degrees, read back in radians.
    void setAngle(float degrees);
    float getAngle() const { return _angle; }

private:
    float _centerX{0}, _centerY{0};
    float _radius;
    float _angle{0};
    float _worldX{0}, _worldY{0};
    Interpolation &_interpolation;
};

} // namespace spine
