#pragma once

#include "gfx/base/GFXCommands.h"

// Every frame and transfer call of a device, declared once. The device interface, each device's
// declarations and the render-thread agent's queueing are expanded from these lists, so a call
// added here reaches each of them (or the build fails where a device still lacks it). The frame
// calls come before the device's getters and the transfer calls after them, the order of the
// interface.
//
// An entry: CALL(name, label, runs, agent, base, argument...), the arguments of the kinds
// GFXCommands.h lists. The label names the agent's message in diagnostics. Runs says how the agent
// carries it:
//   QUEUED   the caller goes on; the render thread runs it in order with everything else
//   WAITS    the caller waits until the render thread ran it (it reads what the call left)
//   STAGED   queued, its arguments packed into a staging block of the agent's own
// Agent is FORWARDS (the agent's member is expanded: the arguments sent as their kinds say, with
// the agent's before/after steps around) or OWN (the agent writes the member itself). Base is
// ABSTRACT (every device implements it) or DEFAULT (the interface has a body of its own, in
// GFXDevice.cpp, which a device may keep).

// clang-format off
#define OX_GFX_DEVICE_FRAME_CALLS(CALL)                                                                                \
    CALL(frameSync, FrameSync, QUEUED, FORWARDS, ABSTRACT)                                                             \
    CALL(acquire, DeviceAcquire, QUEUED, FORWARDS, ABSTRACT,                                                           \
         (OBJECTS, Swapchain *const *, swapchains, count), (VALUE, uint32_t, count))                                   \
    CALL(present, DevicePresent, QUEUED, OWN, ABSTRACT)                                                                \
    CALL(flushCommands, DeviceFlushCommands, QUEUED, OWN, DEFAULT,                                                     \
         (VALUE, CommandBuffer *const *, cmdBuffs), (VALUE, uint32_t, count))
#define OX_GFX_DEVICE_TRANSFER_CALLS(CALL)                                                                             \
    CALL(copyBuffersToTexture, DeviceCopyBuffersToTexture, STAGED, FORWARDS, ABSTRACT,                                 \
         (LAYERS, const uint8_t *const *, buffers), (OBJECT, Texture *, dst),                                          \
         (ARRAY, const BufferTextureCopy *, regions, count), (VALUE, uint32_t, count))                                 \
    CALL(copyTextureToBuffers, DeviceCopyTextureToBuffers, WAITS, FORWARDS, ABSTRACT,                                  \
         (OBJECT, Texture *, src), (VALUE, uint8_t *const *, buffers), (VALUE, const BufferTextureCopy *, regions),    \
         (VALUE, uint32_t, count))                                                                                     \
    CALL(getQueryPoolResults, DeviceGetQueryPoolResults, QUEUED, FORWARDS, ABSTRACT, (OWNED, QueryPool *, queryPool))  \
    CALL(enableAutoBarrier, enableAutoBarrier, QUEUED, FORWARDS, DEFAULT, (VALUE, bool, enable))
#define OX_GFX_DEVICE_CALLS(CALL) OX_GFX_DEVICE_FRAME_CALLS(CALL) OX_GFX_DEVICE_TRANSFER_CALLS(CALL)
// clang-format on

// The interface: one virtual operation per call, abstract or with the base's body.
#define OX_GFX_DEVICE_CALL(name, label, runs, agent, base, ...) OX_GFX_DEVICE_CALL_##base(name, __VA_ARGS__)
#define OX_GFX_DEVICE_CALL_ABSTRACT(name, ...) virtual void name(OX_GFX_PARAMS(__VA_ARGS__)) = 0;
#define OX_GFX_DEVICE_CALL_DEFAULT(name, ...) virtual void name(OX_GFX_PARAMS(__VA_ARGS__));
// A device's declarations of every call, or of those the interface leaves abstract.
#define OX_GFX_DEVICE_CALL_OVERRIDE(name, label, runs, agent, base, ...) void name(OX_GFX_PARAMS(__VA_ARGS__)) override;
#define OX_GFX_DEVICE_CALL_OVERRIDES OX_GFX_DEVICE_CALLS(OX_GFX_DEVICE_CALL_OVERRIDE)
#define OX_GFX_DEVICE_ABSTRACT_OVERRIDE(name, label, runs, agent, base, ...)                                            \
    OX_GFX_DEVICE_ABSTRACT_OVERRIDE_##base(name, __VA_ARGS__)
#define OX_GFX_DEVICE_ABSTRACT_OVERRIDE_ABSTRACT(name, ...) void name(OX_GFX_PARAMS(__VA_ARGS__)) override;
#define OX_GFX_DEVICE_ABSTRACT_OVERRIDE_DEFAULT(name, ...)
#define OX_GFX_DEVICE_ABSTRACT_OVERRIDES OX_GFX_DEVICE_CALLS(OX_GFX_DEVICE_ABSTRACT_OVERRIDE)

namespace ox::gfx::call {

// One tag type per device call, for code that treats the calls alike and a few of them apart.
#define OX_GFX_DEVICE_CALL_TAG(name, label, runs, agent, base, ...) struct name {};
OX_GFX_DEVICE_CALLS(OX_GFX_DEVICE_CALL_TAG)
#undef OX_GFX_DEVICE_CALL_TAG

} // namespace ox::gfx::call
