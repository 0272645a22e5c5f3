#pragma once

#include <cstddef>

#include "spine/SpineObject.h"
#include "spine/Triangulator.h"
#include "spine/Vector.h"

namespace spine {

class ClippingAttachment;
class Slot;

// Clips the triangles of the slots drawn between a clipping attachment's slot and its end slot
// to its polygon. The polygon may be concave: it is split into convex parts, and each triangle
// is clipped against each part, texture coordinates interpolated at the new corners.
class SkeletonClipping : public SpineObject {
public:
    // The clipped triangles address 16-bit vertex indices: output stops short of this many.
    static constexpr size_t MaxClippedVertices = 65536;
    // The polygon is triangulated and split into convex parts at each clipStart, at a cost that
    // grows with the square of its vertex count (a concave one of 256 vertices about 1 ms, of
    // 1,024 over 10 ms): readers refuse larger polygons, and one set larger from script does not
    // clip.
    static constexpr size_t MaxPolygonVertices = 256;

    SkeletonClipping() = default;
    SkeletonClipping(const SkeletonClipping &) = delete;
    SkeletonClipping &operator=(const SkeletonClipping &) = delete;

    // Starts clipping with the attachment's polygon as the slot's bone places it; returns the
    // number of convex parts, or 0 when a clip is already running (one at a time) or the polygon
    // has more than MaxPolygonVertices vertices.
    size_t clipStart(Slot &slot, ClippingAttachment *clip);
    // Ends the clip when the slot is the clip's end slot.
    void clipEnd(Slot &slot);
    void clipEnd();
    bool isClipping() const { return _clipAttachment != nullptr; }

    // Triangles given as `trianglesLength` vertex indices, three per triangle; vertex i has its
    // x, y at vertices[i * stride] and its u, v at uvs[i * stride]. The result replaces the
    // clipped buffers: x, y pairs, u, v pairs and triangle indices into them.
    void clipTriangles(const float *vertices, const unsigned short *triangles, size_t trianglesLength,
                       const float *uvs, size_t stride);
    // As above, with indices past the end of the vertex or uv list skipped as whole triangles.
    void clipTriangles(Vector<float> &vertices, Vector<unsigned short> &triangles, Vector<float> &uvs,
                       size_t stride);

    Vector<float> &getClippedVertices() { return _clippedVertices; }
    Vector<unsigned short> &getClippedTriangles() { return _clippedTriangles; }
    Vector<float> &getClippedUVs() { return _clippedUVs; }

private:
    // Clips the triangle to one convex clockwise part (closed: its first point repeated last).
    // Returns false when the triangle lies wholly inside (output untouched); else the output
    // holds the clipped polygon, empty when nothing is left.
    bool clip(float x1, float y1, float x2, float y2, float x3, float y3, const Vector<float> &part,
              Vector<float> &output);
    void clipTriangle(const float *corners, const float *uvs);
    void addPolygon(const Vector<float> &polygon, const float *corners, const float *uvs);

    Triangulator _triangulator;
    Vector<float> _clippingPolygon;
    Vector<float> _clipOutput, _scratch;
    Vector<float> _clippedVertices, _clippedUVs;
    Vector<unsigned short> _clippedTriangles;
    Vector<Vector<float> *> *_clippingPolygons{nullptr};
    // Per convex part: min x, min y, max x, max y.
    Vector<float> _partBounds;
    ClippingAttachment *_clipAttachment{nullptr};
    bool _overflowLogged{false};
    bool _tooLargeLogged{false};
};

} // namespace spine
