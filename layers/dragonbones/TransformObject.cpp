#include "layers/dragonbones/TransformObject.h"

#include <cmath>

namespace dragonBones {

Matrix TransformObject::toMatrix(const Transform &t) {
    const float turned = t.rotation + t.skew;
    return {std::cos(t.rotation) * t.scaleX, std::sin(t.rotation) * t.scaleX, -std::sin(turned) * t.scaleY,
            std::cos(turned) * t.scaleY,     t.x,                              t.y};
}

Transform TransformObject::fromMatrix(const Matrix &m) {
    Transform t;
    t.x = m.tx;
    t.y = m.ty;
    t.rotation = std::atan2(m.b, m.a);
    t.skew = Transform::normalizeRadian(std::atan2(-m.c, m.d) - t.rotation);
    t.scaleX = std::sqrt(m.a * m.a + m.b * m.b);
    t.scaleY = std::sqrt(m.c * m.c + m.d * m.d);
    return t;
}

void TransformObject::updateGlobalTransform() { globalTransformMatrix = toMatrix(global); }

void TransformObject::_onClear() {
    globalTransformMatrix.identity();
    global.identity();
    offset.identity();
    origin = nullptr;
    userData = nullptr;
    _armature = nullptr;
}

} // namespace dragonBones
