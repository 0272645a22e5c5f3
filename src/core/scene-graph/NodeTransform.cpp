// The transform operations of Node: local and world setters, the lazy world update driven by
// the dirty bits of the shared block, 2D skew and the fast getters.
#include <cmath>
#if defined(__SSE2__)
#include <xmmintrin.h>
#endif
#include <vector>

#include "base/Log.h"
#include "base/ProcessLifetime.h"
#include "core/scene-graph/Node.h"
#include "math/Mat3.h"

namespace ox {

namespace {

constexpr uint32_t bitsOf(TransformBit b) { return static_cast<uint32_t>(b); }
constexpr uint32_t POS = bitsOf(TransformBit::POSITION);
constexpr uint32_t ROT = bitsOf(TransformBit::ROTATION);
constexpr uint32_t SCL = bitsOf(TransformBit::SCALE);
constexpr uint32_t SKW = bitsOf(TransformBit::SKEW);
constexpr uint32_t TRS = bitsOf(TransformBit::TRS);

// Relative float equality of the setters: infinities and NaN never compare equal.
bool approx(float a, float b) {
    if (std::isinf(a) || std::isinf(b)) return false;
    return std::fabs(a - b) <= 1e-5F * std::max({std::fabs(a), std::fabs(b), 1.0F});
}
bool approx(const Vec3 &a, float x, float y, float z) { return approx(a.x, x) && approx(a.y, y) && approx(a.z, z); }
bool approx(const Quaternion &a, float x, float y, float z, float w) {
    return approx(a.x, x) && approx(a.y, y) && approx(a.z, z) && approx(a.w, w);
}

Mat4 matrixOf(const Quaternion &r, const Vec3 &t, const Vec3 &s) {
    Mat4 m;
    Mat4::fromRTS(r, t, s, &m);
    return m;
}

// parent × local for affine matrices (last row 0, 0, 0, 1), which every node matrix is; local
// is given as its upper three rows, column by column. The general product's fourth-row terms
// are known, so a quarter of the work goes.
inline void affineProduct(const float *p, const float local[12], Mat4 *out) {
    float *o = out->m;
    for (int c = 0; c < 4; ++c) {
        const float l0 = local[c * 3], l1 = local[c * 3 + 1], l2 = local[c * 3 + 2];
        const float wt = c == 3 ? 1.0F : 0.0F;
        o[c * 4] = p[0] * l0 + p[4] * l1 + p[8] * l2 + p[12] * wt;
        o[c * 4 + 1] = p[1] * l0 + p[5] * l1 + p[9] * l2 + p[13] * wt;
        o[c * 4 + 2] = p[2] * l0 + p[6] * l1 + p[10] * l2 + p[14] * wt;
        o[c * 4 + 3] = wt;
    }
}

void affineProduct(const Mat4 &a, const Mat4 &b, Mat4 *out) {
    const float *m = b.m;
    const float local[12] = {m[0], m[1], m[2], m[4], m[5], m[6], m[8], m[9], m[10], m[12], m[13], m[14]};
    affineProduct(a.m, local, out);
}

// parent × fromRTS(r, t, s) in one pass.
inline void composeAffine(const Mat4 &parent, const Quaternion &q, const Vec3 &t, const Vec3 &s, Mat4 *out) {
    const float x = q.x, y = q.y, z = q.z, w = q.w;
    const float local[12] = {
        (1.0F - 2.0F * (y * y + z * z)) * s.x, 2.0F * (x * y + z * w) * s.x, 2.0F * (x * z - y * w) * s.x,
        2.0F * (x * y - z * w) * s.y, (1.0F - 2.0F * (x * x + z * z)) * s.y, 2.0F * (y * z + x * w) * s.y,
        2.0F * (x * z + y * w) * s.z, 2.0F * (y * z - x * w) * s.z, (1.0F - 2.0F * (x * x + y * y)) * s.z,
        t.x, t.y, t.z,
    };
    affineProduct(parent.m, local, out);
}

Mat4 product(const Mat4 &a, const Mat4 &b) {
    Mat4 out;
    Mat4::multiply(a, b, &out);
    return out;
}

void applySkew(uint8_t type, float skewX, float skewY, Mat4 *m) {
    constexpr double DEG_TO_RAD = 0.017453292519943295;
    const auto kx = static_cast<float>(skewX * DEG_TO_RAD);
    const auto ky = static_cast<float>(skewY * DEG_TO_RAD);
    float *e = m->m;
    const float m0 = e[0], m1 = e[1], m4 = e[4], m5 = e[5];
    if (type == 2) {
        e[0] = m0 * std::cos(ky) + m1 * std::sin(kx);
        e[1] = m0 * std::sin(ky) + m1 * std::cos(kx);
        e[4] = m4 * std::cos(ky) + m5 * std::sin(kx);
        e[5] = m4 * std::sin(ky) + m5 * std::cos(kx);
    } else {
        e[0] = m0 + std::tan(ky) * m4;
        e[1] = m1 + std::tan(ky) * m5;
        e[4] = m4 + std::tan(kx) * m0;
        e[5] = m5 + std::tan(kx) * m1;
    }
}

float columnLength(const float *m, int column) {
    const float *c = m + column * 3;
    return std::sqrt(c[0] * c[0] + c[1] * c[1] + c[2] * c[2]);
}

// The lengths of the first three columns and their inverses, the three at once where SSE is there.
inline void columnLengths(const float *m, float lengths[4], float inverses[4]) {
#if defined(__SSE2__)
    const __m128 x = _mm_setr_ps(m[0], m[4], m[8], 0.0F);
    const __m128 y = _mm_setr_ps(m[1], m[5], m[9], 0.0F);
    const __m128 z = _mm_setr_ps(m[2], m[6], m[10], 1.0F);
    const __m128 len = _mm_sqrt_ps(_mm_add_ps(_mm_add_ps(_mm_mul_ps(x, x), _mm_mul_ps(y, y)), _mm_mul_ps(z, z)));
    _mm_storeu_ps(lengths, len);
    _mm_storeu_ps(inverses, _mm_div_ps(_mm_set1_ps(1.0F), len));
#else
    for (int c = 0; c < 3; ++c) {
        lengths[c] = std::sqrt(m[c * 4] * m[c * 4] + m[c * 4 + 1] * m[c * 4 + 1] + m[c * 4 + 2] * m[c * 4 + 2]);
        inverses[c] = 1.0F / lengths[c];
    }
#endif
}

// World position, scale and (when asked) rotation of an affine matrix without skew: the column
// lengths, the x scale negated for a mirroring matrix, the rotation from the normalised columns.
void decomposeAffine(const Mat4 &matrix, Quaternion *rotation, Vec3 *translation, Vec3 *scale) {
    const float *m = matrix.m;
    translation->set(m[12], m[13], m[14]);
    const float det3 = m[0] * (m[5] * m[10] - m[6] * m[9]) - m[4] * (m[1] * m[10] - m[2] * m[9]) +
                       m[8] * (m[1] * m[6] - m[2] * m[5]);
    float lengths[4];
    float inverses[4];
    columnLengths(m, lengths, inverses);
    float sx = lengths[0];
    const float sy = lengths[1];
    const float sz = lengths[2];
    if (det3 < 0.0F) sx = -sx;
    scale->set(sx, sy, sz);
    if (!rotation) return;
    // Degenerate axes keep the general decomposition's answer (identity and its special cases).
    if (std::fabs(sx) < 2e-37F || std::fabs(sy) < 2e-37F || std::fabs(sz) < 2e-37F) {
        matrix.decompose(nullptr, rotation, nullptr);
        return;
    }
    const float ix = det3 < 0.0F ? -inverses[0] : inverses[0], iy = inverses[1], iz = inverses[2];
    const float xx = m[0] * ix, xy = m[1] * ix, xz = m[2] * ix;
    const float yx = m[4] * iy, yy = m[5] * iy, yz = m[6] * iy;
    const float zx = m[8] * iz, zy = m[9] * iz, zz = m[10] * iz;
    const float trace = xx + yy + zz;
    if (trace > 0.0F) {
        const float t = 0.5F / std::sqrt(trace + 1.0F);
        rotation->set((yz - zy) * t, (zx - xz) * t, (xy - yx) * t, 0.25F / t);
    } else if (xx > yy && xx > zz) {
        const float t = 0.5F / std::sqrt(1.0F + xx - yy - zz);
        rotation->set(0.25F / t, (yx + xy) * t, (zx + xz) * t, (yz - zy) * t);
    } else if (yy > zz) {
        const float t = 0.5F / std::sqrt(1.0F + yy - xx - zz);
        rotation->set((yx + xy) * t, 0.25F / t, (zy + yz) * t, (zx - xz) * t);
    } else {
        const float t = 0.5F / std::sqrt(1.0F + zz - xx - yy);
        rotation->set((zx + xz) * t, (zy + yz) * t, 0.25F / t, (xy - yx) * t);
    }
}

// Scratch storage of the transform code, reused by every call (main thread only).
std::vector<Node *> &scratchNodes() {
    static ProcessLifetime<std::vector<Node *>> nodes;
    return *nodes;
}
std::vector<std::pair<Node *, uint32_t>> invalidationStack;

} // namespace

// Dirties the subtree, then tells TransformChanged listeners when script asked for it.
void Node::markChanged(TransformBit bits) {
    invalidateChildren(bits);
    if (_shared.eventMask & 1U) emit<NodeEvent::TransformChanged>(bits);
}

void Node::emitLocalRTS() {
    const Vec3 &p = _localPosition;
    const Quaternion &r = _localRotation;
    const Vec3 &s = _localScale;
    emit<NodeEvent::LocalRTSUpdated>(p.x, p.y, p.z, r.x, r.y, r.z, r.w, s.x, s.y, s.z);
}

// --- invalidation and the world update -------------------------------------------------------

void Node::invalidateChildren(TransformBit dirtyBit) {
    // An explicit stack: a deep chain must not exhaust the call stack.
    auto &stack = invalidationStack;
    stack.clear();
    stack.emplace_back(this, bitsOf(dirtyBit));
    while (!stack.empty()) {
        auto [node, bits] = stack.back();
        stack.pop_back();
        const uint32_t changed = node->getChangedFlags();
        if (node->_objFlags & (DESTROYED | SKIP_TRANSFORM_UPDATE)) continue;
        if ((changed & bits) == bits && (node->_shared.transformFlags & bits) == bits) continue;
        node->_shared.transformFlags |= bits;
        node->_flagChangedVersion = globalFlagChangeVersion;
        node->_hasChangedFlags = changed | bits;
        const uint32_t childBits = bits | POS;
        for (auto it = node->_children.rbegin(); it != node->_children.rend(); ++it) {
            __builtin_prefetch(it->get()); // tree order is not memory order
            stack.emplace_back(it->get(), childBits);
        }
    }
}

void Node::updateWorldTransform() {
    if (_shared.transformFlags == 0) return;
    uint32_t accumulator = 0;
    if (!_parent || _parent->_shared.transformFlags == 0) {
        updateOne(accumulator); // the common case: only this node is dirty
        return;
    }
    // The dirty chain from this node up to the first clean ancestor, updated top-most first.
    auto &chain = scratchNodes();
    chain.clear();
    for (Node *n = this; n && n->_shared.transformFlags != 0; n = n->_parent) chain.push_back(n);
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) (*it)->updateOne(accumulator);
    chain.clear();
}

