#include "spine/ReaderSupport.h"

#include <cmath>

#include "base/Log.h"

#include "spine/AttachmentLoader.h"
#include "spine/BoundingBoxAttachment.h"
#include "spine/ClippingAttachment.h"
#include "spine/MeshAttachment.h"
#include "spine/PathAttachment.h"
#include "spine/SkeletonClipping.h"
#include "spine/SkeletonData.h"
#include "spine/Skin.h"

namespace spine::reader {

SkeletonData *finishRead(bool ok, SkeletonData *data, String &error) {
    if (ok) {
        return data;
    }
    if (error.isEmpty()) {
        error = "invalid skeleton";
    }
    delete data;
    return nullptr;
}

String describe(const char *what, const String &name) {
    String text(what);
    text += ": ";
    text += name.isNull() ? String("(null)") : name;
    return text;
}

bool checkClippingSize(size_t vertexCount, const String &name, String &error) {
    if (vertexCount <= SkeletonClipping::MaxPolygonVertices) {
        return true;
    }
    error = describe("clipping polygon has too many vertices", name);
    OX_LOGE("spine: clipping %s has %zu vertices, more than %zu: the skeleton is refused",
            name.isNull() ? "(null)" : name.buffer(), vertexCount, SkeletonClipping::MaxPolygonVertices);
    return false;
}

VertexAttachment *newShapeAttachment(AttachmentLoader &loader, Skin &skin, Shape shape, const String &name,
                                     Color *&color) {
    color = nullptr;
    switch (shape) {
    case Shape::BoundingBox:
        if (BoundingBoxAttachment *box = loader.newBoundingBoxAttachment(skin, name)) {
            color = &box->getColor();
            return box;
        }
        return nullptr;
    case Shape::Clipping:
        if (ClippingAttachment *clip = loader.newClippingAttachment(skin, name)) {
            color = &clip->getColor();
            return clip;
        }
        return nullptr;
    case Shape::Path:
        if (PathAttachment *path = loader.newPathAttachment(skin, name)) {
            color = &path->getColor();
            return path;
        }
        return nullptr;
    }
    return nullptr;
}

bool setVertices(VertexAttachment &attachment, const Vector<float> &values, size_t vertexCount, size_t boneCount,
                 float scale, String &error) {
    const size_t length = vertexCount * 2;
    attachment.setWorldVerticesLength(length);
    Vector<float> &vertices = attachment.getVertices();
    Vector<size_t> &bones = attachment.getBones();
    vertices.clear();
    bones.clear();
    if (values.size() == length) {
        vertices.ensureCapacity(length);
        for (size_t i = 0; i < length; ++i) {
            vertices.add(values[i] * scale);
        }
        return true;
    }
    // Weighted: per vertex a bone count, then bone index, x, y, weight for each bone.
    size_t i = 0;
    for (size_t v = 0; v < vertexCount; ++v) {
        if (i >= values.size()) {
            error = "weighted vertices end early";
            return false;
        }
        const float countValue = values[i++];
        if (!(countValue >= 0) || countValue != std::floor(countValue) ||
            countValue > static_cast<float>((values.size() - i) / 4)) {
            error = "weighted vertex bone count out of range";
            return false;
        }
        const auto count = static_cast<size_t>(countValue);
        bones.add(count);
        for (size_t b = 0; b < count; ++b, i += 4) {
            const float boneValue = values[i];
            if (!(boneValue >= 0) || boneValue != std::floor(boneValue) ||
                boneValue >= static_cast<float>(boneCount)) {
                error = "weighted vertex bone index out of range";
                return false;
            }
            bones.add(static_cast<size_t>(boneValue));
            vertices.add(values[i + 1] * scale);
            vertices.add(values[i + 2] * scale);
            vertices.add(values[i + 3]);
        }
    }
    if (i != values.size()) {
        error = "weighted vertices do not match the vertex count";
        return false;
    }
    return true;
}

bool checkMesh(MeshAttachment &mesh, String &error) {
    const size_t vertexCount = mesh.getRegionUVs().size() / 2;
    Vector<unsigned short> &triangles = mesh.getTriangles();
    if (triangles.size() % 3 != 0) {
        error = "mesh triangle list is not a multiple of 3";
        return false;
    }
    for (size_t i = 0; i < triangles.size(); ++i) {
        if (triangles[i] >= vertexCount) {
            error = "mesh triangle index out of range";
            return false;
        }
    }
    Vector<unsigned short> &edges = mesh.getEdges();
    for (size_t i = 0; i < edges.size(); ++i) {
        // Edges index the vertex list's floats in pairs.
        if (edges[i] >= vertexCount * 2) {
            error = "mesh edge index out of range";
            return false;
        }
    }
    if (mesh.getHullLength() < 0 || static_cast<size_t>(mesh.getHullLength()) > vertexCount * 2) {
        error = "mesh hull length out of range";
        return false;
    }
    return true;
}

namespace {
bool isPending(const Vector<LinkedMesh> &linked, const Vector<bool> &done, const MeshAttachment *mesh) {
    for (size_t i = 0; i < linked.size(); ++i) {
        if (!done[i] && linked[i].mesh == mesh) {
            return true;
        }
    }
    return false;
}
} // namespace

bool resolveLinkedMeshes(SkeletonData &data, Vector<LinkedMesh> &linked, String &error) {
    Vector<bool> done;
    done.setSize(linked.size(), false);
    size_t remaining = linked.size();
    while (remaining > 0) {
        size_t resolved = 0;
        for (size_t i = 0; i < linked.size(); ++i) {
            if (done[i]) {
                continue;
            }
            LinkedMesh &link = linked[i];
            Skin *skin = link.skin.isNull() ? data.getDefaultSkin() : data.findSkin(link.skin);
            if (skin == nullptr) {
                error = describe("Skin not found", link.skin);
                return false;
            }
            Attachment *parent = skin->getAttachment(link.slotIndex, link.parent);
            if (parent == nullptr || !parent->getRTTI().isExactly(MeshAttachment::rtti)) {
                error = describe("Parent mesh not found", link.parent);
                return false;
            }
            auto *parentMesh = static_cast<MeshAttachment *>(parent);
            if (parentMesh == link.mesh) {
                error = describe("Linked mesh is its own parent", link.parent);
                return false;
            }
            if (isPending(linked, done, parentMesh)) {
                continue; // its parent gets its geometry first
            }
            link.mesh->setDeformAttachment(link.inheritDeform ? parentMesh->getDeformAttachment() : link.mesh);
            link.mesh->setParentMesh(parentMesh->getParentMesh() != nullptr ? parentMesh->getParentMesh() : parentMesh);
            link.mesh->updateUVs();
            done[i] = true;
            ++resolved;
        }
        if (resolved == 0) {
            error = "linked meshes form a cycle";
            return false;
        }
        remaining -= resolved;
    }
    return true;
}

void DrawOrderBuilder::start(size_t slotCount) {
    _slotCount = slotCount;
    _original = 0;
    _order.clear();
    _order.setSize(slotCount, -1);
    _unchanged.clear();
}

const char *DrawOrderBuilder::move(size_t slotIndex, long long offset) {
    if (slotIndex < _original || slotIndex >= _slotCount) {
        return "a draw-order slot is unknown or out of order";
    }
    while (_original != slotIndex) {
        _unchanged.add(static_cast<int>(_original++));
    }
    const long long target = static_cast<long long>(_original) + offset;
    if (target < 0 || static_cast<size_t>(target) >= _slotCount || _order[static_cast<size_t>(target)] != -1) {
        return "a draw-order offset moves a slot out of place";
    }
    _order[static_cast<size_t>(target)] = static_cast<int>(_original++);
    return nullptr;
}

const char *DrawOrderBuilder::finish(Vector<int> &order) {
    while (_original < _slotCount) {
        _unchanged.add(static_cast<int>(_original++));
    }
    for (size_t i = _slotCount; i-- > 0;) {
        if (_order[i] == -1) {
            if (_unchanged.size() == 0) {
                return "a draw order leaves a gap";
            }
            _order[i] = _unchanged[_unchanged.size() - 1];
            _unchanged.removeAt(_unchanged.size() - 1);
        }
    }
    order = _order;
    return nullptr;
}

} // namespace spine::reader
