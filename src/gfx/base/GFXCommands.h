#pragma once

// Every command a command buffer records, declared once. The command-buffer interface, the
// render-thread agent's queueing and replay, the no-op and recording backends, what each
// command holds and what a backend may refuse of it are all expanded from this list, so a command
// added here reaches each of them (or the build fails where a backend still lacks it).
//
// An entry: CMD(name, label, queueing, argument...). The label names the agent's message in
// diagnostics. Queueing is QUEUED (the agent copies the arguments into its queue as their kinds
// say) or STAGED (the agent packs them into a staging block of its own). Each argument is
// (kind, type, name[, what the kind needs]), of one of these kinds:
//   OBJECT                a gfx object, held until the submission that runs the command completed
//   OBJECTS, count        an array of `count` such objects, each held, the array copied
//   OWNED                 a gfx object its creator keeps beyond every submission naming it (query
//                         pools belong to the device, which outlives its submissions); not held
//   RECORD                a value record naming gfx objects (a dispatch's indirect buffer), held
//   ARRAY, count          an array of `count` plain values, copied into the queue
//   CLEAR_COLORS, pass    one clear colour per colour attachment of `pass`, copied; none clears to 0
//   BYTES, buffer, size   `size` bytes for `buffer`, copied where the buffer takes them
//   LAYERS                the texel blocks of a texture upload, staged with its regions
//   VALUE                 a plain value, copied (moved when passed as an rvalue)

#include <type_traits>