void Node::updateOne(uint32_t &accumulator) {
    uint32_t dirty = _shared.transformFlags | accumulator;
    accumulator = dirty;
    const bool skewed = _shared.skewType != 0 && (_shared.skewX != 0.0F || _shared.skewY != 0.0F);
    if (Node *parent = _parent) {
        const Mat4 &parentWorld = parent->_worldMatrix;
        if ((dirty & (TRS | SKW)) == POS) {
            Vec3::transformMat4(_localPosition, parentWorld, &_worldPosition);
            _worldMatrix.m[12] = _worldPosition.x;
            _worldMatrix.m[13] = _worldPosition.y;
            _worldMatrix.m[14] = _worldPosition.z;
        }
        if (dirty & (ROT | SCL | SKW)) {
            const bool rotationChanged = (accumulator & ROT) != 0;
            // A rotation still to be taken out of the old matrix keeps its value.
            if (!rotationChanged && _worldRotationPending) resolveWorldRotation();
            if (skewCompCount >= 1) {
                updateWithSkew(parentWorld, skewed, rotationChanged);
            } else {
                composeAffine(parentWorld, _localRotation, _localPosition, _localScale, &_worldMatrix);
                _worldPosition.set(_worldMatrix.m[12], _worldMatrix.m[13], _worldMatrix.m[14]);
                _worldScalePending = true;
                if (rotationChanged) _worldRotationPending = true;
            }
        }
    } else {
        if (dirty & POS) {
            _worldPosition = _localPosition;
            _worldMatrix.m[12] = _localPosition.x;
            _worldMatrix.m[13] = _localPosition.y;
            _worldMatrix.m[14] = _localPosition.z;
        }
        if (dirty & (ROT | SCL | SKW)) {
            if (dirty & ROT) {
                _worldRotation = _localRotation;
                _worldRotationPending = false;
            }
            if (dirty & SCL) {
                _worldScale = _localScale;
                _worldScalePending = false;
            }
            Mat4::fromRTS(storedWorldRotation(), _worldPosition, storedWorldScale(), &_worldMatrix);
            if (skewed) applySkew(_shared.skewType, _shared.skewX, _shared.skewY, &_worldMatrix);
        }
    }
    _shared.transformFlags = 0;
}

