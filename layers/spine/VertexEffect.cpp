#include "spine/VertexEffect.h"

#include "spine/MathUtil.h"
#include "spine/Skeleton.h"

namespace spine {

SPINE_RTTI_IMPL_NOPARENT(VertexEffect)
SPINE_RTTI_IMPL(JitterVertexEffect, VertexEffect)
SPINE_RTTI_IMPL(SwirlVertexEffect, VertexEffect)

VertexEffect::~VertexEffect() = default;

void JitterVertexEffect::begin(Skeleton &) {}

void JitterVertexEffect::transform(float &x, float &y) {
    x += MathUtil::randomTriangular(-_jitterX, _jitterX);
    y += MathUtil::randomTriangular(-_jitterY, _jitterY);
}

void JitterVertexEffect::end() {}

void SwirlVertexEffect::begin(Skeleton &skeleton) {
    _worldX = skeleton.getX() + _centerX;
    _worldY = skeleton.getY() + _centerY;
}

void SwirlVertexEffect::transform(float &positionX, float &positionY) {
    const float x = positionX - _worldX, y = positionY - _worldY;
    const float dist = MathUtil::sqrt(x * x + y * y);
    if (!(dist < _radius)) {
        return;
    }
    const float theta = _interpolation.interpolate(0, _angle, (_radius - dist) / _radius);
    const float cos = MathUtil::cos(theta), sin = MathUtil::sin(theta);
    positionX = cos * x - sin * y + _worldX;
    positionY = sin * x + cos * y + _worldY;
}

void SwirlVertexEffect::end() {}

void SwirlVertexEffect::setAngle(float degrees) { _angle = degrees * MathUtil::Deg_Rad; }

} // namespace spine
