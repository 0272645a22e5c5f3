#include "spine/SkeletonBounds.h"

#include <cfloat>

#include "spine/Bone.h"
#include "spine/BoundingBoxAttachment.h"
#include "spine/MathUtil.h"
#include "spine/Skeleton.h"
#include "spine/Slot.h"

namespace spine {

SkeletonBounds::~SkeletonBounds() {
    for (size_t i = 0; i < _polygonPool.size(); ++i) {
        delete _polygonPool[i];
    }
    for (size_t i = 0; i < _polygons.size(); ++i) {
        delete _polygons[i];
    }
}

void SkeletonBounds::update(Skeleton &skeleton, bool updateAabb) {
    _polygonPool.addAll(_polygons);
    _polygons.clear();
    _boundingBoxes.clear();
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

Polygon *SkeletonBounds::getPolygon(BoundingBoxAttachment *attachment) {
    const int index = _boundingBoxes.indexOf(attachment);
    return index < 0 ? nullptr : _polygons[static_cast<size_t>(index)];
}

} // namespace spine