// The world update of a node with a parent while skew components exist: the world position,
// rotation and scale come from the matrix without skew.
void Node::updateWithSkew(const Mat4 &parentWorld, bool skewed, bool withRotation) {
    Mat4 local = matrixOf(_localRotation, _localPosition, _localScale);
    Mat4 unskewed;
    const bool found = findSkewAndGetOriginalWorldMatrix(_parent, &unskewed);
    const bool useUnskewed = found || _shared.skewType != 0;
    if (useUnskewed) {
        unskewed = product(unskewed, local);
        if (skewed) applySkew(_shared.skewType, _shared.skewX, _shared.skewY, &local);
    }
    affineProduct(parentWorld, local, &_worldMatrix);
    decomposeAffine(useUnskewed ? unskewed : _worldMatrix, withRotation ? &_worldRotation : nullptr, &_worldPosition,
                    &_worldScale);
    if (withRotation) _worldRotationPending = false;
    _worldScalePending = false;
    if (found) Vec3::transformMat4(_localPosition, parentWorld, &_worldPosition);
}

void Node::resolveWorldScale() {
    Vec3 position;
    decomposeAffine(_worldMatrix, nullptr, &position, &_worldScale);
    _worldScalePending = false;
}

void Node::resolveWorldRotation() {
    Vec3 position;
    Vec3 scale;
    decomposeAffine(_worldMatrix, &_worldRotation, &position, &scale);
    _worldRotationPending = false;
}

