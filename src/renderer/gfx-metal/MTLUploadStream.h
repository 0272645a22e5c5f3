#pragma once

// The device's own recording stream for uploads and read-backs made outside command recording:
// Metal command buffers on the device's queue, committed at present and by read-backs.

#include "layers/metal/Metal.h"
#include "renderer/gfx-metal/MTLTransferTarget.h"

namespace ox::gfx {

class OXMTLUploadStream final : public OXMTLTransferTarget {
public:
    OXMTLUploadStream() = default;
    OXMTLUploadStream(const OXMTLUploadStream &) = delete;
    OXMTLUploadStream &operator=(const OXMTLUploadStream &) = delete;
    ~OXMTLUploadStream() = default;

    // Command buffers come from this queue; null stops the stream (what it held is dropped).
    void setQueue(mtl::CommandQueue *queue);

    // Null when there is no queue or the queue gives no command buffer.
    mtl::CommandBuffer *getMTLCommandBuffer() override;
    // Commits what was recorded, if anything.
    void commitMTLCommandBuffer() override;

private:
    mtl::Ref<mtl::CommandQueue> _queue;
    mtl::Ref<mtl::CommandBuffer> _commandBuffer;
};

} // namespace ox::gfx