// clang-format off
#define OX_GFX_COMMANDS(CMD)                                                                                           \
    CMD(begin, CommandBufferBegin, QUEUED,                                                                             \
        (OBJECT, RenderPass *, renderPass), (VALUE, uint32_t, subpass), (OBJECT, Framebuffer *, frameBuffer))          \
    CMD(end, CommandBufferEnd, QUEUED)                                                                                 \
    CMD(beginRenderPass, CommandBufferBeginRenderPass, QUEUED,                                                         \
        (OBJECT, RenderPass *, renderPass), (OBJECT, Framebuffer *, fbo), (VALUE, const Rect &, renderArea),           \
        (CLEAR_COLORS, const Color *, colors, renderPass), (VALUE, float, depth), (VALUE, uint32_t, stencil),          \
        (OBJECTS, CommandBuffer *const *, secondaryCBs, secondaryCBCount), (VALUE, uint32_t, secondaryCBCount))        \
    CMD(endRenderPass, CommandBufferEndRenderPass, QUEUED)                                                             \
    CMD(insertMarker, CommandBufferInsertMarker, QUEUED, (VALUE, const MarkerInfo &, marker))                          \
    CMD(beginMarker, CommandBufferBeginMarker, QUEUED, (VALUE, const MarkerInfo &, marker))                            \
    CMD(endMarker, CommandBufferEndMarker, QUEUED)                                                                     \
    CMD(bindPipelineState, CommandBufferBindPipelineState, QUEUED, (OBJECT, PipelineState *, pso))                     \
    CMD(bindDescriptorSet, CommandBufferBindDescriptorSet, QUEUED,                                                     \
        (VALUE, uint32_t, set), (OBJECT, DescriptorSet *, descriptorSet), (VALUE, uint32_t, dynamicOffsetCount),       \
        (ARRAY, const uint32_t *, dynamicOffsets, dynamicOffsetCount))                                                 \
    CMD(bindInputAssembler, CommandBufferBindInputAssembler, QUEUED, (OBJECT, InputAssembler *, ia))                   \
    CMD(setViewport, CommandBufferSetViewport, QUEUED, (VALUE, const Viewport &, vp))                                  \
    CMD(setScissor, CommandBufferSetScissor, QUEUED, (VALUE, const Rect &, rect))                                      \
    CMD(setLineWidth, CommandBufferSetLineWidth, QUEUED, (VALUE, float, width))                                        \
    CMD(setDepthBias, CommandBufferSetDepthBias, QUEUED,                                                               \
        (VALUE, float, constant), (VALUE, float, clamp), (VALUE, float, slope))                                        \
    CMD(setBlendConstants, CommandBufferSetBlendConstants, QUEUED, (VALUE, const Color &, constants))                  \
    CMD(setDepthBound, CommandBufferSetDepthBound, QUEUED, (VALUE, float, minBounds), (VALUE, float, maxBounds))       \
    CMD(setStencilWriteMask, CommandBufferSetStencilWriteMask, QUEUED,                                                 \
        (VALUE, StencilFace, face), (VALUE, uint32_t, mask))                                                           \
    CMD(setStencilCompareMask, CommandBufferSetStencilCompareMask, QUEUED,                                             \
        (VALUE, StencilFace, face), (VALUE, uint32_t, ref), (VALUE, uint32_t, mask))                                   \
    CMD(nextSubpass, CommandBufferNextSubpass, QUEUED)                                                                 \
    CMD(draw, CommandBufferDraw, QUEUED, (VALUE, const DrawInfo &, info))                                              \
    CMD(updateBuffer, CommandBufferUpdateBuffer, QUEUED,                                                               \
        (OBJECT, Buffer *, buff), (BYTES, const void *, data, buff, size), (VALUE, uint32_t, size))                    \
    CMD(copyBuffersToTexture, DeviceCopyBuffersToTexture, STAGED,                                                      \
        (LAYERS, const uint8_t *const *, buffers), (OBJECT, Texture *, texture),                                       \
        (ARRAY, const BufferTextureCopy *, regions, count), (VALUE, uint32_t, count))                                  \
    CMD(blitTexture, CommandBufferBlitTexture, QUEUED,                                                                 \
        (OBJECT, Texture *, srcTexture), (OBJECT, Texture *, dstTexture),                                              \
        (ARRAY, const TextureBlit *, regions, count), (VALUE, uint32_t, count), (VALUE, Filter, filter))               \
    CMD(copyTexture, CommandBufferCopyTexture, QUEUED,                                                                 \
        (OBJECT, Texture *, srcTexture), (OBJECT, Texture *, dstTexture),                                              \
        (ARRAY, const TextureCopy *, regions, count), (VALUE, uint32_t, count))                                        \
    CMD(resolveTexture, CommandBufferResolveTexture, QUEUED,                                                           \
        (OBJECT, Texture *, srcTexture), (OBJECT, Texture *, dstTexture),                                              \
        (ARRAY, const TextureCopy *, regions, count), (VALUE, uint32_t, count))                                        \
    CMD(execute, CommandBufferExecute, QUEUED,                                                                         \
        (OBJECTS, CommandBuffer *const *, cmdBuffs, count), (VALUE, uint32_t, count))                                  \
    CMD(dispatch, CommandBufferDispatch, QUEUED, (RECORD, const DispatchInfo &, info))                                 \
    CMD(beginQuery, CommandBufferBeginQuery, QUEUED, (OWNED, QueryPool *, queryPool), (VALUE, uint32_t, id))           \
    CMD(endQuery, CommandBufferEndQuery, QUEUED, (OWNED, QueryPool *, queryPool), (VALUE, uint32_t, id))               \
    CMD(resetQueryPool, CommandBufferResetQueryPool, QUEUED, (OWNED, QueryPool *, queryPool))                          \
    CMD(completeQueryPool, CommandBufferCompleteQueryPool, QUEUED, (OWNED, QueryPool *, queryPool))                    \
    CMD(customCommand, CommandBufferCustomCommand, QUEUED, (VALUE, CustomCommand &&, cmd))                             \
    CMD(pipelineBarrier, CommandBufferPipelineBarrier, QUEUED,                                                         \
        (VALUE, const GeneralBarrier *, barrier),                                                                      \
        (ARRAY, const BufferBarrier *const *, bufferBarriers, bufferBarrierCount),                                     \
        (OBJECTS, const Buffer *const *, buffers, bufferBarrierCount), (VALUE, uint32_t, bufferBarrierCount),          \
        (ARRAY, const TextureBarrier *const *, textureBarriers, textureBarrierCount),                                  \
        (OBJECTS, const Texture *const *, textures, textureBarrierCount), (VALUE, uint32_t, textureBarrierCount))
// clang-format on

// ---- expanding an entry's arguments -------------------------------------------------------------
// OX_GFX_EACH(F, SEP, argument...) applies F to each (kind, type, name, ...) argument, with SEP()
// between two of them; an entry has at most eight.