void Node::updateLocalMatrixBySkew(Mat4 *m) const {
    if (m && (_shared.skewX != 0.0F || _shared.skewY != 0.0F)) applySkew(_shared.skewType, _shared.skewX, _shared.skewY, m);
}

bool Node::findSkewAndGetOriginalWorldMatrix(Node *node, Mat4 *out) {
    if (!node) return false;
    // Walks parent pointers only; the update scratch list may be in use by the caller.
    Node *top = nullptr;
    for (Node *n = node; n; n = n->_parent) {
        if (n->_shared.skewType != 0) top = n;
    }
    if (!top) {
        *out = node->_worldMatrix;
        return false;
    }
    std::vector<Node *> chain;
    for (Node *n = node; n != top->_parent; n = n->_parent) chain.push_back(n);
    *out = top->_parent ? top->_parent->_worldMatrix : Mat4();
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
        Node *n = *it;
        *out = product(*out, matrixOf(n->_localRotation, n->_localPosition, n->_localScale));
    }
    return true;
}

Mat4 Node::getWorldRS() {
    updateWorldTransform();
    Mat4 m = _worldMatrix;
    m.m[12] = m.m[13] = m.m[14] = 0.0F;
    return m;
}

Mat4 Node::getWorldRT() {
    updateWorldTransform();
    Mat4 m;
    Mat4::fromRT(storedWorldRotation(), _worldPosition, &m);
    return m;
}

