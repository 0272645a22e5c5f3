#pragma once

#include <memory>

#include "gfx/agent/ResourceAgent.h"
#include "gfx/agent/internal/Labels.h"
#include "gfx/base/GFXBuffer.h"

namespace ox::gfx {

// Host-visible buffers keep a double-buffered staging copy: the main thread writes the half of
// the current frame while the render thread still uploads from the other one.
class BufferAgent final : public ResourceAgent<Buffer, labels::BufferDestruct> {
public:
    // Payloads up to this size ride in queue memory; larger ones take a heap block.
    static constexpr uint32_t QUEUE_PAYLOAD_LIMIT = 32768;

    explicit BufferAgent(Buffer *actor);
    ~BufferAgent() override;

    void update(const void *data, uint32_t size) override;
    uint8_t *getStagingAddress() const override;
    void flush(const uint8_t *data) override;

    // Where a payload of size bytes for this buffer goes: the current staging half, a block of the
    // queue, or a heap block (needsFree set; callers pass it in as false). Null when the payload
    // is larger than the buffer or the heap block cannot be had.
    static void getActorBuffer(const BufferAgent *buffer, MessageQueue *queue, uint32_t size, uint8_t **out,
                               bool *needsFree);

protected:
    void doInit(const BufferInfo &info) override;
    void doInit(const BufferViewInfo &info) override;
    void doResize(uint32_t size, uint32_t count) override;
    void doDestroy() override;
    uint32_t getMaxSize() const override;

private:
    using ResourceAgent::before;
    // The staging copy follows the buffer's size.
    bool before(labels::BufferInit, const BufferInfo &info);
    bool before(labels::BufferResize, uint32_t size, uint32_t count);

    std::unique_ptr<uint8_t[]> _stagingBuffer;
};

} // namespace ox::gfx