#define OX_GFX_CAT(a, b) OX_GFX_CAT_(a, b)
#define OX_GFX_CAT_(a, b) a##b
#define OX_GFX_COUNT(...) OX_GFX_COUNT_(__VA_ARGS__, 8, 7, 6, 5, 4, 3, 2, 1, 0)
#define OX_GFX_COUNT_(a1, a2, a3, a4, a5, a6, a7, a8, n, ...) n
#define OX_GFX_EACH(F, SEP, ...) __VA_OPT__(OX_GFX_CAT(OX_GFX_EACH_, OX_GFX_COUNT(__VA_ARGS__))(F, SEP, __VA_ARGS__))
#define OX_GFX_EACH_1(F, SEP, a) F a
#define OX_GFX_EACH_2(F, SEP, a, ...) F a SEP() OX_GFX_EACH_1(F, SEP, __VA_ARGS__)
#define OX_GFX_EACH_3(F, SEP, a, ...) F a SEP() OX_GFX_EACH_2(F, SEP, __VA_ARGS__)
#define OX_GFX_EACH_4(F, SEP, a, ...) F a SEP() OX_GFX_EACH_3(F, SEP, __VA_ARGS__)
#define OX_GFX_EACH_5(F, SEP, a, ...) F a SEP() OX_GFX_EACH_4(F, SEP, __VA_ARGS__)
#define OX_GFX_EACH_6(F, SEP, a, ...) F a SEP() OX_GFX_EACH_5(F, SEP, __VA_ARGS__)
#define OX_GFX_EACH_7(F, SEP, a, ...) F a SEP() OX_GFX_EACH_6(F, SEP, __VA_ARGS__)
#define OX_GFX_EACH_8(F, SEP, a, ...) F a SEP() OX_GFX_EACH_7(F, SEP, __VA_ARGS__)
#define OX_GFX_COMMA() ,
#define OX_GFX_NOTHING()

// A command's parameter list, and its types alone.
#define OX_GFX_PARAM(kind, type, name, ...) type name
#define OX_GFX_TYPE(kind, type, ...) type
#define OX_GFX_PARAMS(...) OX_GFX_EACH(OX_GFX_PARAM, OX_GFX_COMMA, __VA_ARGS__)
#define OX_GFX_TYPES(...) OX_GFX_EACH(OX_GFX_TYPE, OX_GFX_COMMA, __VA_ARGS__)
// The same behind a leading comma each, for lists that begin with a command's tag: its
// parameters, its arguments by name, and its arguments handed on as they came (an rvalue
// reference stays one).
#define OX_GFX_THEN_PARAM(kind, type, name, ...) , type name
#define OX_GFX_THEN_ARG(kind, type, name, ...) , name
#define OX_GFX_THEN_FORWARD(kind, type, name, ...) , static_cast<type>(name)
#define OX_GFX_THEN_PARAMS(...) OX_GFX_EACH(OX_GFX_THEN_PARAM, OX_GFX_NOTHING, __VA_ARGS__)
#define OX_GFX_THEN_ARGS(...) OX_GFX_EACH(OX_GFX_THEN_ARG, OX_GFX_NOTHING, __VA_ARGS__)
#define OX_GFX_THEN_FORWARDS(...) OX_GFX_EACH(OX_GFX_THEN_FORWARD, OX_GFX_NOTHING, __VA_ARGS__)

// ---- expansions every backend shares ------------------------------------------------------------

// The interface: one pure virtual operation per command.
#define OX_GFX_PURE_COMMAND(name, label, queueing, ...) virtual void name(OX_GFX_PARAMS(__VA_ARGS__)) = 0;
// A command's arguments as a check reads them (cmd::Checked), behind a leading comma each.
#define OX_GFX_THEN_CHECKED(kind, type, ...) , ::ox::gfx::cmd::Checked<type>
#define OX_GFX_THEN_CHECKEDS(...) OX_GFX_EACH(OX_GFX_THEN_CHECKED, OX_GFX_NOTHING, __VA_ARGS__)
// A backend's declarations of every command (its short forms stay visible beside them).
#define OX_GFX_COMMAND_OVERRIDE(name, label, queueing, ...)                                                            \
    using CommandBuffer::name;                                                                                         \
    void name(OX_GFX_PARAMS(__VA_ARGS__)) override;
#define OX_GFX_COMMAND_OVERRIDES OX_GFX_COMMANDS(OX_GFX_COMMAND_OVERRIDE)

namespace ox::gfx::cmd {

// An argument as a check reads it: as the command takes it, but one the command takes over (an
// rvalue reference) by const reference, so that the command still hands it on afterwards.
template <typename T>
using Checked = std::conditional_t<std::is_rvalue_reference_v<T>, const std::remove_reference_t<T> &, T>;

// One tag type per command, for code that treats commands alike and a few of them apart.
#define OX_GFX_COMMAND_TAG(name, label, queueing, ...) struct name {};
OX_GFX_COMMANDS(OX_GFX_COMMAND_TAG)
#undef OX_GFX_COMMAND_TAG

} // namespace ox::gfx::cmd
