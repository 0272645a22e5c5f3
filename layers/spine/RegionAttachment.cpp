#include "spine/RegionAttachment.h"

#include "spine/Bone.h"
#include "spine/MathUtil.h"

namespace spine {

SPINE_RTTI_IMPL(RegionAttachment, Attachment)

namespace {
// Corner slots in `offset` and `uvs`, two floats each.
constexpr size_t BL = 0, UL = 2, UR = 4, BR = 6;
} // namespace

RegionAttachment::RegionAttachment(const String &name) : Attachment(name) {
    _offset.setSize(8, 0);
    _uvs.setSize(8, 0);
}

void RegionAttachment::updateOffset() {
    // Size of one region pixel in attachment units; a region of no size shows nothing.
    const float pixelX = _regionOriginalWidth != 0 ? _width / _regionOriginalWidth * _scaleX : 0;
    const float pixelY = _regionOriginalHeight != 0 ? _height / _regionOriginalHeight * _scaleY : 0;
    const float left = -_width / 2 * _scaleX + _regionOffsetX * pixelX;
    const float bottom = -_height / 2 * _scaleY + _regionOffsetY * pixelY;
    const float right = left + _regionWidth * pixelX;
    const float top = bottom + _regionHeight * pixelY;
    const float cos = MathUtil::cosDeg(_rotation);
    const float sin = MathUtil::sinDeg(_rotation);
    auto place = [&](size_t corner, float lx, float ly) {
        _offset[corner] = lx * cos - ly * sin + _x;
        _offset[corner + 1] = lx * sin + ly * cos + _y;
    };
    place(BR, right, bottom);
    place(BL, left, bottom);
    place(UL, left, top);
    place(UR, right, top);
}

void RegionAttachment::setUVs(float u, float v, float u2, float v2, bool rotate) {
    // Texture v grows downwards; a rotated region lies turned by 90 degrees in its page.
    auto put = [&](size_t corner, float cu, float cv) {
        _uvs[corner] = cu;
        _uvs[corner + 1] = cv;
    };
    if (rotate) {
        put(BL, u2, v2);
        put(UL, u, v2);
        put(UR, u, v);
        put(BR, u2, v);
    } else {
        put(BR, u2, v2);
        put(BL, u, v2);
        put(UL, u, v);
        put(UR, u2, v);
    }
}

void RegionAttachment::computeWorldVertices(Bone &bone, float *worldVertices, size_t offset, size_t stride) {
    if (worldVertices == nullptr || stride < 2) {
        return;
    }
    for (size_t corner = 0; corner < 4; ++corner) {
        const float ox = _offset[corner * 2], oy = _offset[corner * 2 + 1];
        float *out = worldVertices + offset + corner * stride;
        out[0] = ox * bone.a + oy * bone.b + bone.worldX;
        out[1] = ox * bone.c + oy * bone.d + bone.worldY;
    }
}

void RegionAttachment::computeWorldVertices(Bone &bone, Vector<float> &worldVertices, size_t offset, size_t stride) {
    if (stride < 2) {
        return;
    }
    const size_t needed = offset + 3 * stride + 2;
    if (worldVertices.size() < needed) {
        worldVertices.setSize(needed, 0);
    }
    computeWorldVertices(bone, worldVertices.buffer(), offset, stride);
}

Attachment *RegionAttachment::copy() {
    auto *copy = new (__FILE__, __LINE__) RegionAttachment(getName());
    copy->setRendererObject(getRendererObject());
    copy->_x = _x;
    copy->_y = _y;
    copy->_rotation = _rotation;
    copy->_scaleX = _scaleX;
    copy->_scaleY = _scaleY;
    copy->_width = _width;
    copy->_height = _height;
    copy->_regionOffsetX = _regionOffsetX;
    copy->_regionOffsetY = _regionOffsetY;
    copy->_regionWidth = _regionWidth;
    copy->_regionHeight = _regionHeight;
    copy->_regionOriginalWidth = _regionOriginalWidth;
    copy->_regionOriginalHeight = _regionOriginalHeight;
    copy->_path = _path;
    copy->_color = _color;
    copy->_offset.clearAndAddAll(_offset);
    copy->_uvs.clearAndAddAll(_uvs);
    return copy;
}

} // namespace spine
