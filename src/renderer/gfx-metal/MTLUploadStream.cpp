#include "renderer/gfx-metal/MTLUploadStream.h"

#include "base/Log.h"

namespace ox::gfx {

void OXMTLUploadStream::setQueue(mtl::CommandQueue *queue) {
    _commandBuffer = nullptr;
    _queue = queue;
}

mtl::CommandBuffer *OXMTLUploadStream::getMTLCommandBuffer() {
    if (!_commandBuffer && _queue) {
        _commandBuffer = _queue->commandBuffer();
        if (!_commandBuffer) OX_LOGE("OXMTLUploadStream: the queue gave no command buffer.");
    }
    return _commandBuffer.get();
}

void OXMTLUploadStream::commitMTLCommandBuffer() {
    mtl::Ref<mtl::CommandBuffer> commandBuffer = std::move(_commandBuffer);
    if (commandBuffer) commandBuffer->commit();
}

} // namespace ox::gfx
