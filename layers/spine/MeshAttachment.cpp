#include "spine/MeshAttachment.h"

namespace spine {

SPINE_RTTI_IMPL(MeshAttachment, VertexAttachment)

MeshAttachment::MeshAttachment(const String &name) : VertexAttachment(name) {}

void MeshAttachment::updateUVs() {
    const size_t n = _regionUVs.size();
    if (_uvs.size() != n) {
        _uvs.setSize(n, 0);
    }
    const float du = _regionU2 - _regionU;
    const float dv = _regionV2 - _regionV;
    // A rotated region lies turned in its page, so its x runs along the page's v.
    const bool rotated = _regionRotate || _regionDegrees == 90;
    for (size_t i = 0; i + 1 < n; i += 2) {
        if (rotated) {
            _uvs[i] = _regionU + _regionUVs[i + 1] * du;
            _uvs[i + 1] = _regionV + dv - _regionUVs[i] * dv;
        } else {
            _uvs[i] = _regionU + _regionUVs[i] * du;
            _uvs[i + 1] = _regionV + _regionUVs[i + 1] * dv;
        }
    }
}

void MeshAttachment::setParentMesh(MeshAttachment *parentMesh) {
    _parentMesh = parentMesh;
    if (parentMesh == nullptr || parentMesh == this) {
        return;
    }
    getBones().clearAndAddAll(parentMesh->getBones());
    getVertices().clearAndAddAll(parentMesh->getVertices());
    setWorldVerticesLength(parentMesh->getWorldVerticesLength());
    _regionUVs.clearAndAddAll(parentMesh->_regionUVs);
    _triangles.clearAndAddAll(parentMesh->_triangles);
    _hullLength = parentMesh->_hullLength;
    _edges.clearAndAddAll(parentMesh->_edges);
    _width = parentMesh->_width;
    _height = parentMesh->_height;
}

void MeshAttachment::copyRegionTo(MeshAttachment &other) const {
    other.setRendererObject(getRendererObject());
    other._path = _path;
    other._color = _color;
    other._regionU = _regionU;
    other._regionV = _regionV;
    other._regionU2 = _regionU2;
    other._regionV2 = _regionV2;
    other._regionRotate = _regionRotate;
    other._regionDegrees = _regionDegrees;
    other._regionOffsetX = _regionOffsetX;
    other._regionOffsetY = _regionOffsetY;
    other._regionWidth = _regionWidth;
    other._regionHeight = _regionHeight;
    other._regionOriginalWidth = _regionOriginalWidth;
    other._regionOriginalHeight = _regionOriginalHeight;
}

Attachment *MeshAttachment::copy() {
    if (_parentMesh != nullptr) {
        return newLinkedMesh();
    }
    auto *copy = new (__FILE__, __LINE__) MeshAttachment(getName());
    copyRegionTo(*copy);
    copyTo(copy);
    copy->_regionUVs.clearAndAddAll(_regionUVs);
    copy->_uvs.clearAndAddAll(_uvs);
    copy->_triangles.clearAndAddAll(_triangles);
    copy->_hullLength = _hullLength;
    copy->_edges.clearAndAddAll(_edges);
    copy->_width = _width;
    copy->_height = _height;
    return copy;
}

MeshAttachment *MeshAttachment::newLinkedMesh() {
    auto *copy = new (__FILE__, __LINE__) MeshAttachment(getName());
    copyRegionTo(*copy);
    copy->setDeformAttachment(getDeformAttachment());
    copy->setParentMesh(_parentMesh != nullptr ? _parentMesh : this);
    copy->updateUVs();
    return copy;
}

} // namespace spine
