#pragma once

#include <cstddef>

#include "spine/Attachment.h"
#include "spine/Vector.h"

namespace spine {

class Slot;

// Vertices in a bone's space, or weighted over several bones. Unweighted: `vertices` holds x, y
// pairs and `bones` is empty. Weighted: `bones` holds per vertex a count n and n bone indices;
// `vertices` holds per bone entry x, y, weight.
class VertexAttachment : public Attachment {
    SPINE_RTTI_DECL

public:
    explicit VertexAttachment(const String &name);

    // World positions of `count` floats of the local vertex list from `start`, written to
    // worldVertices[offset], stepping `stride` floats per vertex. Bone references the
    // skeleton does not hold and lists shorter than the range end the output early.
    void computeWorldVertices(Slot &slot, size_t start, size_t count, float *worldVertices, size_t offset,
                              size_t stride = 2);
    void computeWorldVertices(Slot &slot, size_t start, size_t count, Vector<float> &worldVertices, size_t offset,
                              size_t stride = 2);
    void computeWorldVertices(Slot &slot, float *worldVertices);
    void computeWorldVertices(Slot &slot, Vector<float> &worldVertices);

    int getId() const { return _id; }
    Vector<size_t> &getBones() { return _bones; }
    void setBones(Vector<size_t> &bones) { _bones.clearAndAddAll(bones); }
    Vector<float> &getVertices() { return _vertices; }
    void setVertices(Vector<float> &vertices) { _vertices.clearAndAddAll(vertices); }
    size_t getWorldVerticesLength() const { return _worldVerticesLength; }
    void setWorldVerticesLength(size_t length) { _worldVerticesLength = length; }
    // The attachment whose deform timelines drive this one (itself unless linked).
    VertexAttachment *getDeformAttachment() const { return _deformAttachment; }
    void setDeformAttachment(VertexAttachment *attachment) { _deformAttachment = attachment; }

    void copyTo(VertexAttachment *other);

private:
    const int _id;
    Vector<size_t> _bones;
    Vector<float> _vertices;
    size_t _worldVerticesLength{0};
    VertexAttachment *_deformAttachment;
};

} // namespace spine
