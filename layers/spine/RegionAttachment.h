#pragma once

#include "spine/Attachment.h"
#include "spine/Color.h"
#include "spine/HasRendererObject.h"
#include "spine/Property.h"
#include "spine/Vector.h"

namespace spine {

class Bone;

// A textured quad placed in a bone's space. `offset` and `uvs` hold its four corners in the
// order bottom-left, top-left, top-right, bottom-right (x, y each).
class RegionAttachment : public Attachment, public HasRendererObject {
    SPINE_RTTI_DECL

public:
    explicit RegionAttachment(const String &name);

    // The corners' local offsets from the placement and the region's whitespace.
    void updateOffset();
    void setUVs(float u, float v, float u2, float v2, bool rotate);
    // Four corners in world space.
    void computeWorldVertices(Bone &bone, float *worldVertices, size_t offset, size_t stride = 2);
    void computeWorldVertices(Bone &bone, Vector<float> &worldVertices, size_t offset, size_t stride = 2);

    SPINE_PROPERTY(float, getX, setX, _x)
    SPINE_PROPERTY(float, getY, setY, _y)
    SPINE_PROPERTY(float, getRotation, setRotation, _rotation)
    SPINE_PROPERTY(float, getScaleX, setScaleX, _scaleX)
    SPINE_PROPERTY(float, getScaleY, setScaleY, _scaleY)
    SPINE_PROPERTY(float, getWidth, setWidth, _width)
    SPINE_PROPERTY(float, getHeight, setHeight, _height)
    Color &getColor() { return _color; }
    const String &getPath() const { return _path; }
    void setPath(const String &path) { _path = path; }
    SPINE_PROPERTY(float, getRegionOffsetX, setRegionOffsetX, _regionOffsetX)
    SPINE_PROPERTY(float, getRegionOffsetY, setRegionOffsetY, _regionOffsetY)
    SPINE_PROPERTY(float, getRegionWidth, setRegionWidth, _regionWidth)
    SPINE_PROPERTY(float, getRegionHeight, setRegionHeight, _regionHeight)
    SPINE_PROPERTY(float, getRegionOriginalWidth, setRegionOriginalWidth, _regionOriginalWidth)
    SPINE_PROPERTY(float, getRegionOriginalHeight, setRegionOriginalHeight, _regionOriginalHeight)
    Vector<float> &getOffset() { return _offset; }
    Vector<float> &getUVs() { return _uvs; }

    Attachment *copy() override;

private:
    float _x{0}, _y{0}, _rotation{0}, _scaleX{1}, _scaleY{1}, _width{0}, _height{0};
    float _regionOffsetX{0}, _regionOffsetY{0}, _regionWidth{0}, _regionHeight{0};
    float _regionOriginalWidth{0}, _regionOriginalHeight{0};
    Vector<float> _offset;
    Vector<float> _uvs;
    String _path;
    Color _color{1, 1, 1, 1};
};

} // namespace spine
