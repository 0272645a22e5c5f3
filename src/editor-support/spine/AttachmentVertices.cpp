#include "editor-support/spine/AttachmentVertices.h"

#include <algorithm>

#include "base/Log.h"
#include "editor-support/middleware/Texture2D.h"
#include "spine/Atlas.h"
#include "spine/MeshAttachment.h"
#include "spine/RegionAttachment.h"

namespace ox {

const uint16_t kQuadTriangles[6] = {0, 1, 2, 2, 3, 0};

AttachmentVertices::AttachmentVertices(middleware::Texture2D *texture, int verticesCount, const uint16_t *triangles,
                                       int trianglesCount)
: _texture(texture) {
    if (_texture != nullptr) {
        _texture->addRef();
    }
    _triangles = new middleware::Triangles();
    const int count = std::max(verticesCount, 0);
    _triangles->verts = new middleware::V3F_T2F_C4B[count];
    _triangles->vertCount = count;
    _triangles->indices = triangles;
    _triangles->indexCount = std::max(trianglesCount, 0);
}

AttachmentVertices::~AttachmentVertices() {
    delete[] _triangles->verts;
    delete _triangles;
    if (_texture != nullptr) {
        _texture->release();
    }
}

AttachmentVertices *AttachmentVertices::copy() const {
    return new AttachmentVertices(nullptr, _triangles->vertCount, _triangles->indices, _triangles->indexCount);
}

namespace {

const spine::AtlasPage *pageOf(void *rendererObject) {
    auto *region = static_cast<spine::AtlasRegion *>(rendererObject);
    return region == nullptr ? nullptr : region->page;
}

// A template drawing with the texture of the region's page.
AttachmentVertices *pageVertices(void *rendererObject, int verticesCount, const uint16_t *triangles,
                                 int trianglesCount) {
    const spine::AtlasPage *page = pageOf(rendererObject);
    auto *vertices = new AttachmentVertices(
        page == nullptr ? nullptr : static_cast<middleware::Texture2D *>(page->getRendererObject()), verticesCount,
        triangles, trianglesCount);
    if (page != nullptr && !page->name.isNull()) {
        vertices->_pageName = page->name.buffer();
    }
    return vertices;
}

AttachmentVertices *regionVertices(spine::RegionAttachment *region) {
    auto *vertices = pageVertices(region->getRendererObject(), 4, kQuadTriangles, 6);
    const spine::Vector<float> &uvs = region->getUVs();
    for (size_t i = 0; i < 4 && 2 * i + 1 < uvs.size(); ++i) {
        vertices->_triangles->verts[i].u = uvs[2 * i];
        vertices->_triangles->verts[i].v = uvs[2 * i + 1];
    }
    return vertices;
}

AttachmentVertices *meshVertices(spine::MeshAttachment *mesh) {
    const size_t count = mesh->getWorldVerticesLength() / 2;
    const spine::Vector<unsigned short> &triangles = mesh->getTriangles();
    // A renderer copies these indices straight into the shared index buffer: one naming a
    // vertex past the template would make the draw read other skeletons' vertices.
    for (size_t i = 0; i < triangles.size(); ++i) {
        OX_FAIL_IF(triangles[i] >= count, nullptr,
                   "spine: mesh %s names vertex %u of %zu", mesh->getName().buffer(), triangles[i], count);
    }
    OX_FAIL_IF(count > 0xFFFF, nullptr,
               "spine: mesh %s has %zu vertices, more than one draw holds", mesh->getName().buffer(), count);
    auto *vertices = pageVertices(mesh->getRendererObject(), static_cast<int>(count), triangles.buffer(),
                                  static_cast<int>(triangles.size()));
    const spine::Vector<float> &uvs = mesh->getUVs();
    for (size_t i = 0; i < count && 2 * i + 1 < uvs.size(); ++i) {
        vertices->_triangles->verts[i].u = uvs[2 * i];
        vertices->_triangles->verts[i].v = uvs[2 * i + 1];
    }
    return vertices;
}

} // namespace

AttachmentVertices *generateAttachmentVertices(spine::Attachment *attachment) {
    if (attachment == nullptr) {
        return nullptr;
    }
    if (attachment->getRTTI().isExactly(spine::RegionAttachment::rtti)) {
        return regionVertices(static_cast<spine::RegionAttachment *>(attachment));
    }
    if (attachment->getRTTI().isExactly(spine::MeshAttachment::rtti)) {
        return meshVertices(static_cast<spine::MeshAttachment *>(attachment));
    }
    return nullptr;
}

} // namespace ox
