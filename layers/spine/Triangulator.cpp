#include "spine/Triangulator.h"

namespace spine {

namespace {
// True when p1, p2, p3 turn clockwise (or are collinear).
bool positiveArea(float p1x, float p1y, float p2x, float p2y, float p3x, float p3y) {
    return p1x * (p3y - p2y) + p2x * (p1y - p3y) + p3x * (p2y - p1y) >= 0;
}

int winding(float p1x, float p1y, float p2x, float p2y, float p3x, float p3y) {
    const float px = p2x - p1x, py = p2y - p1y;
    return p3x * py - p3y * px + px * p1y - p1x * py >= 0 ? 1 : -1;
}

// A list from the pool, emptied, or a new one.
template <typename T>
Vector<T> *obtain(Vector<Vector<T> *> &pool) {
    if (pool.size() == 0) {
        return new (__FILE__, __LINE__) Vector<T>();
    }
    Vector<T> *list = pool[pool.size() - 1];
    pool.removeAt(pool.size() - 1);
    list->clear();
    return list;
}

bool isConcave(size_t index, size_t vertexCount, const Vector<float> &vertices, const Vector<int> &indices) {
    const auto previous = static_cast<size_t>(indices[(vertexCount + index - 1) % vertexCount]) * 2;
    const auto current = static_cast<size_t>(indices[index]) * 2;
    const auto next = static_cast<size_t>(indices[(index + 1) % vertexCount]) * 2;
    return !positiveArea(vertices[previous], vertices[previous + 1], vertices[current], vertices[current + 1],
                         vertices[next], vertices[next + 1]);
}
} // namespace

Triangulator::~Triangulator() {
    recycle();
    deleteAll(_polygonPool);
    deleteAll(_indicesPool);
}

Vector<int> &Triangulator::triangulate(Vector<float> &vertices) {
    size_t vertexCount = vertices.size() / 2;
    _indices.clear();
    _isConcave.clear();
    for (size_t i = 0; i < vertexCount; ++i) {
        _indices.add(static_cast<int>(i));
    }
    for (size_t i = 0; i < vertexCount; ++i) {
        _isConcave.add(isConcave(i, vertexCount, vertices, _indices));
    }
    _triangles.clear();
    _triangles.ensureCapacity(vertexCount > 2 ? (vertexCount - 2) * 3 : 0);

    while (vertexCount > 3) {
        // An ear: a convex vertex whose triangle holds none of the concave vertices. When none
        // qualifies (degenerate input), cut the last convex vertex found, else the first.
        size_t previous = vertexCount - 1, i = 0, next = 1;
        while (true) {
            bool ear = false;
            if (!_isConcave[i]) {
                const auto p1 = static_cast<size_t>(_indices[previous]) * 2;
                const auto p2 = static_cast<size_t>(_indices[i]) * 2;
                const auto p3 = static_cast<size_t>(_indices[next]) * 2;
                const float p1x = vertices[p1], p1y = vertices[p1 + 1];
                const float p2x = vertices[p2], p2y = vertices[p2 + 1];
                const float p3x = vertices[p3], p3y = vertices[p3 + 1];
                ear = true;
                for (size_t ii = (next + 1) % vertexCount; ii != previous; ii = (ii + 1) % vertexCount) {
                    if (!_isConcave[ii]) {
                        continue;
                    }
                    const auto v = static_cast<size_t>(_indices[ii]) * 2;
                    const float vx = vertices[v], vy = vertices[v + 1];
                    if (positiveArea(p3x, p3y, p1x, p1y, vx, vy) && positiveArea(p1x, p1y, p2x, p2y, vx, vy) &&
                        positiveArea(p2x, p2y, p3x, p3y, vx, vy)) {
                        ear = false;
                        break;
                    }
                }
            }
            if (ear) {
                break;
            }
            if (next == 0) {
                while (i > 0 && _isConcave[i]) {
                    --i;
                }
                break;
            }
            previous = i;
            i = next;
            next = (next + 1) % vertexCount;
        }

        _triangles.add(_indices[(vertexCount + i - 1) % vertexCount]);
        _triangles.add(_indices[i]);
        _triangles.add(_indices[(i + 1) % vertexCount]);
        _indices.removeAt(i);
        _isConcave.removeAt(i);
        --vertexCount;

        const size_t previousIndex = (vertexCount + i - 1) % vertexCount;
        const size_t nextIndex = i == vertexCount ? 0 : i;
        _isConcave[previousIndex] = isConcave(previousIndex, vertexCount, vertices, _indices);
        _isConcave[nextIndex] = isConcave(nextIndex, vertexCount, vertices, _indices);
    }
    if (vertexCount == 3) {
        _triangles.add(_indices[2]);
        _triangles.add(_indices[0]);
        _triangles.add(_indices[1]);
    }
    return _triangles;
}

void Triangulator::recycle() {
    for (size_t i = 0; i < _convexPolygons.size(); ++i) {
        _polygonPool.add(_convexPolygons[i]);
    }
    for (size_t i = 0; i < _convexPolygonsIndices.size(); ++i) {
        _indicesPool.add(_convexPolygonsIndices[i]);
    }
    _convexPolygons.clear();
    _convexPolygonsIndices.clear();
}

Vector<Vector<float> *> &Triangulator::decompose(Vector<float> &vertices, Vector<int> &triangles) {
    recycle();
    Vector<float> *polygon = nullptr;
    Vector<int> *polygonIndices = nullptr;

    // Consecutive triangles sharing their first vertex grow one fan while it stays convex.
    int fanBaseIndex = -1, lastWinding = 0;
    for (size_t i = 0; i + 2 < triangles.size(); i += 3) {
        const int t1 = triangles[i] * 2, t2 = triangles[i + 1] * 2, t3 = triangles[i + 2] * 2;
        const float x1 = vertices[t1], y1 = vertices[t1 + 1];
        const float x2 = vertices[t2], y2 = vertices[t2 + 1];
        const float x3 = vertices[t3], y3 = vertices[t3 + 1];
        if (polygon != nullptr && fanBaseIndex == t1) {
            const size_t o = polygon->size() - 4;
            const float *p = polygon->buffer();
            const int winding1 = winding(p[o], p[o + 1], p[o + 2], p[o + 3], x3, y3);
            const int winding2 = winding(x3, y3, p[0], p[1], p[2], p[3]);
            if (winding1 == lastWinding && winding2 == lastWinding) {
                polygon->add(x3);
                polygon->add(y3);
                polygonIndices->add(t3);
                continue;
            }
        }
        if (polygon != nullptr) {
            _convexPolygons.add(polygon);
            _convexPolygonsIndices.add(polygonIndices);
        }
        polygon = obtain(_polygonPool);
        polygonIndices = obtain(_indicesPool);
        const float corners[] = {x1, y1, x2, y2, x3, y3};
        for (float c : corners) {
            polygon->add(c);
        }
        polygonIndices->add(t1);
        polygonIndices->add(t2);
        polygonIndices->add(t3);
        lastWinding = winding(x1, y1, x2, y2, x3, y3);
        fanBaseIndex = t1;
    }
    if (polygon != nullptr) {
        _convexPolygons.add(polygon);
        _convexPolygonsIndices.add(polygonIndices);
    }

    // Lone triangles that continue a polygon's first and last vertex join it while it stays convex.
    const size_t n = _convexPolygons.size();
    for (size_t i = 0; i < n; ++i) {
        Vector<int> &indices = *_convexPolygonsIndices[i];
        if (indices.size() == 0) {
            continue;
        }
        const int firstIndex = indices[0];
        Vector<float> &poly = *_convexPolygons[i];
        size_t o = poly.size() - 4;
        float prevPrevX = poly[o], prevPrevY = poly[o + 1], prevX = poly[o + 2], prevY = poly[o + 3];
        const float firstX = poly[0], firstY = poly[1], secondX = poly[2], secondY = poly[3];
        const int winding0 = winding(prevPrevX, prevPrevY, prevX, prevY, firstX, firstY);
        for (size_t ii = 0; ii < n; ++ii) {
            Vector<int> &other = *_convexPolygonsIndices[ii];
            if (ii == i || other.size() != 3 || other[0] != firstIndex || other[1] != indices[indices.size() - 1]) {
                continue;
            }
            Vector<float> &otherPoly = *_convexPolygons[ii];
            const float x3 = otherPoly[otherPoly.size() - 2], y3 = otherPoly[otherPoly.size() - 1];
            const int winding1 = winding(prevPrevX, prevPrevY, prevX, prevY, x3, y3);
            const int winding2 = winding(x3, y3, firstX, firstY, secondX, secondY);
            if (winding1 != winding0 || winding2 != winding0) {
                continue;
            }
            const int otherLast = other[2];
            otherPoly.clear();
            other.clear();
            poly.add(x3);
            poly.add(y3);
            indices.add(otherLast);
            prevPrevX = prevX;
            prevPrevY = prevY;
            prevX = x3;
            prevY = y3;
            ii = static_cast<size_t>(-1); // the polygon grew: look at every triangle again
        }
    }

    // Drop the triangles merged away.
    for (size_t i = _convexPolygons.size(); i-- > 0;) {
        if (_convexPolygons[i]->size() == 0) {
            _polygonPool.add(_convexPolygons[i]);
            _indicesPool.add(_convexPolygonsIndices[i]);
            _convexPolygons.removeAt(i);
            _convexPolygonsIndices.removeAt(i);
        }
    }
    return _convexPolygons;
}

} // namespace spine
