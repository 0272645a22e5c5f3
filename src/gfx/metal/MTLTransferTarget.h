#pragma once

namespace mtl {
class CommandBuffer;
}

namespace ox::gfx {

// The recording side that transfer commands encode into: a gfx command buffer, or the device's own
// upload stream while no command buffer records.
class OXMTLTransferTarget {
public:
    // The Metal command buffer being recorded, made on first use.
    virtual mtl::CommandBuffer *getMTLCommandBuffer() = 0;
    // Commits the Metal command buffer and forgets it: the next getMTLCommandBuffer starts a new one.
    virtual void commitMTLCommandBuffer() = 0;

protected:
    ~OXMTLTransferTarget() = default;
};

} // namespace ox::gfx
