#pragma once

#include "gfx/base/GFXCommands.h"

// Every frame call of a device, declared once. The device interface, each device's declarations
// and the render-thread agent's queueing are expanded from this list, so a call added here reaches
// each of them (or the build fails where a device still lacks it).
//
// An entry: CALL(name, label, runs, agent, argument...), the arguments of the kinds GFXCommands.h
// lists. The label names the agent's message in diagnostics. Runs says how the agent carries it:
//   QUEUED   the caller goes on; the render thread runs it in order with everything else
//   WAITS    the caller waits until the render thread ran it (it reads what the call left)
//   STAGED   queued, its arguments packed into a staging block of the agent's own
// Agent is FORWARDS (the agent's member is expanded: the arguments sent as their kinds say, with
// the agent's before/after steps around) or OWN (the agent writes the member itself).

// clang-format off
#define OX_GFX_DEVICE_CALLS(CALL)                                                                                      \
    CALL(frameSync, FrameSync, QUEUED, FORWARDS)                                                                       \
    CALL(acquire, DeviceAcquire, QUEUED, FORWARDS,                                                                     \
         (OBJECTS, Swapchain *const *, swapchains, count), (VALUE, uint32_t, count))                                   \
    CALL(present, DevicePresent, QUEUED, OWN)                                                                          \
    CALL(flushCommands, DeviceFlushCommands, QUEUED, OWN,                                                              \
         (VALUE, CommandBuffer *const *, cmdBuffs), (VALUE, uint32_t, count))                                          \
    CALL(copyBuffersToTexture, DeviceCopyBuffersToTexture, STAGED, FORWARDS,                                           \
         (LAYERS, const uint8_t *const *, buffers), (OBJECT, Texture *, dst),                                          \
         (ARRAY, const BufferTextureCopy *, regions, count), (VALUE, uint32_t, count))                                 \
    CALL(copyTextureToBuffers, DeviceCopyTextureToBuffers, WAITS, FORWARDS,                                            \
         (OBJECT, Texture *, src), (VALUE, uint8_t *const *, buffers), (VALUE, const BufferTextureCopy *, regions),    \
         (VALUE, uint32_t, count))                                                                                     \
    CALL(getQueryPoolResults, DeviceGetQueryPoolResults, QUEUED, FORWARDS, (OWNED, QueryPool *, queryPool))            \
    CALL(enableAutoBarrier, enableAutoBarrier, QUEUED, FORWARDS, (VALUE, bool, enable))
// clang-format on

// The interface: one pure virtual operation per call.
#define OX_GFX_PURE_DEVICE_CALL(name, label, runs, agent, ...) virtual void name(OX_GFX_PARAMS(__VA_ARGS__)) = 0;
// A device's declarations of every call.
#define OX_GFX_DEVICE_CALL_OVERRIDE(name, label, runs, agent, ...) void name(OX_GFX_PARAMS(__VA_ARGS__)) override;
#define OX_GFX_DEVICE_CALL_OVERRIDES OX_GFX_DEVICE_CALLS(OX_GFX_DEVICE_CALL_OVERRIDE)

namespace ox::gfx::call {

// One tag type per device call, for code that treats the calls alike and a few of them apart.
#define OX_GFX_DEVICE_CALL_TAG(name, label, runs, agent, ...) struct name {};
OX_GFX_DEVICE_CALLS(OX_GFX_DEVICE_CALL_TAG)
#undef OX_GFX_DEVICE_CALL_TAG

} // namespace ox::gfx::call
