#include "spine/SkeletonBounds.h"

#include <cfloat>

#include "spine/Bone.h"
#include "spine/BoundingBoxAttachment.h"
#include "spine/MathUtil.h"
#include "spine/Skeleton.h"
#include "spine/Slot.h"

namespace spine {

namespace {

// The coordinates really stored: _count is writable from script.
size_t usableCoordinates(const Polygon &polygon) {
    if (polygon._count <= 0) {
        return 0;
    }
    return MathUtil::min(static_cast<size_t>(polygon._count), polygon._vertices.size()) & ~size_t(1);
}

struct Point {
    double x, y;
};

// Twice the signed area of abc. Differences and products of floats are (nearly) exact in double,
// so a point lying on a line gives exactly zero.
double cross(Point a, Point b, Point c) {
    return (b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x);
}

// For c on the line ab: whether it lies within the segment's box.
bool withinSegment(Point a, Point b, Point c) {
    return MathUtil::min(a.x, b.x) <= c.x && c.x <= MathUtil::max(a.x, b.x) && MathUtil::min(a.y, b.y) <= c.y &&
           c.y <= MathUtil::max(a.y, b.y);
}

bool oppositeSides(double d1, double d2) {
    return (d1 > 0 && d2 < 0) || (d1 < 0 && d2 > 0);
}

// Closed segments; a NaN anywhere makes every comparison false and the answer no.
bool segmentsMeet(Point p1, Point p2, Point p3, Point p4) {
    const double d1 = cross(p3, p4, p1), d2 = cross(p3, p4, p2);
    const double d3 = cross(p1, p2, p3), d4 = cross(p1, p2, p4);
    if (oppositeSides(d1, d2) && oppositeSides(d3, d4)) {
        return true;
    }
    return (d1 == 0 && withinSegment(p3, p4, p1)) || (d2 == 0 && withinSegment(p3, p4, p2)) ||
           (d3 == 0 && withinSegment(p1, p2, p3)) || (d4 == 0 && withinSegment(p1, p2, p4));
}

Point vertexAt(const Polygon &polygon, size_t coordinate) {
    return {polygon._vertices[coordinate], polygon._vertices[coordinate + 1]};
}

} // namespace

SkeletonBounds::~SkeletonBounds() {
    releaseBoundingBoxes();
    for (size_t i = 0; i < _polygonPool.size(); ++i) {
        delete _polygonPool[i];
    }
    for (size_t i = 0; i < _polygons.size(); ++i) {
        delete _polygons[i];
    }
}

void SkeletonBounds::releaseBoundingBoxes() {
    for (size_t i = 0; i < _boundingBoxes.size(); ++i) {
        Attachment::release(_boundingBoxes[i]);
    }
    _boundingBoxes.clear();
}

void SkeletonBounds::update(Skeleton &skeleton, bool updateAabb) {
    _polygonPool.addAll(_polygons);
    _polygons.clear();
    releaseBoundingBoxes();
    Vector<Slot *> &slots = skeleton.getSlots();
    for (size_t i = 0; i < slots.size(); ++i) {
        Slot &slot = *slots[i];
        Attachment *attachment = slot.getAttachment();
        if (!slot.getBone().isActive() || attachment == nullptr ||
            !attachment->getRTTI().isExactly(BoundingBoxAttachment::rtti)) {
            continue;
        }
        auto *box = static_cast<BoundingBoxAttachment *>(attachment);
        Polygon *polygon = nullptr;
        if (_polygonPool.size() > 0) {
            polygon = _polygonPool[_polygonPool.size() - 1];
            _polygonPool.removeAt(_polygonPool.size() - 1);
        } else {
            polygon = new (__FILE__, __LINE__) Polygon();
        }
        // The length is writable from script; the vertex list bounds what can be computed.
        const size_t count = MathUtil::min(box->getWorldVerticesLength(), box->getVertices().size()) & ~size_t(1);
        polygon->_vertices.setSize(count, 0);
        polygon->_count = static_cast<int>(count);
        box->computeWorldVertices(slot, 0, count, polygon->_vertices, 0);
        box->reference();
        _boundingBoxes.add(box);
        _polygons.add(polygon);
    }
    if (updateAabb) {
        aabbCompute();
    } else {
        _minX = _minY = -FLT_MAX;
        _maxX = _maxY = FLT_MAX;
    }
}

void SkeletonBounds::aabbCompute() {
    float minX = FLT_MAX, minY = FLT_MAX, maxX = -FLT_MAX, maxY = -FLT_MAX;
    for (size_t i = 0; i < _polygons.size(); ++i) {
        const Polygon &polygon = *_polygons[i];
        for (size_t v = 0; v + 1 < static_cast<size_t>(polygon._count); v += 2) {
            minX = MathUtil::min(minX, polygon._vertices[v]);
            minY = MathUtil::min(minY, polygon._vertices[v + 1]);
            maxX = MathUtil::max(maxX, polygon._vertices[v]);
            maxY = MathUtil::max(maxY, polygon._vertices[v + 1]);
        }
    }
    if (minX > maxX) {
        minX = minY = maxX = maxY = 0;
    }
    _minX = minX;
    _minY = minY;
    _maxX = maxX;
    _maxY = maxY;
}

bool SkeletonBounds::aabbcontainsPoint(float x, float y) {
    return x >= _minX && x <= _maxX && y >= _minY && y <= _maxY;
}

bool SkeletonBounds::aabbintersectsSegment(float x1, float y1, float x2, float y2) {
    // Clip the segment's parameter range against each slab of the box.
    float t0 = 0, t1 = 1;
    const float dx = x2 - x1, dy = y2 - y1;
    const float p[4] = {-dx, dx, -dy, dy};
    const float q[4] = {x1 - _minX, _maxX - x1, y1 - _minY, _maxY - y1};
    for (int i = 0; i < 4; ++i) {
        if (p[i] == 0) {
            if (q[i] < 0) {
                return false;
            }
            continue;
        }
        const float t = q[i] / p[i];
        if (p[i] < 0) {
            t0 = MathUtil::max(t0, t);
        } else {
            t1 = MathUtil::min(t1, t);
        }
        if (t0 > t1) {
            return false;
        }
    }
    return true;
}

bool SkeletonBounds::aabbIntersectsSkeleton(const SkeletonBounds &bounds) {
    return _minX < bounds._maxX && _maxX > bounds._minX && _minY < bounds._maxY && _maxY > bounds._minY;
}

bool SkeletonBounds::containsPoint(Polygon *polygon, float x, float y) {
    if (polygon == nullptr) {
        return false;
    }
    const size_t count = usableCoordinates(*polygon);
    bool inside = false;
    for (size_t i = 0, previous = count - 2; i < count; previous = i, i += 2) {
        const Point a = vertexAt(*polygon, i), b = vertexAt(*polygon, previous);
        if ((a.y < y) != (b.y < y)) {
            const double crossingX = a.x + (y - a.y) / (b.y - a.y) * (b.x - a.x);
            if (crossingX < x) {
                inside = !inside;
            }
        }
    }
    return inside;
}

BoundingBoxAttachment *SkeletonBounds::containsPoint(float x, float y) {
    for (size_t i = 0; i < _polygons.size(); ++i) {
        if (containsPoint(_polygons[i], x, y)) {
            return _boundingBoxes[i];
        }
    }
    return nullptr;
}

bool SkeletonBounds::intersectsSegment(Polygon *polygon, float x1, float y1, float x2, float y2) {
    if (polygon == nullptr) {
        return false;
    }
    const size_t count = usableCoordinates(*polygon);
    const Point p1{x1, y1}, p2{x2, y2};
    for (size_t i = 0, previous = count - 2; i < count; previous = i, i += 2) {
        if (segmentsMeet(p1, p2, vertexAt(*polygon, previous), vertexAt(*polygon, i))) {
            return true;
        }
    }
    return false;
}

BoundingBoxAttachment *SkeletonBounds::intersectsSegment(float x1, float y1, float x2, float y2) {
    for (size_t i = 0; i < _polygons.size(); ++i) {
        if (intersectsSegment(_polygons[i], x1, y1, x2, y2)) {
            return _boundingBoxes[i];
        }
    }
    return nullptr;
}

Polygon *SkeletonBounds::getPolygon(BoundingBoxAttachment *attachment) {
    const int index = _boundingBoxes.indexOf(attachment);
    return index < 0 ? nullptr : _polygons[static_cast<size_t>(index)];
}

} // namespace spine
