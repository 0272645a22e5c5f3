#include "spine/PathConstraint.h"

#include "spine/Bone.h"
#include "spine/BoneData.h"
#include "spine/ConstraintData.h"
#include "spine/MathUtil.h"
#include "spine/PathAttachment.h"
#include "spine/Skeleton.h"
#include "spine/Slot.h"
#include "spine/SlotData.h"

namespace spine {

SPINE_RTTI_IMPL(PathConstraint, Constraint)

namespace {
constexpr float Epsilon = 0.00001f;
constexpr int None = -1, Before = -2, After = -3;
// Samples per curve when the path is measured for constant speed.
constexpr size_t Segments = 10;

// Past the start: along the first curve's starting tangent.
void addBeforePosition(float p, const float *temp, float *out) {
    const float x1 = temp[0], y1 = temp[1], r = MathUtil::atan2(temp[3] - y1, temp[2] - x1);
    out[0] = x1 + p * MathUtil::cos(r);
    out[1] = y1 + p * MathUtil::sin(r);
    out[2] = r;
}

// Past the end: along the last curve's ending tangent.
void addAfterPosition(float p, const float *temp, float *out) {
    const float x1 = temp[2], y1 = temp[3], r = MathUtil::atan2(y1 - temp[1], x1 - temp[0]);
    out[0] = x1 + p * MathUtil::cos(r);
    out[1] = y1 + p * MathUtil::sin(r);
    out[2] = r;
}

// The point at parameter p of the cubic Bézier (x1,y1) (cx1,cy1) (cx2,cy2) (x2,y2), and its
// tangent angle when asked.
void addCurvePosition(float p, const float *c, float *out, bool tangents) {
    const float x1 = c[0], y1 = c[1], cx1 = c[2], cy1 = c[3], cx2 = c[4], cy2 = c[5], x2 = c[6], y2 = c[7];
    if (p < Epsilon || MathUtil::isNan(p)) {
        out[0] = x1;
        out[1] = y1;
        out[2] = MathUtil::atan2(cy1 - y1, cx1 - x1);
        return;
    }
    const float tt = p * p, ttt = tt * p, u = 1 - p, uu = u * u, uuu = uu * u;
    const float ut = u * p, ut3 = ut * 3, uut3 = u * ut3, utt3 = ut3 * p;
    const float x = x1 * uuu + cx1 * uut3 + cx2 * utt3 + x2 * ttt;
    const float y = y1 * uuu + cy1 * uut3 + cy2 * utt3 + y2 * ttt;
    out[0] = x;
    out[1] = y;
    if (tangents) {
        if (p < 0.001f) {
            out[2] = MathUtil::atan2(cy1 - y1, cx1 - x1);
        } else {
            out[2] = MathUtil::atan2(y - (y1 * uu + cy1 * ut * 2 + cy2 * tt), x - (x1 * uu + cx1 * ut * 2 + cx2 * tt));
        }
    }
}

enum class Along { Before, On, After };

// Moves the position on by the space. A closed path wraps it round; an open one reports when
// it falls before the start or past the end. `p` gets the distance used.
Along advance(float &position, float space, float pathLength, bool closed, float &p) {
    position += space;
    p = position;
    if (closed) {
        p = MathUtil::fmod(p, pathLength);
        if (p < 0) {
            p += pathLength;
        }
        return Along::On;
    }
    if (p < 0) {
        return Along::Before;
    }
    if (p > pathLength) {
        p -= pathLength;
        return Along::After;
    }
    return Along::On;
}

void scaleSpaces(float *spaces, size_t count, float scale) {
    for (size_t i = 1; i < count; ++i) {
        spaces[i] *= scale;
    }
}

// Index of the first cumulative length at or past p (the last when none is); p becomes the
// fraction through that piece.
size_t locate(const float *lengths, size_t count, float &p) {
    size_t i = 0;
    while (i + 1 < count && p > lengths[i]) {
        ++i;
    }
    const float prev = i == 0 ? 0 : lengths[i - 1];
    p = (p - prev) / (lengths[i] - prev);
    return i;
}

// Forward differencing of the cubic at `steps` even steps of t: the running polyline length
// after each step goes to out.
void measureCurve(const float *c, size_t steps, float *out) {
    const float x1 = c[0], y1 = c[1], cx1 = c[2], cy1 = c[3], cx2 = c[4], cy2 = c[5], x2 = c[6], y2 = c[7];
    const float h = 1.0f / static_cast<float>(steps), hh = h * h, hhh = hh * h;
    const float tmpx = (x1 - cx1 * 2 + cx2) * 3 * hh, tmpy = (y1 - cy1 * 2 + cy2) * 3 * hh;
    const float dddfx = ((cx1 - cx2) * 3 - x1 + x2) * 6 * hhh, dddfy = ((cy1 - cy2) * 3 - y1 + y2) * 6 * hhh;
    float ddfx = tmpx * 2 + dddfx, ddfy = tmpy * 2 + dddfy;
    float dfx = (cx1 - x1) * 3 * h + tmpx + dddfx * 0.16666667f;
    float dfy = (cy1 - y1) * 3 * h + tmpy + dddfy * 0.16666667f;
    float length = 0;
    for (size_t i = 0; i < steps; ++i) {
        length += MathUtil::sqrt(dfx * dfx + dfy * dfy);
        out[i] = length;
        dfx += ddfx;
        dfy += ddfy;
        ddfx += dddfx;
        ddfy += dddfy;
    }
}
} // namespace

PathConstraint::PathConstraint(PathConstraintData &data, Skeleton &skeleton)
    : _data(data), _position(data.getPosition()), _spacing(data.getSpacing()), _rotateMix(data.getRotateMix()),
      _translateMix(data.getTranslateMix()) {
    findBones(skeleton, data.getBones(), _bones);
    SlotData *slotData = data.getTarget();
    Vector<Slot *> &slots = skeleton.getSlots();
    for (size_t i = 0; slotData != nullptr && i < slots.size(); ++i) {
        if (&slots[i]->getData() == slotData) {
            _target = slots[i];
            break;
        }
    }
    _segments.setSize(Segments, 0);
}

void PathConstraint::update() { apply(); }

int PathConstraint::getOrder() { return static_cast<int>(_data.getOrder()); }

void PathConstraint::apply() {
    if (_target == nullptr || _target->getAttachment() == nullptr ||
        !_target->getAttachment()->getRTTI().isExactly(PathAttachment::rtti)) {
        return;
    }
    auto &path = *static_cast<PathAttachment *>(_target->getAttachment());
    const bool translate = _translateMix > 0, rotate = _rotateMix > 0;
    if (!translate && !rotate) {
        return;
    }
    const bool percentSpacing = _data.getSpacingMode() == SpacingMode_Percent;
    const RotateMode rotateMode = _data.getRotateMode();
    const bool tangents = rotateMode == RotateMode_Tangent, scale = rotateMode == RotateMode_ChainScale;
    const size_t spacesCount = tangents ? _bones.size() : _bones.size() + 1;
    computeSpaces(spacesCount, percentSpacing, scale);
    if (!computeWorldPositions(path, spacesCount, tangents, _data.getPositionMode() == PositionMode_Percent,
                               percentSpacing)) {
        return;
    }
    poseBones(rotateMode, rotate, tangents, scale);
}

void PathConstraint::computeSpaces(size_t spacesCount, bool percentSpacing, bool scale) {
    const size_t boneCount = _bones.size();
    _spaces.setSize(spacesCount, 0);
    if (scale) {
        _lengths.setSize(boneCount, 0);
    }
    // Space before each bone; in chain modes one more, for the last bone's tip.
    if (scale || !percentSpacing) {
        const bool lengthSpacing = _data.getSpacingMode() == SpacingMode_Length;
        for (size_t i = 0; i + 1 < spacesCount; ++i) {
            Bone &bone = *_bones[i];
            const float setupLength = bone.getData().getLength();
            const float x = setupLength * bone.a, y = setupLength * bone.c;
            const float length = MathUtil::sqrt(x * x + y * y);
            if (scale) {
                _lengths[i] = setupLength < Epsilon ? 0 : length;
            }
            if (setupLength < Epsilon) {
                _spaces[i + 1] = 0;
            } else if (percentSpacing) {
                _spaces[i + 1] = _spacing;
            } else {
                _spaces[i + 1] = (lengthSpacing ? setupLength + _spacing : _spacing) * length / setupLength;
            }
        }
    } else {
        for (size_t i = 1; i < spacesCount; ++i) {
            _spaces[i] = _spacing;
        }
    }
}

void PathConstraint::poseBones(RotateMode rotateMode, bool rotate, bool tangents, bool scale) {
    const size_t boneCount = _bones.size();
    const float *positions = _positions.buffer();
    float boneX = positions[0], boneY = positions[1], offsetRotation = _data.getOffsetRotation();
    bool tip;
    if (offsetRotation == 0) {
        tip = rotateMode == RotateMode_Chain;
    } else {
        tip = false;
        const Bone &p = _target->getBone();
        offsetRotation *= p.a * p.d - p.b * p.c > 0 ? MathUtil::Deg_Rad : -MathUtil::Deg_Rad;
    }
    for (size_t i = 0, p = 3; i < boneCount; ++i, p += 3) {
        Bone &bone = *_bones[i];
        bone.worldX += (boneX - bone.worldX) * _translateMix;
        bone.worldY += (boneY - bone.worldY) * _translateMix;
        const float x = positions[p], y = positions[p + 1], dx = x - boneX, dy = y - boneY;
        if (scale && _lengths[i] != 0) {
            const float s = (MathUtil::sqrt(dx * dx + dy * dy) / _lengths[i] - 1) * _rotateMix + 1;
            bone.a *= s;
            bone.c *= s;
        }
        boneX = x;
        boneY = y;
        if (rotate) {
            const float a = bone.a, b = bone.b, c = bone.c, d = bone.d;
            float r;
            if (tangents) {
                r = positions[p - 1];
            } else if (_spaces[i + 1] == 0) {
                r = positions[p + 2];
            } else {
                r = MathUtil::atan2(dy, dx);
            }
            r -= MathUtil::atan2(c, a);
            if (tip) {
                // Chain without an offset: the next bone starts where this bone's tip lands.
                const float cos = MathUtil::cos(r), sin = MathUtil::sin(r);
                const float length = bone.getData().getLength();
                boneX += (length * (cos * a - sin * c) - dx) * _rotateMix;
                boneY += (length * (sin * a + cos * c) - dy) * _rotateMix;
            } else {
                r += offsetRotation;
            }
            if (r > MathUtil::Pi) {
                r -= MathUtil::Pi_2;
            } else if (r < -MathUtil::Pi) {
                r += MathUtil::Pi_2;
            }
            r *= _rotateMix;
            const float cos = MathUtil::cos(r), sin = MathUtil::sin(r);
            bone.a = cos * a - sin * c;
            bone.b = cos * b - sin * d;
            bone.c = sin * a + cos * c;
            bone.d = sin * b + cos * d;
        }
        bone.appliedValid = false;
    }
}

bool PathConstraint::computeWorldPositions(PathAttachment &path, size_t spacesCount, bool tangents,
                                           bool percentPosition, bool percentSpacing) {
    _positions.setSize(spacesCount * 3 + 2, 0);
    // Script can set the length: it is held to what the vertex list can give (a weighted
    // vertex takes at least one x, y, weight entry).
    const size_t listed = path.getVertices().size();
    size_t verticesLength =
        MathUtil::min(path.getWorldVerticesLength(), path.getBones().size() == 0 ? listed : listed / 3 * 2);
    verticesLength -= verticesLength % 2;
    return path.isConstantSpeed()
               ? positionsAtConstantSpeed(path, verticesLength, spacesCount, tangents, percentPosition, percentSpacing)
               : positionsAlongCurves(path, verticesLength, spacesCount, tangents, percentPosition, percentSpacing);
}

bool PathConstraint::positionsAlongCurves(PathAttachment &path, size_t verticesLength, size_t spacesCount,
                                          bool tangents, bool percentPosition, bool percentSpacing) {
    Slot &target = *_target;
    float position = _position;
    float *spaces = _spaces.buffer();
    float *out = _positions.buffer();
    const bool closed = path.isClosed();
    Vector<float> &pathLengths = path.getLengths();
    int prevCurve = None;
    // Each anchor comes with two handles: an open path of n anchors has n - 1 curves.
    const size_t anchors = verticesLength / 6;
    const size_t minAnchors = closed ? 1 : 2;
    if (anchors < minAnchors || pathLengths.size() < anchors - minAnchors + 1) {
        return false;
    }
    const size_t curveCount = anchors - minAnchors + 1;
    const float *lengths = pathLengths.buffer();
    const float pathLength = lengths[curveCount - 1];
    if (percentPosition) {
        position *= pathLength;
    }
    if (percentSpacing) {
        scaleSpaces(spaces, spacesCount, pathLength);
    }
    _world.setSize(8, 0);
    float *world = _world.buffer();
    for (size_t i = 0, o = 0; i < spacesCount; ++i, o += 3) {
        const float space = spaces[i];
        float p;
        const Along along = advance(position, space, pathLength, closed, p);
        if (along == Along::Before) {
            if (prevCurve != Before) {
                prevCurve = Before;
                path.computeWorldVertices(target, 2, 4, world, 0, 2);
            }
            addBeforePosition(p, world, out + o);
            continue;
        }
        if (along == Along::After) {
            if (prevCurve != After) {
                prevCurve = After;
                path.computeWorldVertices(target, verticesLength - 6, 4, world, 0, 2);
            }
            addAfterPosition(p, world, out + o);
            continue;
        }
        const size_t curve = locate(lengths, curveCount, p);
        if (static_cast<int>(curve) != prevCurve) {
            prevCurve = static_cast<int>(curve);
            if (closed && curve == curveCount - 1) {
                // The closing curve runs from the last anchor back to the first.
                path.computeWorldVertices(target, verticesLength - 4, 4, world, 0, 2);
                path.computeWorldVertices(target, 0, 4, world, 4, 2);
            } else {
                path.computeWorldVertices(target, curve * 6 + 2, 8, world, 0, 2);
            }
        }
        addCurvePosition(p, world, out + o, tangents || (i > 0 && space == 0));
    }
    return true;
}

bool PathConstraint::positionsAtConstantSpeed(PathAttachment &path, size_t verticesLength, size_t spacesCount,
                                              bool tangents, bool percentPosition, bool percentSpacing) {
    Slot &target = *_target;
    float position = _position;
    float *spaces = _spaces.buffer();
    float *out = _positions.buffer();
    const bool closed = path.isClosed();
    int prevCurve = None;
    // Measure the curves as posed, then walk them by arc length.
    float *world;
    size_t curveCount;
    if (closed) {
        if (verticesLength < 6) {
            return false;
        }
        curveCount = verticesLength / 6;
        verticesLength += 2;
        _world.setSize(verticesLength, 0);
        world = _world.buffer();
        path.computeWorldVertices(target, 2, verticesLength - 4, world, 0, 2);
        path.computeWorldVertices(target, 0, 2, world, verticesLength - 4, 2);
        world[verticesLength - 2] = world[0];
        world[verticesLength - 1] = world[1];
    } else {
        if (verticesLength < 12) {
            return false;
        }
        curveCount = verticesLength / 6 - 1;
        verticesLength -= 4;
        _world.setSize(verticesLength, 0);
        world = _world.buffer();
        path.computeWorldVertices(target, 2, verticesLength, world, 0, 2);
    }
    _curves.setSize(curveCount, 0);
    float *curves = _curves.buffer();
    float pathLength = 0;
    float quarters[4];
    for (size_t i = 0; i < curveCount; ++i) {
        measureCurve(world + i * 6, 4, quarters);
        pathLength += quarters[3];
        curves[i] = pathLength;
    }
    // A fixed position stays in world units along the posed path, as the reference runtime
    // places it.
    if (percentPosition) {
        position *= pathLength;
    }
    if (percentSpacing) {
        scaleSpaces(spaces, spacesCount, pathLength);
    }
    float *segments = _segments.buffer();
    for (size_t i = 0, o = 0; i < spacesCount; ++i, o += 3) {
        const float space = spaces[i];
        float p;
        const Along along = advance(position, space, pathLength, closed, p);
        if (along == Along::Before) {
            addBeforePosition(p, world, out + o);
            continue;
        }
        if (along == Along::After) {
            addAfterPosition(p, world + verticesLength - 4, out + o);
            continue;
        }
        const size_t curve = locate(curves, curveCount, p);
        const float *points = world + curve * 6;
        if (static_cast<int>(curve) != prevCurve) {
            prevCurve = static_cast<int>(curve);
            measureCurve(points, Segments, segments);
        }
        // Even steps of t are uneven in length: find the sample step the distance falls in.
        p *= segments[Segments - 1];
        const size_t segment = locate(segments, Segments, p);
        addCurvePosition((static_cast<float>(segment) + p) * 0.1f, points, out + o,
                         tangents || (i > 0 && space == 0));
    }
    return true;
}

} // namespace spine
