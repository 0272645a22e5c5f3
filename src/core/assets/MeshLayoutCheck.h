#pragma once
// Checks of a mesh layout against its data, made before any byte is read: layouts and bytes come
// from script and hot updates. Each failing check logs one error line naming the first fault.

#include <cstdint>

#include "core/assets/MeshStruct.h"

namespace ox::meshcheck {

// The end of the bytes a view may reach: the data's own end inside its buffer; 0 without data.
uint64_t dataEnd(const Uint8Array &data);
bool viewInside(const IMeshBufferView &view, uint64_t end);
// Sum of the attributes' format sizes, the packed size of one vertex.
uint32_t vertexSize(const MeshVertexBundle &bundle);
// Every view inside end, every bundle index present, count x stride within each view, index
// strides 1, 2 or 4 and vertices that hold their attributes.
bool checkPlainLayout(const MeshStruct &layout, uint64_t end, const char *what);
// The encoded streams inside end, and parameters the codec accepts (vertex size a multiple of 4
// up to 256, index width 2 or 4, whole triangles), with decoded sizes the stream can make.
bool checkEncodedLayout(const MeshStruct &layout, uint64_t end);

} // namespace ox::meshcheck
