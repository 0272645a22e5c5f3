#include "spine/AttachmentFields.h"

#include <utility>

#include "spine/AttachmentLoader.h"
#include "spine/ClippingAttachment.h"
#include "spine/MeshAttachment.h"
#include "spine/PathAttachment.h"
#include "spine/PointAttachment.h"
#include "spine/RegionAttachment.h"

namespace spine::reader {

namespace {

// What the loader made, deleted unless it is handed on.
template <typename T>
class Made {
public:
    explicit Made(T *attachment) : _attachment(attachment) {}
    ~Made() { delete _attachment; }
    Made(const Made &) = delete;
    Made &operator=(const Made &) = delete;
    T *operator->() const { return _attachment; }
    T *get() const { return _attachment; }
    T *release() { return std::exchange(_attachment, nullptr); }

private:
    T *_attachment;
};

template <typename T>
T *declined(const AttachmentSite &site, const String &what) {
    site.error = describe(site.declined, what);
    return nullptr;
}

void applyColor(const OptionalColor &given, Color &color) {
    if (given.present) color = given.color;
}

} // namespace

RegionAttachment *newRegion(const AttachmentSite &site, const String &name, const RegionFields &fields) {
    RegionAttachment *region = site.loader.newRegionAttachment(site.skin, name, fields.path);
    if (region == nullptr) return declined<RegionAttachment>(site, fields.path);
    region->setPath(fields.path);
    region->setX(fields.x * site.scale);
    region->setY(fields.y * site.scale);
    region->setScaleX(fields.scaleX);
    region->setScaleY(fields.scaleY);
    region->setRotation(fields.rotation);
    region->setWidth(fields.width * site.scale);
    region->setHeight(fields.height * site.scale);
    applyColor(fields.color, region->getColor());
    region->updateOffset();
    return region;
}

PointAttachment *newPoint(const AttachmentSite &site, const String &name, const PointFields &fields) {
    PointAttachment *point = site.loader.newPointAttachment(site.skin, name);
    if (point == nullptr) return declined<PointAttachment>(site, name);
    point->setX(fields.x * site.scale);
    point->setY(fields.y * site.scale);
    point->setRotation(fields.rotation);
    applyColor(fields.color, point->getColor());
    return point;
}

VertexAttachment *newShape(const AttachmentSite &site, const String &name, ShapeFields &fields) {
    Color *color = nullptr;
    Made<VertexAttachment> shape(newShapeAttachment(site.loader, site.skin, fields.shape, name, color));
    if (shape.get() == nullptr) return declined<VertexAttachment>(site, name);
    if (fields.shape == Shape::Clipping && !checkClippingSize(fields.vertexCount, name, site.error)) return nullptr;
    if (!setVertices(*shape.get(), fields.vertices, fields.vertexCount, site.boneCount, site.scale, site.error)) {
        return nullptr;
    }
    applyColor(fields.color, *color);
    if (fields.shape == Shape::Clipping) {
        static_cast<ClippingAttachment *>(shape.get())->setEndSlot(fields.endSlot);
    } else if (fields.shape == Shape::Path) {
        if (fields.lengths.size() != fields.vertexCount / 3) {
            site.error = describe("path lengths do not match the vertex count", name);
            return nullptr;
        }
        for (size_t i = 0; i < fields.lengths.size(); ++i) fields.lengths[i] *= site.scale;
        auto *path = static_cast<PathAttachment *>(shape.get());
        path->setClosed(fields.closed);
        path->setConstantSpeed(fields.constantSpeed);
        path->getLengths() = std::move(fields.lengths);
    }
    return shape.release();
}

MeshAttachment *newMesh(const AttachmentSite &site, const String &name, MeshFields &fields, Vector<LinkedMesh> &linked) {
    Made<MeshAttachment> mesh(site.loader.newMeshAttachment(site.skin, name, fields.path));
    if (mesh.get() == nullptr) return declined<MeshAttachment>(site, fields.path);
    mesh->setPath(fields.path);
    applyColor(fields.color, mesh->getColor());
    if (fields.hasSize) {
        mesh->setWidth(fields.width * site.scale);
        mesh->setHeight(fields.height * site.scale);
    }
    if (fields.linked) {
        linked.add(LinkedMesh{mesh.get(), fields.skin, site.slotIndex, fields.parent, fields.inheritDeform});
        return mesh.release();
    }
    mesh->getRegionUVs() = std::move(fields.uvs);
    mesh->getTriangles() = std::move(fields.triangles);
    if (!setVertices(*mesh.get(), fields.vertices, fields.vertexCount, site.boneCount, site.scale, site.error)) {
        return nullptr;
    }
    mesh->setHullLength(static_cast<int>(fields.hull * 2));
    mesh->getEdges() = std::move(fields.edges);
    if (!checkMesh(*mesh.get(), site.error)) return nullptr;
    mesh->updateUVs();
    return mesh.release();
}

} // namespace spine::reader
