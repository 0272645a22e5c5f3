#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "base/Ptr.h"
#include "editor-support/middleware/IOBuffer.h"

namespace ox {
class UIMeshBuffer;
}

namespace ox::middleware {

class IOTypedArray;

// Vertex formats, in floats per vertex: x, y, z, u, v and an RGBA8 colour, plus a second RGBA8
// colour for two-coloured tinting.
inline constexpr int VF_XYZUVC = 6;
inline constexpr int VF_XYZUVCC = 7;
// Where a vertex keeps its parts: x, y, z, then u, v (floats), then the colour and, in the
// two-colour format, the dark colour (four bytes each). Indices are 16-bit.
inline constexpr size_t VERTEX_UV_FLOAT = 3;
inline constexpr size_t VERTEX_COLOR_BYTE = 5 * sizeof(float);
inline constexpr size_t VERTEX_DARK_COLOR_BYTE = VERTEX_COLOR_BYTE + 4;
inline constexpr size_t INDEX_BYTES = sizeof(uint16_t);
inline constexpr size_t vertexBytesOf(int format) { return static_cast<size_t>(format) * sizeof(float); }

// The staging pair skeletal displays of one vertex format write into each frame. Geometry is
// split into vertex/index buffer pairs of at most maxVertices vertices: when a vertex reserve
// would pass that, the staged pair moves into its typed arrays and UI mesh buffer and writing
// continues on the next pair with vertex numbering from 0.
class MeshBuffer {
public:
    static constexpr uint32_t DEFAULT_INDEX_BYTES = 0x7fff8;
    static constexpr uint32_t DEFAULT_MAX_VERTICES = 65535;
    static constexpr uint32_t MAX_INDEX_BYTES = 52428000;

    explicit MeshBuffer(int vertexFormat);
    MeshBuffer(int vertexFormat, uint32_t indexBytes, uint32_t maxVertices);
    virtual ~MeshBuffer();
    MeshBuffer(const MeshBuffer &) = delete;
    MeshBuffer &operator=(const MeshBuffer &) = delete;

    void init();
    void addUIMeshBuffer();
    // The staged vertices (indices) into the current pair; nothing when none were staged.
    void uploadVB();
    void uploadIB();
    void next();
    void reset();

    UIMeshBuffer *getUIMeshBuffer() const;
    const std::vector<UIMeshBuffer *> &uiMeshBuffers() const { return _uiMeshBuffers; }
    IOTypedArray *vertexArray(size_t index) const { return index < _vbArr.size() ? _vbArr[index] : nullptr; }
    IOTypedArray *indexArray(size_t index) const { return index < _ibArr.size() ? _ibArr[index] : nullptr; }

    uint16_t getBufferPos() const { return _bufferPos; }
    int getVertexFormat() const { return _vertexFormat; }
    IOBuffer &getVB() { return _vb; }
    IOBuffer &getIB() { return _ib; }

private:
    void clearArrays();
    void onVertexStagingFull();

    std::vector<IOTypedArray *> _ibArr;
    std::vector<IOTypedArray *> _vbArr;
    std::vector<UIMeshBuffer *> _uiMeshBuffers;
    uint16_t _bufferPos{0};
    IOBuffer _vb;
    IOBuffer _ib;
    int _vertexFormat;
};

} // namespace ox::middleware
