#include "spine/SkeletonClipping.h"

#include "base/Log.h"
#include "spine/ClippingAttachment.h"
#include "spine/MathUtil.h"
#include "spine/Slot.h"
#include "spine/SlotData.h"

namespace spine {

namespace {
// The clipper expects clockwise polygons (negative signed area with y up).
void makeClockwise(Vector<float> &polygon) {
    const size_t length = polygon.size();
    if (length < 6) {
        return;
    }
    float area = polygon[length - 2] * polygon[1] - polygon[0] * polygon[length - 1];
    for (size_t i = 0; i + 3 < length; i += 2) {
        area += polygon[i] * polygon[i + 3] - polygon[i + 2] * polygon[i + 1];
    }
    if (area < 0) {
        return;
    }
    for (size_t i = 0, last = length - 2, n = length / 2; i < n; i += 2) {
        const size_t other = last - i;
        const float x = polygon[i], y = polygon[i + 1];
        polygon[i] = polygon[other];
        polygon[i + 1] = polygon[other + 1];
        polygon[other] = x;
        polygon[other + 1] = y;
    }
}

// Where the segment (x1, y1)-(x2, y2) crosses the line through the edge.
void addIntersection(float edgeX, float edgeY, float edgeX2, float edgeY2, float x1, float y1, float x2, float y2,
                     Vector<float> &output) {
    const float c0 = y2 - y1, c2 = x2 - x1;
    const float s = c0 * (edgeX2 - edgeX) - c2 * (edgeY2 - edgeY);
    if (MathUtil::abs(s) > 0.000001f) {
        const float ua = (c2 * (edgeY - y1) - c0 * (edgeX - x1)) / s;
        output.add(edgeX + (edgeX2 - edgeX) * ua);
        output.add(edgeY + (edgeY2 - edgeY) * ua);
    } else {
        output.add(edgeX);
        output.add(edgeY);
    }
}
} // namespace

size_t SkeletonClipping::clipStart(Slot &slot, ClippingAttachment *clip) {
    if (_clipAttachment != nullptr || clip == nullptr) {
        return 0;
    }
    // The length is writable from script; the vertex list bounds what can be computed.
    const size_t listed = clip->getVertices().size();
    size_t n = MathUtil::min(clip->getWorldVerticesLength(), clip->getBones().size() == 0 ? listed : listed / 3 * 2);
    n -= n % 2;
    if (n / 2 > MaxPolygonVertices) {
        if (!_tooLargeLogged) {
            _tooLargeLogged = true;
            OX_LOGE("spine: a clipping polygon of %zu vertices (more than %zu) does not clip", n / 2,
                    MaxPolygonVertices);
        }
        return 0;
    }
    _clipAttachment = clip;
    _clippingPolygon.setSize(n, 0);
    clip->computeWorldVertices(slot, 0, n, _clippingPolygon, 0, 2);
    makeClockwise(_clippingPolygon);
    _clippingPolygons = &_triangulator.decompose(_clippingPolygon, _triangulator.triangulate(_clippingPolygon));
    Vector<Vector<float> *> &parts = *_clippingPolygons;
    _partBounds.clear();
    for (size_t i = 0; i < parts.size(); ++i) {
        Vector<float> &part = *parts[i];
        makeClockwise(part);
        part.add(part[0]);
        part.add(part[1]);
        float minX = part[0], minY = part[1], maxX = part[0], maxY = part[1];
        for (size_t k = 2; k + 1 < part.size(); k += 2) {
            minX = MathUtil::min(minX, part[k]);
            maxX = MathUtil::max(maxX, part[k]);
            minY = MathUtil::min(minY, part[k + 1]);
            maxY = MathUtil::max(maxY, part[k + 1]);
        }
        const float bounds[] = {minX, minY, maxX, maxY};
        for (float b : bounds) {
            _partBounds.add(b);
        }
    }
    return parts.size();
}

void SkeletonClipping::clipEnd(Slot &slot) {
    if (_clipAttachment != nullptr && _clipAttachment->getEndSlot() == &slot.getData()) {
        clipEnd();
    }
}

void SkeletonClipping::clipEnd() {
    if (_clipAttachment == nullptr) {
        return;
    }
    _clipAttachment = nullptr;
    _clippingPolygons = nullptr;
    _overflowLogged = false;
    _clippedVertices.clear();
    _clippedUVs.clear();
    _clippedTriangles.clear();
    _clippingPolygon.clear();
}

void SkeletonClipping::clipTriangles(const float *vertices, const unsigned short *triangles, size_t trianglesLength,
                                     const float *uvs, size_t stride) {
    _clippedVertices.clear();
    _clippedUVs.clear();
    _clippedTriangles.clear();
    for (size_t i = 0; i + 2 < trianglesLength; i += 3) {
        float corners[6], cornerUVs[6];
        for (size_t k = 0; k < 3; ++k) {
            const size_t offset = triangles[i + k] * stride;
            corners[k * 2] = vertices[offset];
            corners[k * 2 + 1] = vertices[offset + 1];
            cornerUVs[k * 2] = uvs[offset];
            cornerUVs[k * 2 + 1] = uvs[offset + 1];
        }
        clipTriangle(corners, cornerUVs);
    }
}

void SkeletonClipping::clipTriangles(Vector<float> &vertices, Vector<unsigned short> &triangles, Vector<float> &uvs,
                                     size_t stride) {
    _clippedVertices.clear();
    _clippedUVs.clear();
    _clippedTriangles.clear();
    if (stride < 2) {
        return;
    }
    for (size_t i = 0; i + 2 < triangles.size(); i += 3) {
        float corners[6], cornerUVs[6];
        bool inRange = true;
        for (size_t k = 0; k < 3 && inRange; ++k) {
            const size_t offset = triangles[i + k] * stride;
            inRange = offset + 1 < vertices.size() && offset + 1 < uvs.size();
            if (inRange) {
                corners[k * 2] = vertices[offset];
                corners[k * 2 + 1] = vertices[offset + 1];
                cornerUVs[k * 2] = uvs[offset];
                cornerUVs[k * 2 + 1] = uvs[offset + 1];
            }
        }
        if (inRange) {
            clipTriangle(corners, cornerUVs);
        }
    }
}

void SkeletonClipping::clipTriangle(const float *corners, const float *uvs) {
    if (_clippingPolygons == nullptr) {
        return;
    }
    Vector<Vector<float> *> &parts = *_clippingPolygons;
    const float minX = MathUtil::min(corners[0], MathUtil::min(corners[2], corners[4]));
    const float maxX = MathUtil::max(corners[0], MathUtil::max(corners[2], corners[4]));
    const float minY = MathUtil::min(corners[1], MathUtil::min(corners[3], corners[5]));
    const float maxY = MathUtil::max(corners[1], MathUtil::max(corners[3], corners[5]));
    for (size_t p = 0; p < parts.size(); ++p) {
        // Most parts miss most triangles: their boxes do not even overlap.
        const float *bounds = &_partBounds[p * 4];
        if (maxX < bounds[0] || minX > bounds[2] || maxY < bounds[1] || minY > bounds[3]) {
            continue;
        }
        const bool clipped =
            clip(corners[0], corners[1], corners[2], corners[3], corners[4], corners[5], *parts[p], _clipOutput);
        if (!clipped) {
            // Wholly inside one part: no other part can hold any of it.
            _clipOutput.clear();
            for (size_t k = 0; k < 6; ++k) {
                _clipOutput.add(corners[k]);
            }
            addPolygon(_clipOutput, corners, uvs);
            return;
        }
        if (_clipOutput.size() >= 6) {
            addPolygon(_clipOutput, corners, uvs);
        }
    }
}

// Appends a convex polygon as a fan, with each corner's uv from its barycentric coordinates in
// the source triangle.
void SkeletonClipping::addPolygon(const Vector<float> &polygon, const float *corners, const float *uvs) {
    const size_t count = polygon.size() / 2;
    const size_t index = _clippedVertices.size() / 2;
    if (index + count > MaxClippedVertices) {
        if (!_overflowLogged) {
            _overflowLogged = true;
            OX_LOGW("spine: clipped mesh exceeds %zu vertices, rest dropped", MaxClippedVertices);
        }
        return;
    }
    const float x1 = corners[0], y1 = corners[1], x2 = corners[2], y2 = corners[3], x3 = corners[4], y3 = corners[5];
    const float d0 = y2 - y3, d1 = x3 - x2, d2 = x1 - x3, d4 = y3 - y1;
    const float det = d0 * d2 + d1 * (y1 - y3);
    // A degenerate source triangle has no barycentric frame: its corners' uvs all go to u1, v1.
    const float d = det != 0 ? 1 / det : 0;
    for (size_t i = 0; i < polygon.size(); i += 2) {
        const float x = polygon[i], y = polygon[i + 1];
        _clippedVertices.add(x);
        _clippedVertices.add(y);
        const float c0 = x - x3, c1 = y - y3;
        const float a = det != 0 ? (d0 * c0 + d1 * c1) * d : 1;
        const float b = (d4 * c0 + d2 * c1) * d;
        const float c = 1 - a - b;
        _clippedUVs.add(uvs[0] * a + uvs[2] * b + uvs[4] * c);
        _clippedUVs.add(uvs[1] * a + uvs[3] * b + uvs[5] * c);
    }
    for (size_t i = 1; i + 1 < count; ++i) {
        _clippedTriangles.add(static_cast<unsigned short>(index));
        _clippedTriangles.add(static_cast<unsigned short>(index + i));
        _clippedTriangles.add(static_cast<unsigned short>(index + i + 1));
    }
}

// Sutherland-Hodgman: the triangle against each edge of the part in turn.
bool SkeletonClipping::clip(float x1, float y1, float x2, float y2, float x3, float y3, const Vector<float> &part,
                            Vector<float> &output) {
    Vector<float> *input = &_scratch, *out = &output;
    input->clear();
    const float triangle[] = {x1, y1, x2, y2, x3, y3, x1, y1};
    for (float v : triangle) {
        input->add(v);
    }
    bool clipped = false;
    for (size_t i = 0; i + 3 < part.size(); i += 2) {
        const float edgeX = part[i], edgeY = part[i + 1], edgeX2 = part[i + 2], edgeY2 = part[i + 3];
        const float deltaX = edgeX - edgeX2, deltaY = edgeY - edgeY2;
        out->clear();
        const Vector<float> &in = *input;
        for (size_t ii = 0; ii + 3 < in.size(); ii += 2) {
            const float inputX = in[ii], inputY = in[ii + 1], inputX2 = in[ii + 2], inputY2 = in[ii + 3];
            const bool inside1 = deltaX * (inputY - edgeY2) - deltaY * (inputX - edgeX2) > 0;
            const bool inside2 = deltaX * (inputY2 - edgeY2) - deltaY * (inputX2 - edgeX2) > 0;
            if (inside1 && inside2) {
                out->add(inputX2);
                out->add(inputY2);
                continue;
            }
            if (inside1) {
                addIntersection(edgeX, edgeY, edgeX2, edgeY2, inputX, inputY, inputX2, inputY2, *out);
            } else if (inside2) {
                addIntersection(edgeX, edgeY, edgeX2, edgeY2, inputX, inputY, inputX2, inputY2, *out);
                out->add(inputX2);
                out->add(inputY2);
            }
            clipped = true;
        }
        if (out->size() == 0) {
            output.clear();
            return true;
        }
        out->add((*out)[0]);
        out->add((*out)[1]);
        Vector<float> *swap = input;
        input = out;
        out = swap;
    }
    // The last pass's result is in `input`, closed: drop the repeated first point.
    if (input != &output) {
        output.clear();
        for (size_t i = 0; i + 2 < input->size(); ++i) {
            output.add((*input)[i]);
        }
    } else {
        output.setSize(output.size() - 2, 0);
    }
    return clipped;
}

} // namespace spine
