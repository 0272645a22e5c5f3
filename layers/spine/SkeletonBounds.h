#pragma once

#include "spine/SpineObject.h"
#include "spine/Vector.h"

namespace spine {

class BoundingBoxAttachment;
class Skeleton;

// A bounding box's world polygon: _count floats (x, y pairs) of _vertices are in use. Script can
// write _count, so readers never trust it beyond _vertices.
class Polygon : public SpineObject {
public:
    Vector<float> _vertices;
    int _count{0};
};

// The world polygons of a skeleton's bounding-box attachments and the box around them. The bounds
// holds a reference to each bounding box it collected, so the attachments its tests hand out stay
// valid until the next update or the bounds' end, whatever happens to the skeleton meanwhile.
class SkeletonBounds : public SpineObject {
public:
    SkeletonBounds() = default;
    ~SkeletonBounds() override;
    SkeletonBounds(const SkeletonBounds &) = delete;
    SkeletonBounds &operator=(const SkeletonBounds &) = delete;

    // Collects the bounding boxes of active slots; without updateAabb the box holds every point.
    void update(Skeleton &skeleton, bool updateAabb);
    bool aabbcontainsPoint(float x, float y);
    bool aabbintersectsSegment(float x1, float y1, float x2, float y2);
    bool aabbIntersectsSkeleton(const SkeletonBounds &bounds);
    // Even-odd rule over a ray towards -x with half-open edges: on a square the right and top
    // sides are inside, the left and bottom outside, so polygons that share an edge never both
    // claim a point on it. A null polygon holds nothing.
    bool containsPoint(Polygon *polygon, float x, float y);
    // The first bounding box whose polygon contains the point, or null.
    BoundingBoxAttachment *containsPoint(float x, float y);
    // Whether the segment meets the polygon's outline (touching a vertex or running along an
    // edge counts); a segment wholly inside, crossing no edge, does not.
    bool intersectsSegment(Polygon *polygon, float x1, float y1, float x2, float y2);
    // The first bounding box whose polygon outline the segment meets, or null.
    BoundingBoxAttachment *intersectsSegment(float x1, float y1, float x2, float y2);
    // The polygon of that attachment from the last update, or null.
    Polygon *getPolygon(BoundingBoxAttachment *attachment);
    Vector<Polygon *> &getPolygons() { return _polygons; }
    Vector<BoundingBoxAttachment *> &getBoundingBoxes() { return _boundingBoxes; }
    float getMinX() const { return _minX; }
    float getMinY() const { return _minY; }
    float getMaxX() const { return _maxX; }
    float getMaxY() const { return _maxY; }
    float getWidth() const { return _maxX - _minX; }
    float getHeight() const { return _maxY - _minY; }

private:
    void aabbCompute();
    void releaseBoundingBoxes();
    Vector<Polygon *> _polygonPool;
    Vector<BoundingBoxAttachment *> _boundingBoxes;
    Vector<Polygon *> _polygons;
    float _minX{0}, _minY{0}, _maxX{0}, _maxY{0};
};

} // namespace spine
