#pragma once

#include "spine/SpineObject.h"
#include "spine/Vector.h"

namespace spine {

// Splits a simple polygon (x, y pairs, clockwise, no holes) into triangles by ear clipping,
// and merges the triangles back into as few convex polygons as it can.
class Triangulator : public SpineObject {
public:
    Triangulator() = default;
    ~Triangulator() override;
    Triangulator(const Triangulator &) = delete;
    Triangulator &operator=(const Triangulator &) = delete;

    // Vertex indices, three per triangle; valid until the next call.
    Vector<int> &triangulate(Vector<float> &vertices);
    // Convex polygons (x, y pairs) made of the triangles; owned here, valid until the next call.
    Vector<Vector<float> *> &decompose(Vector<float> &vertices, Vector<int> &triangles);

private:
    void recycle();

    Vector<int> _triangles;
    Vector<int> _indices;
    Vector<bool> _isConcave;
    Vector<Vector<float> *> _convexPolygons;
    Vector<Vector<int> *> _convexPolygonsIndices;
    Vector<Vector<float> *> _polygonPool;
    Vector<Vector<int> *> _indicesPool;
};

} // namespace spine
