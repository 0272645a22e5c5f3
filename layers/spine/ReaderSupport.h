#pragma once

// What the JSON and binary skeleton readers share: limits on what a file may ask for, the
// checks of weighted vertices and meshes, and the linking of linked meshes once every skin
// has been read.
#include <cstddef>

#include "spine/SpineString.h"
#include "spine/Vector.h"

namespace spine {

class AttachmentLoader;
class Color;
class MeshAttachment;
class Skin;
class SkeletonData;
class VertexAttachment;

namespace reader {

// Triangle indices are 16-bit, so a mesh has at most this many vertices.
constexpr size_t MaxMeshVertices = 65536;

// Whether a clipping polygon of vertexCount vertices is taken (SkeletonClipping's bound); when
// not, logs and sets error.
bool checkClippingSize(size_t vertexCount, const String &name, String &error);

struct LinkedMesh {
    MeshAttachment *mesh;
    String skin;
    size_t slotIndex;
    String parent;
    bool inheritDeform;
};

// Fills a vertex attachment from a file's vertex list: `values` holds x, y pairs when its
// length is 2 * vertexCount, else the weighted form. False (and error) when the list does
// not describe exactly vertexCount vertices over existing bones.
bool setVertices(VertexAttachment &attachment, const Vector<float> &values, size_t vertexCount, size_t boneCount,
                 float scale, String &error);

// Triangles index existing vertices and come in threes; the hull and edges stay in range.
bool checkMesh(MeshAttachment &mesh, String &error);

// Gives each linked mesh its parent's geometry. Parents may themselves be linked meshes;
// a chain that never reaches a plain mesh is refused.
bool resolveLinkedMeshes(SkeletonData &data, Vector<LinkedMesh> &linked, String &error);

// The three attachments that are a polygon and a colour, asked of the loader; null when it
// declines. `color` gets the attachment's colour.
enum class Shape { BoundingBox, Clipping, Path };
VertexAttachment *newShapeAttachment(AttachmentLoader &loader, Skin &skin, Shape shape, const String &name,
                                     Color *&color);

// A key's draw order from the slots it moves, listed in slot order: each moves by its offset,
// the others keep their relative order. Refuses moves out of slot order, out of range or onto
// a place already taken, and orders that leave a gap.
class DrawOrderBuilder {
public:
    void start(size_t slotCount);
    // Null when the move fits, else why not.
    const char *move(size_t slotIndex, long long offset);
    // The whole order into `order`; null when it fits, else why not.
    const char *finish(Vector<int> &order);

private:
    size_t _slotCount{0};
    size_t _original{0};
    Vector<int> _order, _unchanged;
};

// "what: name" as an error text.
String describe(const char *what, const String &name);

// Ends a read: the data when it succeeded, else null, with the data freed and an error text set.
SkeletonData *finishRead(bool ok, SkeletonData *data, String &error);

} // namespace reader
} // namespace spine