// --- local setters ---------------------------------------------------------------------------
// The setters hold the node while they run: a listener of their first event may drop its last
// reference before they raise the next one.

void Node::setPositionInternal(float x, float y, float z, bool calledFromJS) {
    const auto self = holdWhileBusy();
    if (approx(_localPosition, x, y, z)) return;
    _localPosition.set(x, y, z);
    markChanged(TransformBit::POSITION);
    if (!calledFromJS) emit<NodeEvent::LocalPositionUpdated>(x, y, z);
}

void Node::setRotationInternal(float x, float y, float z, float w, bool calledFromJS) {
    const auto self = holdWhileBusy();
    if (approx(_localRotation, x, y, z, w)) return;
    _localRotation.set(x, y, z, w);
    _eulerDirty = true;
    markChanged(TransformBit::ROTATION);
    if (!calledFromJS) emit<NodeEvent::LocalRotationUpdated>(x, y, z, w);
}

void Node::setScaleInternal(float x, float y, float z, bool calledFromJS) {
    const auto self = holdWhileBusy();
    if (approx(_localScale, x, y, z)) return;
    _localScale.set(x, y, z);
    markChanged(TransformBit::SCALE);
    if (!calledFromJS) emit<NodeEvent::LocalScaleUpdated>(x, y, z);
}

void Node::setRotationFromEuler(float x, float y, float z) {
    const auto self = holdWhileBusy();
    _euler.set(x, y, z);
    Quaternion::fromEuler(x, y, z, &_localRotation);
    _eulerDirty = false;
    markChanged(TransformBit::ROTATION);
    const Quaternion &r = _localRotation;
    emit<NodeEvent::LocalRotationUpdated>(r.x, r.y, r.z, r.w);
}

const Vec3 &Node::getEulerAngles() {
    if (_eulerDirty) {
        Quaternion::toEuler(_localRotation, false, &_euler);
        _eulerDirty = false;
    }
    return _euler;
}

void Node::setAngle(float z) {
    const auto self = holdWhileBusy();
    if (approx(_euler, 0.0F, 0.0F, z)) return;
    _euler.set(0.0F, 0.0F, z);
    Quaternion::createFromAngleZ(z, &_localRotation);
    _eulerDirty = false;
    markChanged(TransformBit::ROTATION);
    const Quaternion &r = _localRotation;
    emit<NodeEvent::LocalRotationUpdated>(r.x, r.y, r.z, r.w);
}

float Node::getAngle() { return getEulerAngles().z; }

void Node::setRTSInternal(const Quaternion *rotation, const Vec3 *position, const Vec3 *scale, bool calledFromJS) {
    const auto self = holdWhileBusy();
    uint32_t bits = 0;
    if (rotation) {
        _localRotation = *rotation;
        _eulerDirty = true;
        bits |= ROT;
    }
    if (position) {
        _localPosition = *position;
        bits |= POS;
    }
    if (scale) {
        _localScale = *scale;
        bits |= SCL;
    }
    if (!calledFromJS) emitLocalRTS();
    if (bits == 0) return;
    markChanged(static_cast<TransformBit>(bits));
}

void Node::setMatrix(const Mat4 &m) {
    const auto self = holdWhileBusy();
    Mat4::toRTS(m, &_localRotation, &_localPosition, &_localScale);
    emitLocalRTS();
    _eulerDirty = true;
    markChanged(TransformBit::TRS);
}

