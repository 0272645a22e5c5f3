#pragma once

#include "spine/Color.h"
#include "spine/HasRendererObject.h"
#include "spine/Property.h"
#include "spine/VertexAttachment.h"

namespace spine {

// A textured triangle mesh. A linked mesh shares its parent mesh's geometry and has a region
// of its own.
class MeshAttachment : public VertexAttachment, public HasRendererObject {
    SPINE_RTTI_DECL

public:
    explicit MeshAttachment(const String &name);

    // Page texture coordinates from the region UVs and the region's place in its page.
    void updateUVs();

    const String &getPath() const { return _path; }
    void setPath(const String &path) { _path = path; }
    Vector<float> &getRegionUVs() { return _regionUVs; }
    void setRegionUVs(Vector<float> &uvs) { _regionUVs.clearAndAddAll(uvs); }
    Vector<float> &getUVs() { return _uvs; }
    Vector<unsigned short> &getTriangles() { return _triangles; }
    void setTriangles(Vector<unsigned short> &triangles) { _triangles.clearAndAddAll(triangles); }
    Vector<unsigned short> &getEdges() { return _edges; }
    void setEdges(Vector<unsigned short> &edges) { _edges.clearAndAddAll(edges); }
    Color &getColor() { return _color; }
    SPINE_PROPERTY(int, getHullLength, setHullLength, _hullLength)
    SPINE_PROPERTY(float, getWidth, setWidth, _width)
    SPINE_PROPERTY(float, getHeight, setHeight, _height)
    SPINE_PROPERTY(float, getRegionU, setRegionU, _regionU)
    SPINE_PROPERTY(float, getRegionV, setRegionV, _regionV)
    SPINE_PROPERTY(float, getRegionU2, setRegionU2, _regionU2)
    SPINE_PROPERTY(float, getRegionV2, setRegionV2, _regionV2)
    SPINE_PROPERTY(bool, getRegionRotate, setRegionRotate, _regionRotate)
    SPINE_PROPERTY(int, getRegionDegrees, setRegionDegrees, _regionDegrees)
    SPINE_PROPERTY(float, getRegionOffsetX, setRegionOffsetX, _regionOffsetX)
    SPINE_PROPERTY(float, getRegionOffsetY, setRegionOffsetY, _regionOffsetY)
    SPINE_PROPERTY(float, getRegionWidth, setRegionWidth, _regionWidth)
    SPINE_PROPERTY(float, getRegionHeight, setRegionHeight, _regionHeight)
    SPINE_PROPERTY(float, getRegionOriginalWidth, setRegionOriginalWidth, _regionOriginalWidth)
    SPINE_PROPERTY(float, getRegionOriginalHeight, setRegionOriginalHeight, _regionOriginalHeight)

    MeshAttachment *getParentMesh() const { return _parentMesh; }
    // Takes the parent's geometry (bones, vertices, region UVs, triangles, hull, edges, size).
    void setParentMesh(MeshAttachment *parentMesh);

    Attachment *copy() override;
    // A mesh with this one's name, path, region and colour, linked to this mesh's parent
    // (or to this mesh when it has none); owned by the caller.
    MeshAttachment *newLinkedMesh();

private:
    void copyRegionTo(MeshAttachment &other) const;

    MeshAttachment *_parentMesh{nullptr};
    Vector<float> _uvs;
    Vector<float> _regionUVs;
    Vector<unsigned short> _triangles;
    Vector<unsigned short> _edges;
    String _path;
    float _regionU{0}, _regionV{0}, _regionU2{0}, _regionV2{0};
    float _width{0}, _height{0};
    float _regionOffsetX{0}, _regionOffsetY{0}, _regionWidth{0}, _regionHeight{0};
    float _regionOriginalWidth{0}, _regionOriginalHeight{0};
    int _hullLength{0};
    bool _regionRotate{false};
    int _regionDegrees{0};
    Color _color{1, 1, 1, 1};
};

} // namespace spine
