#pragma once

// Vertex, index, uniform, storage and indirect buffers. A host-visible buffer holds three slices,
// one per frame in flight, so the CPU never writes memory that a frame on the GPU still reads.

#include "layers/metal/MetalRender.h"
#include "gfx/base/GFXBuffer.h"
#include "gfx/metal/MTLFrameClock.h"

#include <array>
#include <cstdint>
#include <vector>

namespace ox::gfx {

class OXMTLRenderCommandEncoder;
class OXMTLComputeCommandEncoder;

struct OXMTLGPUBuffer {
    uint32_t instanceSize{0}; // bytes of one slice
    mtl::Ref<mtl::Buffer> mtlBuffer;
    uint8_t lastUpdateCycle{0}; // the slice of the last CPU write
    // Frame number + 1 of the last write and of the last bind of each slice; 0 for never.
    uint64_t lastWriteFrame{0};
    std::array<uint64_t, FRAMES_IN_FLIGHT> sliceLastUse{};
};

// Which slice a write in frame `frame` may use: the buffer's slice of this frame when no frame
// still running reads it, else another slice that none reads; NO_SLICE when every candidate is
// read by a frame in flight (the caller waits for `waitFor` frames to complete and asks again).
// A second write in the same frame rewrites the current slice.
struct SliceChoice {
    static constexpr uint32_t NO_SLICE = 0xFFFFFFFFU;
    uint32_t slice{NO_SLICE};
    uint64_t waitFor{0};
};
SliceChoice chooseWriteSlice(const OXMTLGPUBuffer &buffer, uint64_t frame, uint64_t completedFrames);

class OXMTLBuffer final : public Buffer {
public:
    OXMTLBuffer();
    ~OXMTLBuffer() override;

    // The largest buffer of that memory usage whose Metal storage fits in maxLength bytes: a
    // host-visible one takes a slice per frame in flight, each rounded up to the alignment.
    static uint32_t largestSize(MemoryUsageBit memUsage, uint64_t maxLength, uint32_t alignment);

    void update(const void *data, uint32_t size) override;

    // Offset of the slice of the last write (plus the view's offset).
    uint32_t currentOffset() const;
    // The offset to bind now; remembers that the frame being recorded reads that slice.
    uint32_t bindOffset();
    // Binds the buffer at offset (plus its current slice) to the Metal index of each stage named.
    void encodeBuffer(OXMTLRenderCommandEncoder &encoder, uint32_t offset, uint32_t index, ShaderStageFlagBit stages);
    void encodeBuffer(OXMTLComputeCommandEncoder &encoder, uint32_t offset, uint32_t index, ShaderStageFlagBit stages);
    mtl::Buffer *mtlBuffer() const { return _gpuBuffer ? _gpuBuffer->mtlBuffer.get() : nullptr; }
    mtl::IndexType indexType() const { return _indexType; }
    mtl::ResourceOptions mtlResourceOptions() const { return _mtlResourceOptions; }
    bool isDrawIndirectByIndex() const { return _isDrawIndirectByIndex; }
    const OXMTLGPUBuffer *gpuBuffer() const { return _gpuBuffer; }

    struct IndexedIndirectArguments {
        uint32_t indexCount, instanceCount, indexStart;
        int32_t baseVertex;
        uint32_t baseInstance;
    };
    struct PrimitiveIndirectArguments {
        uint32_t vertexCount, instanceCount, vertexStart, baseInstance;
    };

protected:
    void doInit(const BufferInfo &info) override;
    void doInit(const BufferViewInfo &info) override;
    void doResize(uint32_t size, uint32_t count) override;
    void doDestroy() override;
    uint32_t getMaxSize() const override;
    void releaseStorage(); // frees the record and storage of a non-view buffer, uncounting its size

private:
    bool createMTLBuffer(uint32_t size, MemoryUsageBit memUsage);
    bool hasMetalStorage() const;
    void resizeIndirectArguments(uint32_t count);
    // Bytes of the indirect records in Metal's layout; empty when data holds no whole record.
    std::pair<const void *, uint32_t> convertIndirect(const void *data, uint32_t size);

    mtl::IndexType _indexType{mtl::IndexType::UInt16};
    mtl::ResourceOptions _mtlResourceOptions{mtl::ResourceStorageModePrivate};
    bool _isIndirectDrawSupported{false};
    bool _isDrawIndirectByIndex{false};
    std::vector<IndexedIndirectArguments> _indexedIndirectArguments;
    std::vector<PrimitiveIndirectArguments> _primitiveIndirectArguments;
    OXMTLGPUBuffer *_gpuBuffer{nullptr}; // owned unless this is a view
    uint32_t _countedSize{0};            // what the device's memory status counts for this buffer
};

} // namespace ox::gfx