void Node::rotate(const Quaternion &q, NodeSpace space, bool calledFromJS) {
    const auto self = holdWhileBusy();
    Quaternion unit = q.getNormalized();
    if (space == NodeSpace::LOCAL) {
        _localRotation.multiply(unit);
    } else if (space == NodeSpace::WORLD) {
        updateWorldTransform();
        Quaternion inWorld;
        const Quaternion &world = storedWorldRotation();
        Quaternion::multiply(unit, world, &inWorld);
        Quaternion delta;
        Quaternion::multiply(world.getInversed(), inWorld, &delta);
        _localRotation.multiply(delta);
    }
    _eulerDirty = true;
    markChanged(TransformBit::ROTATION);
    if (!calledFromJS) {
        const Quaternion &r = _localRotation;
        emit<NodeEvent::LocalRotationUpdated>(r.x, r.y, r.z, r.w);
    }
}

void Node::translate(const Vec3 &t, NodeSpace space) {
    const auto self = holdWhileBusy();
    if (space == NodeSpace::LOCAL) {
        Vec3 v = t;
        v.transformQuat(_localRotation);
        _localPosition = _localPosition + v;
    } else if (space == NodeSpace::WORLD) {
        if (_parent) {
            _parent->updateWorldTransform();
            Vec3 v = t;
            v.transformQuat(_parent->storedWorldRotation().getInversed());
            const Vec3 &scale = storedWorldScale();
            _localPosition.x += v.x / scale.x;
            _localPosition.y += v.y / scale.y;
            _localPosition.z += v.z / scale.z;
        } else {
            _localPosition = _localPosition + t;
        }
    }
    emit<NodeEvent::LocalPositionUpdated>(_localPosition.x, _localPosition.y, _localPosition.z);
    markChanged(TransformBit::POSITION);
}

void Node::setForward(const Vec3 &direction) {
    const float length = direction.length();
    Vec3 view = direction * (-1.0F / length);
    Quaternion q;
    Quaternion::fromViewUp(view, Vec3::UNIT_Y, &q);
    setWorldRotation(q);
}

void Node::lookAt(const Vec3 &target, const Vec3 &up) {
    updateWorldTransform();
    Vec3 view = _worldPosition - target;
    view.normalize();
    Quaternion q;
    Quaternion::fromViewUp(view, up, &q);
    setWorldRotation(q);
}

// --- world setters ---------------------------------------------------------------------------

void Node::setWorldPosition(float x, float y, float z) {
    const auto self = holdWhileBusy();
    const bool storedIsCurrent = !_parent || !(_shared.transformFlags & POS);
    if (storedIsCurrent && approx(_worldPosition, x, y, z)) return;
    _worldPosition.set(x, y, z);
    if (_parent) {
        _parent->updateWorldTransform();
        Vec3::transformMat4(_worldPosition, _parent->_worldMatrix.getInversed(), &_localPosition);
    } else {
        _localPosition = _worldPosition;
    }
    emit<NodeEvent::LocalPositionUpdated>(_localPosition.x, _localPosition.y, _localPosition.z);
    markChanged(TransformBit::POSITION);
}

void Node::setWorldRotation(float x, float y, float z, float w) {
    const auto self = holdWhileBusy();
    const bool storedIsCurrent = !_parent || !(_shared.transformFlags & ROT);
    if (storedIsCurrent && approx(storedWorldRotation(), x, y, z, w)) return;
    _worldRotation.set(x, y, z, w);
    _worldRotationPending = false;
    if (_parent) {
        _parent->updateWorldTransform();
        Quaternion::multiply(_parent->storedWorldRotation().getConjugated(), _worldRotation, &_localRotation);
    } else {
        _localRotation = _worldRotation;
    }
    _eulerDirty = true;
    const Quaternion &r = _localRotation;
    emit<NodeEvent::LocalRotationUpdated>(r.x, r.y, r.z, r.w);
    markChanged(TransformBit::ROTATION);
}

void Node::setWorldRotationFromEuler(float x, float y, float z) {
    Quaternion q;
    Quaternion::fromEuler(x, y, z, &q);
    setWorldRotation(q);
}

