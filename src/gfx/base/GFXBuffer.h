#pragma once

#include <cstdint>
#include <memory>

#include "base/RefCounted.h"
#include "gfx/base/GFXInfos.h"
#include "gfx/base/GFXObject.h"

namespace ox::gfx {

class Buffer : public GFXObject, public RefCounted {
public:
    Buffer();
    ~Buffer() override;

    static uint32_t computeHash(const BufferInfo &info) { return Hasher<BufferInfo>{}(info); }
    static uint8_t *getBufferStagingAddress(Buffer *buffer) { return buffer->getStagingAddress(); }
    static void flushBuffer(Buffer *buffer, const uint8_t *data) { buffer->flush(data); }

    void initialize(const BufferInfo &info);
    void initialize(const BufferViewInfo &info);
    void resize(uint32_t size);
    void destroy();

    // Copies into the staging memory; refused (false, with a log line) when the range does not fit
    // in the buffer, and a no-op (false) when there is no staging memory.
    bool write(const uint8_t *data, uint32_t offset, uint32_t size) const;
    // Hands the staged bytes to the backend.
    void update() { flush(getStagingAddress()); }

    virtual void update(const void *data, uint32_t size) = 0;

    BufferUsageBit getUsage() const { return _usage; }
    MemoryUsageBit getMemUsage() const { return _memUsage; }
    uint32_t getStride() const { return _stride; }
    uint32_t getCount() const { return _count; }
    uint32_t getSize() const { return _size; }
    uint32_t getOffset() const { return _offset; }
    BufferFlagBit getFlags() const { return _flags; }
    bool isBufferView() const { return _isBufferView; }

protected:
    virtual void doInit(const BufferInfo &info) = 0;
    virtual void doInit(const BufferViewInfo &info) = 0;
    virtual void doResize(uint32_t size, uint32_t count) = 0;
    virtual void doDestroy() = 0;

public:
    virtual void flush(const uint8_t *data) { update(data, _size); }
    virtual uint8_t *getStagingAddress() const { return _data.get(); }

protected:
    // The largest size the device holds in one buffer of this memory usage: initialize and resize
    // refuse larger ones, with a log line, before the backend sees them.
    virtual uint32_t getMaxSize() const { return UINT32_MAX; }
    bool fitsDevice(uint32_t size) const;
    // For backends: an update of more bytes than the buffer holds is refused with a log line.
    bool isUpdateSizeValid(uint32_t size) const;

    BufferUsageBit _usage{BufferUsageBit::NONE};
    MemoryUsageBit _memUsage{MemoryUsageBit::NONE};
    uint32_t _stride{0};
    uint32_t _count{0};
    uint32_t _size{0};
    uint32_t _offset{0};
    BufferFlagBit _flags{BufferFlagBit::NONE};
    bool _isBufferView{false};
    // Host copy of the contents, kept only for HOST_STAGING buffers whose backend has no staging memory.
    std::unique_ptr<uint8_t[]> _data;

private:
    HeldReferences _viewed; // a view's buffer, while the view names it
};

} // namespace ox::gfx
