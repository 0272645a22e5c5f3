#include "spine/Attachment.h"

#include <atomic>

#include "spine/Bone.h"
#include "spine/Skeleton.h"
#include "spine/Slot.h"
#include "spine/VertexAttachment.h"

namespace spine {

SPINE_RTTI_IMPL_NOPARENT(Attachment)
SPINE_RTTI_IMPL(VertexAttachment, Attachment)

Attachment::~Attachment() = default;

namespace {
int nextVertexAttachmentId() {
    static std::atomic<int> next{0};
    return (next.fetch_add(1) & 65535) << 11;
}
} // namespace

VertexAttachment::VertexAttachment(const String &name)
    : Attachment(name), _id(nextVertexAttachmentId()), _deformAttachment(this) {}

void VertexAttachment::computeWorldVertices(Slot &slot, float *worldVertices) {
    computeWorldVertices(slot, 0, _worldVerticesLength, worldVertices, 0);
}

void VertexAttachment::computeWorldVertices(Slot &slot, Vector<float> &worldVertices) {
    if (worldVertices.size() < _worldVerticesLength) {
        worldVertices.setSize(_worldVerticesLength, 0);
    }
    computeWorldVertices(slot, 0, _worldVerticesLength, worldVertices.buffer(), 0);
}

void VertexAttachment::computeWorldVertices(Slot &slot, size_t start, size_t count, Vector<float> &worldVertices,
                                            size_t offset, size_t stride) {
    const size_t needed = offset + (count / 2) * stride;
    if (worldVertices.size() < needed) {
        worldVertices.setSize(needed, 0);
    }
    computeWorldVertices(slot, start, count, worldVertices.buffer(), offset, stride);
}

void VertexAttachment::computeWorldVertices(Slot &slot, size_t start, size_t count, float *worldVertices,
                                            size_t offset, size_t stride) {
    if (worldVertices == nullptr || stride < 2) {
        return;
    }
    Vector<float> &deform = slot.getDeform();
    const size_t vertexCount = count / 2;
    if (_bones.size() == 0) {
        // The slot's deform replaces the setup vertices when it covers them.
        const Vector<float> &local = deform.size() >= _vertices.size() && deform.size() > 0 ? deform : _vertices;
        const Bone &bone = slot.getBone();
        for (size_t i = 0; i < vertexCount; ++i) {
            const size_t v = start + i * 2;
            if (v + 1 >= local.size()) {
                return;
            }
            const float vx = local[v], vy = local[v + 1];
            float *out = worldVertices + offset + i * stride;
            out[0] = vx * bone.a + vy * bone.b + bone.worldX;
            out[1] = vx * bone.c + vy * bone.d + bone.worldY;
        }
        return;
    }
    // Skip the bone entries of the vertices before `start`.
    size_t v = 0, entry = 0;
    for (size_t i = 0; i < start; i += 2) {
        if (v >= _bones.size()) {
            return;
        }
        const size_t n = _bones[v];
        v += n + 1;
        entry += n;
    }
    Vector<Bone *> &skeletonBones = slot.getSkeleton().getBones();
    const bool deformed = deform.size() > 0;
    for (size_t i = 0; i < vertexCount; ++i) {
        if (v >= _bones.size()) {
            return;
        }
        const size_t n = _bones[v++];
        if (n > _bones.size() - v) {
            return;
        }
        float wx = 0, wy = 0;
        for (const size_t end = v + n; v < end; ++v, ++entry) {
            const size_t b = entry * 3;
            if (_bones[v] >= skeletonBones.size() || b + 2 >= _vertices.size() ||
                (deformed && entry * 2 + 1 >= deform.size())) {
                return;
            }
            const Bone &bone = *skeletonBones[_bones[v]];
            float vx = _vertices[b], vy = _vertices[b + 1];
            const float weight = _vertices[b + 2];
            if (deformed) {
                vx += deform[entry * 2];
                vy += deform[entry * 2 + 1];
            }
            wx += (vx * bone.a + vy * bone.b + bone.worldX) * weight;
            wy += (vx * bone.c + vy * bone.d + bone.worldY) * weight;
        }
        float *out = worldVertices + offset + i * stride;
        out[0] = wx;
        out[1] = wy;
    }
}

void VertexAttachment::copyTo(VertexAttachment *other) {
    if (other == nullptr || other == this) {
        return;
    }
    other->_bones.clearAndAddAll(_bones);
    other->_vertices.clearAndAddAll(_vertices);
    other->_worldVerticesLength = _worldVerticesLength;
    other->_deformAttachment = _deformAttachment;
}

} // namespace spine
