#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "2d/SharedBytes.h"
#include "base/Ptr.h"
#include "base/RefCounted.h"
#include "gfx/base/GFXInfos.h"

namespace ox {

namespace gfx {
class Buffer;
class Device;
class InputAssembler;
} // namespace gfx

// One shared vertex and index store of 2D drawing: script (or the middleware) writes vertices and
// indices into the arrays, the batcher draws ranges of them, and once a frame what was written
// goes to one vertex and one index buffer behind a single input assembler. Its fill counters sit
// in a 16-byte block (byte offset, vertex offset, index offset, dirty) shared with script.
class UIMeshBuffer final : public RefCounted {
public:
    static constexpr uint32_t META_BYTES = 16;

    UIMeshBuffer() = default;
    ~UIMeshBuffer() override { destroy(); }

    void initialize(std::vector<gfx::Attribute> &&attrs, bool needCreateLayout = false);
    // The block script shares; refused (false) when shorter than 16 bytes.
    bool syncSharedBufferToNative(SharedBytes block);

    const SharedBytes &getVData() const { return _vData; }
    void setVData(SharedBytes data) { _vData = std::move(data); }
    const SharedBytes &getIData() const { return _iData; }
    SharedBytes &iData() { return _iData; }
    void setIData(SharedBytes data) { _iData = std::move(data); }

    // The counters read 0 and writes are dropped while there is no block.
    uint32_t getByteOffset() const { return meta(0); }
    void setByteOffset(uint32_t v) { setMeta(0, v); }
    uint32_t getVertexOffset() const { return meta(1); }
    uint32_t getIndexOffset() const { return meta(2); }
    void setIndexOffset(uint32_t v) { setMeta(2, v); }
    bool getDirty() const { return meta(3) != 0; }
    void setDirty(bool dirty) { setMeta(3, dirty ? 1 : 0); }

    uint32_t getVertexFormatBytes() const { return _vertexFormatBytes; }
    // Vertices the vertex array holds whole: the bound every index drawn from it must stay under.
    uint32_t vertexCapacity() const { return _vertexFormatBytes ? _vData.byteLength / _vertexFormatBytes : 0; }
    uint32_t indexCapacity() const { return _iData.count<uint16_t>(); }
    const std::vector<gfx::Attribute> &getAttributes() const { return _attributes; }

    gfx::InputAssembler *requireFreeIA(gfx::Device *device) { return createNewIA(device); }
    gfx::InputAssembler *createNewIA(gfx::Device *device);
    gfx::InputAssembler *getIA() const { return _ia; }
    void resetIA() {}
    // Sends what was written: byte offset bytes of vertices and index offset × 2 bytes of
    // indices, each only as far as the arrays reach.
    void uploadBuffers();
    void reset() { setIndexOffset(0); }
    void destroy();

private:
    uint32_t meta(uint32_t field) const { return _meta.count<uint32_t>() > field ? _meta.get<uint32_t>(field) : 0; }
    void setMeta(uint32_t field, uint32_t v) {
        if (_meta.count<uint32_t>() > field) _meta.set<uint32_t>(field, v);
    }

    SharedBytes _vData;
    SharedBytes _iData;
    SharedBytes _meta;
    uint32_t _vertexFormatBytes{0};
    std::vector<gfx::Attribute> _attributes;
    IntrusivePtr<gfx::InputAssembler> _ia;
    IntrusivePtr<gfx::Buffer> _vb;
    IntrusivePtr<gfx::Buffer> _ib;
};

} // namespace ox
