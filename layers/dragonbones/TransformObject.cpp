#include "layers/dragonbones/TransformObject.h"

#include <cmath>

namespace dragonBones {
namespace {

// atan2 to within 1e-5 radian, several times faster than the library's: every bone and slot
// decomposes its world matrix each frame.
float fastAtan2(float y, float x) {
    constexpr float pi = 3.14159265F, halfPi = 1.57079633F;
    const float ax = std::fabs(x), ay = std::fabs(y);
    if (ax == 0.0F && ay == 0.0F) {
        return std::atan2(y, x); // keeps the signs of zeros
    }
    const bool steep = ay > ax;
    const float z = steep ? ax / ay : ay / ax;
    const float z2 = z * z;
    float r = z * (0.99997726F + z2 * (-0.33262347F + z2 * (0.19354346F + z2 * (-0.11643287F + z2 * (0.05265332F + z2 * -0.01172120F)))));
    if (steep) {
        r = halfPi - r;
    }
    if (x < 0.0F) {
        r = pi - r;
    }
    return y < 0.0F ? -r : r;
}

} // namespace


Transform TransformObject::fromMatrix(const Matrix &m) {
    Transform t;
    t.x = m.tx;
    t.y = m.ty;
    t.rotation = fastAtan2(m.b, m.a);
    t.skew = Transform::normalizeRadian(fastAtan2(-m.c, m.d) - t.rotation);
    t.scaleX = std::sqrt(m.a * m.a + m.b * m.b);
    t.scaleY = std::sqrt(m.c * m.c + m.d * m.d);
    return t;
}

void TransformObject::updateGlobalTransform() {
    if (_globalDirty) {
        _globalDirty = false;
        global = fromMatrix(globalTransformMatrix);
    }
}

void TransformObject::_onClear() {
    globalTransformMatrix.identity();
    global.identity();
    offset.identity();
    origin = nullptr;
    userData = nullptr;
    _armature = nullptr;
    _globalDirty = false;
}

} // namespace dragonBones
