#pragma once

// What a skeleton file says of each kind of attachment, whichever form it is read from: each
// reader fills a kind's fields from its own form, and the kind's function here asks the loader
// for the attachment, fills it and checks it, for both readers alike.
#include <cstddef>

#include "spine/Color.h"
#include "spine/ReaderSupport.h"
#include "spine/SpineString.h"
#include "spine/Vector.h"

namespace spine {

class Attachment;
class AttachmentLoader;
class MeshAttachment;
class PointAttachment;
class RegionAttachment;
class Skin;
class SlotData;
class VertexAttachment;

namespace reader {

// What every kind's function needs of the reader. A loader that declines is reported as
// "`declined`: name" (the path for regions and meshes); a failed check gives its own text.
struct AttachmentSite {
    AttachmentLoader &loader;
    Skin &skin;
    size_t slotIndex;
    size_t boneCount;
    float scale;
    const char *declined;
    String &error;
};

// A colour a file may leave out: the attachment keeps its own then.
struct OptionalColor {
    Color color{1, 1, 1, 1};
    bool present{false};
};

struct RegionFields {
    String path;
    float x{0}, y{0}, scaleX{1}, scaleY{1}, rotation{0}, width{32}, height{32};
    OptionalColor color;
};

struct PointFields {
    float x{0}, y{0}, rotation{0};
    OptionalColor color;
};

// Bounding boxes, clipping polygons and paths: a polygon and a colour, and what their kind adds.
struct ShapeFields {
    Shape shape{Shape::BoundingBox};
    size_t vertexCount{0};
    Vector<float> vertices; // in the form setVertices takes
    OptionalColor color;
    SlotData *endSlot{nullptr}; // clipping
    bool closed{false}, constantSpeed{true};
    Vector<float> lengths; // path, in file units
};

struct MeshFields {
    String path;
    OptionalColor color;
    float width{0}, height{0};
    bool hasSize{false};
    // A linked mesh names its parent (in `skin`, or the default skin); its geometry is the
    // parent's, given once every skin is read.
    bool linked{false};
    String parent, skin;
    bool inheritDeform{true};
    size_t vertexCount{0};
    Vector<float> uvs, vertices; // vertices in the form setVertices takes
    Vector<unsigned short> triangles, edges;
    size_t hull{0};
};

// Each gives the attachment, or null with the site's error set. A linked mesh goes into `linked`.
RegionAttachment *newRegion(const AttachmentSite &site, const String &name, const RegionFields &fields);
PointAttachment *newPoint(const AttachmentSite &site, const String &name, const PointFields &fields);
VertexAttachment *newShape(const AttachmentSite &site, const String &name, ShapeFields &fields);
MeshAttachment *newMesh(const AttachmentSite &site, const String &name, MeshFields &fields, Vector<LinkedMesh> &linked);

} // namespace reader
} // namespace spine
