#pragma once

// The gfx command buffer over one Metal command buffer per submission: render passes, compute
// work and state go straight into Metal encoders; descriptor sets are applied at draw time.

#include "layers/metal/DispatchSemaphore.h"
#include "gfx/base/GFXCommandBuffer.h"
#include "gfx/base/GFXCommandHolds.h"
#include "gfx/base/GFXUsedObjects.h"
#include "gfx/metal/MTLCommandEncoder.h"
#include "gfx/metal/MTLFrameClock.h"
#include "gfx/metal/MTLTransferTarget.h"

#include <array>
#include <bitset>
#include <cstdint>
#include <memory>
#include <vector>

namespace ox::gfx {

class OXMTLDevice;
class OXMTLRenderPass;
class OXMTLFramebuffer;
class OXMTLInputAssembler;
class OXMTLPipelineState;
class OXMTLDescriptorSet;

struct OXMTLCommandBufferState {
    OXMTLRenderPass *renderPass{nullptr};
    OXMTLFramebuffer *framebuffer{nullptr};
    OXMTLInputAssembler *inputAssembler{nullptr};
    OXMTLPipelineState *pipelineState{nullptr};
    mtl::Ref<mtl::CommandBuffer> mtlCommandBuffer;
    bool isSecondary{false};
};

class OXMTLCommandBuffer final : public CommandBuffer, public OXMTLTransferTarget {
public:
    OXMTLCommandBuffer();
    ~OXMTLCommandBuffer() override;

    // Each command holds what it names until the submission that runs it has completed (unless
    // the device agent in front holds it: its record's signal ends then), then is encoded by the
    // encode() of its name.
    OX_GFX_HOLDING_COMMANDS

    // What is refused of the commands (MTLCommandChecks.cpp); the rest of the checks a command
    // meets are made as it is encoded, on what only this backend knows then.
    using CommandBuffer::admits;
    bool admits(const CommandContext &bound, cmd::beginRenderPass, RenderPass *renderPass, Framebuffer *fbo,
                const Rect &renderArea, const Color *colors, float depth, uint32_t stencil,
                CommandBuffer *const *secondaryCBs, uint32_t secondaryCBCount) const override;
    bool admits(const CommandContext &bound, cmd::bindDescriptorSet, uint32_t set, DescriptorSet *descriptorSet,
                uint32_t dynamicOffsetCount, const uint32_t *dynamicOffsets) const override;
    bool admits(const CommandContext &bound, cmd::draw, const DrawInfo &info) const override;
    bool admits(const CommandContext &bound, cmd::setLineWidth, float width) const override;
    bool admits(const CommandContext &bound, cmd::setDepthBound, float minBounds, float maxBounds) const override;
    bool admits(const CommandContext &bound, cmd::setStencilWriteMask, StencilFace face, uint32_t mask) const override;
    bool admits(const CommandContext &bound, cmd::setStencilCompareMask, StencilFace face, uint32_t ref,
                uint32_t mask) const override;

    // Not a command: the device's read-backs encode it on its own command buffer.
    void copyTextureToBuffers(Texture *src, uint8_t *const *buffers, const BufferTextureCopy *regions, uint32_t count);

    mtl::CommandBuffer *getMTLCommandBuffer() override;
    void commitMTLCommandBuffer() override;
    // Commits the frame's Metal command buffer; its completion gives this command buffer's
    // frame-fence slot back.
    void commit();
    // Forgets the frame's state and takes a frame-fence slot: at most three submissions of this
    // command buffer are unfinished on the GPU.
    void afterCommit();
    // Waits until fewer than three submissions are unfinished, consuming nothing.
    void waitFence();
    // Between begin and end.
    bool isRecording() const { return _commandBufferBegan; }
    bool isRenderingEntireDrawable(const Rect &area, const OXMTLFramebuffer *framebuffer) const;
    // Whether the framebuffer draws into a swapchain that holds no drawable this frame.
    static bool namesAbsentDrawable(const OXMTLFramebuffer &framebuffer);

