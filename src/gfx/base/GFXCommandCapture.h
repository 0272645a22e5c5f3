#pragma once

// A command buffer in front of another: every command goes on to the target and, while keeping,
// into a command stream too (GFXCommandStream.h). It records for no queue of its own; initialize
// and destroy do nothing.

#include "gfx/base/GFXCommandBuffer.h"
#include "gfx/base/GFXCommandStream.h"

namespace ox::gfx {

class CommandCapture final : public CommandBuffer {
public:
    // The buffer the commands go to, and the stream that keeps them (null: none is kept).
    void setTarget(CommandBuffer *target) { _target = target; }
    void keepInto(CommandStream *stream) { _stream = stream; }
    CommandBuffer *target() const { return _target; }

    OX_GFX_COMMAND_OVERRIDES

protected:
    void doInit(const CommandBufferInfo & /*info*/) override {}
    void doDestroy() override {}

private:
    CommandBuffer *_target{nullptr};
    CommandStream *_stream{nullptr};
};

} // namespace ox::gfx