void Node::setWorldScale(float x, float y, float z) {
    const auto self = holdWhileBusy();
    const bool storedIsCurrent = !_parent || !(_shared.transformFlags & SCL);
    if (storedIsCurrent && approx(storedWorldScale(), x, y, z)) return;
    uint32_t bits = 0;
    if (!_parent) {
        _worldScale.set(x, y, z);
        _worldScalePending = false;
        _localScale = _worldScale;
        bits = SCL;
    } else {
        updateWorldTransform();
        if (_shared.skewType != 0) {
            Mat4::multiply(_parent->_worldMatrix, matrixOf(_localRotation, _localPosition, _localScale), &_worldMatrix);
        }
        Mat4 r = _worldMatrix;
        float old[3] = {
            std::sqrt(r.m[0] * r.m[0] + r.m[1] * r.m[1] + r.m[2] * r.m[2]),
            std::sqrt(r.m[4] * r.m[4] + r.m[5] * r.m[5] + r.m[6] * r.m[6]),
            std::sqrt(r.m[8] * r.m[8] + r.m[9] * r.m[9] + r.m[10] * r.m[10]),
        };
        _worldScale.set(x, y, z);
        _worldScalePending = false;
        for (int axis = 0; axis < 3; ++axis) {
            if (old[axis] == 0.0F) {
                old[axis] = 1.0F;
                r.m[axis * 5] = 1.0F;
                bits |= ROT;
            }
        }
        r.scale(x / old[0], y / old[1], z / old[2]);
        _parent->updateWorldTransform();
        Mat4 t = product(_parent->_worldMatrix.getInversed(), r);
        Mat3 upper;
        Mat3::fromMat4(t, &upper);
        Mat3 rotation;
        Mat3::fromQuat(_localRotation.getConjugated(), &rotation);
        Mat3 local;
        Mat3::multiply(rotation, upper, &local);
        _localScale.set(columnLength(local.m, 0), columnLength(local.m, 1), columnLength(local.m, 2));
        if (_localScale.x == 0.0F || _localScale.y == 0.0F || _localScale.z == 0.0F) bits |= ROT;
        bits |= SCL;
    }
    emit<NodeEvent::LocalScaleUpdated>(_localScale.x, _localScale.y, _localScale.z);
    markChanged(static_cast<TransformBit>(bits));
}

Vec3 Node::inverseTransformPoint(const Vec3 &p) const {
    auto &chain = scratchNodes();
    const size_t base = chain.size(); // the list may hold an outer caller's entries
    for (const Node *n = this; n->_parent; n = n->_parent) chain.push_back(const_cast<Node *>(n));
    Vec3 out = p;
    for (size_t i = chain.size(); i-- > base;) {
        const Node *n = chain[i];
        Vec3::transformInverseRTS(out, n->_localRotation, n->_localPosition, n->_localScale, &out);
    }
    chain.resize(base);
    return out;
}

// --- keeping the world transform across a re-parenting ----------------------------------------

void Node::keepWorldOnReparent(Node *oldParent) {
    if (_parent) {
        _parent->updateWorldTransform();
        if (std::fabs(_parent->_worldMatrix.determinant()) <= 1e-6F) {
            // No inverse to re-base with: the local values stay as they were.
            OX_LOGW("14300");
            _shared.transformFlags |= TRS;
            updateWorldTransform();
        } else {
            Mat4 parentMatrix = _parent->_worldMatrix;
            if (skewCompCount >= 1) {
                if (oldParent) {
                    Mat4 oldMatrix;
                    if (!findSkewAndGetOriginalWorldMatrix(oldParent, &oldMatrix)) oldMatrix = oldParent->_worldMatrix;
                    _worldMatrix = product(oldMatrix, matrixOf(_localRotation, _localPosition, _localScale));
                }
                Mat4 unskewed;
                if (findSkewAndGetOriginalWorldMatrix(_parent, &unskewed)) parentMatrix = unskewed;
            }
            Mat4::toRTS(product(parentMatrix.getInversed(), _worldMatrix), &_localRotation, &_localPosition,
                        &_localScale);
        }
    } else {
        _localPosition = _worldPosition;
        _localRotation = storedWorldRotation();
        _localScale = storedWorldScale();
    }
    emitLocalRTS();
    _eulerDirty = true;
}

} // namespace ox