    OXMTLRenderCommandEncoder &renderEncoder() { return _renderEncoder; }

protected:
    void doInit(const CommandBufferInfo &info) override;
    void doDestroy() override;

private:
    OX_GFX_ENCODERS
    // What the commands' checks read of the recording when it is given them straight.
    CommandContext commandContext() const;

    void updateDepthStencilState(uint32_t subpassIndex, mtl::RenderPassDescriptor &descriptor);
    // Attaches only the subpass's colours, loading those an earlier subpass wrote.
    void attachSubpassColors(uint32_t subpassIndex, mtl::RenderPassDescriptor &descriptor);
    void beginSubpassEncoder(uint32_t subpassIndex);
    // The steps of beginRenderPass: the colour attachments' actions (the mask of those whose area
    // alone is cleared), the descriptor's first subpass, the encoders, the viewport.
    uint32_t setUpColorAttachments(const Color *colors, bool entire);
    void setUpFirstSubpass(mtl::RenderPassDescriptor &descriptor, float depth, uint32_t stencil);
    void openPassEncoders(mtl::CommandBuffer *commandBuffer, const mtl::RenderPassDescriptor &descriptor,
                          CommandBuffer *const *secondaryCBs, uint32_t secondaryCBCount);
    void setAreaViewport(const Rect &area);
    void bindDescriptorSets();
    void encodeVertexStreams();
    void endComputeEncoder();
    Rect clampToTarget(const Rect &rect) const;
    // Commits the Metal command buffer being recorded; what its commands used is held until the
    // GPU has run it.
    void commitRecorded();
    // Forgets the pass, framebuffer, input assembler and pipeline of the frame just committed.
    void forgetFrameState();

    OXMTLDevice *_device{nullptr};
    // The sets themselves, not their records: a set initialised again while bound has a new record.
    // Sized once, when made: admits() reads the size on the thread of the layer in front.
    std::vector<OXMTLDescriptorSet *> _gpuDescriptorSets;
    std::vector<std::vector<uint32_t>> _dynamicOffsets;
    uint32_t _firstDirtyDescriptorSet{0xFFFFFFFFU};
    // The bound descriptor sets name a buffer or texture without storage.
    bool _boundWithoutStorage{false};
    bool _indirectDrawSupported{false};
    bool _commandBufferBegan{false};
    // A recording ended that its Metal command buffer has not been committed with.
    bool _recordingEnded{false};
    bool _queryCounting{false}; // beginQuery set a render encoder counting into the next slot
    OXMTLRenderCommandEncoder _renderEncoder;
    OXMTLComputeCommandEncoder _computeEncoder;
    mtl::Ref<mtl::ParallelRenderCommandEncoder> _parallelEncoder;
    mtl::PrimitiveType _primitiveType{mtl::PrimitiveType::Triangle};
    // Vertices times instances drawn since the recording began, against what one recording may
    // draw (MAX_RECORDING_INVOCATIONS): counts script sets on an input assembler reach the GPU.
    uint64_t _drawnInvocations{0};
    bool _drawBudgetLogged{false};
    std::unique_ptr<OXMTLCommandBufferState> _state;
    // Everything the commands recorded since the last commit name (the state's plain pointers
    // among them), or the signals of the agent's records that hold it, released once the GPU has
    // run them.
    UsedObjects _used;
    std::bitset<16> _colorAppearedBefore;
    // Shared with completion handlers, which may run after this command buffer is gone.
    std::shared_ptr<mtl::DispatchSemaphore> _frameFence;
    // Each colour attachment's texture, clear colour and actions in the current pass.
    std::array<mtl::RenderPassColorAttachmentDescriptor, mtl::kMaxColorAttachments> _attachmentSetup;
    // Colour attachments written by the subpasses of the current pass so far.
    std::bitset<16> _writtenInPass;
    Rect _renderArea;
    int32_t _renderTargetWidth{0};
    int32_t _renderTargetHeight{0};
};

} // namespace ox::gfx
