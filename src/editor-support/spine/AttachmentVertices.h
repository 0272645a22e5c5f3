#pragma once

#include <cstdint>
#include <string>

#include "editor-support/middleware/MiddlewareColor.h"

namespace spine {
class Attachment;
}

namespace ox {

namespace middleware {
class Texture2D;

// 24-byte vertex: position, texture coordinates and light colour.
struct V3F_T2F_C4B {
    float x{0}, y{0}, z{0};
    float u{0}, v{0};
    Color4B color;
};
static_assert(sizeof(V3F_T2F_C4B) == 24);

struct Triangles {
    V3F_T2F_C4B *verts{nullptr};
    // Not owned: the attachment's triangle list or the shared quad list.
    const uint16_t *indices{nullptr};
    int32_t vertCount{0};
    int32_t indexCount{0};
};
} // namespace middleware

// The vertex template a renderer copies for one region or mesh attachment.
class AttachmentVertices {
public:
    AttachmentVertices(middleware::Texture2D *texture, int verticesCount, const uint16_t *triangles, int trianglesCount);
    virtual ~AttachmentVertices();
    AttachmentVertices(const AttachmentVertices &) = delete;
    AttachmentVertices &operator=(const AttachmentVertices &) = delete;

    // Same counts and indices, zeroed vertices and no texture: the caller fills them.
    AttachmentVertices *copy() const;

    middleware::Texture2D *_texture{nullptr};
    middleware::Triangles *_triangles{nullptr};
    // The atlas page the attachment's region is on (empty when it has none), to name a page
    // that was given no texture.
    std::string _pageName;
};

// The quad every region attachment draws with.
extern const uint16_t kQuadTriangles[6];

// Null for attachments that draw nothing of their own, and for meshes whose triangles name
// vertices they do not have.
AttachmentVertices *generateAttachmentVertices(spine::Attachment *attachment);

} // namespace ox
