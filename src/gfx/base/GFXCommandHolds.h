#pragma once

// What each command of the list holds: cmd::hold(used, cmd::<name>{}, arguments...) takes a use of
// every object its arguments name, as the argument kinds declare (GFXCommands.h).

#include <type_traits>

#include "gfx/base/GFXBuffer.h"
#include "gfx/base/GFXCommandBuffer.h"
#include "gfx/base/GFXCommands.h"
#include "gfx/base/GFXDescriptorSet.h"
#include "gfx/base/GFXFramebuffer.h"
#include "gfx/base/GFXInputAssembler.h"
#include "gfx/base/GFXPipelineState.h"
#include "gfx/base/GFXRenderPass.h"
#include "gfx/base/GFXTexture.h"
#include "gfx/base/GFXUsedObjects.h"

namespace ox::gfx::cmd {

#define OX_GFX_HOLD_PARAM(kind, type, name, ...) , [[maybe_unused]] const std::remove_reference_t<type> &name
#define OX_GFX_HOLD(kind, type, name, ...) OX_GFX_HOLD_##kind(name, __VA_ARGS__)
#define OX_GFX_HOLD_OBJECT(name, ...) used.use(name);
#define OX_GFX_HOLD_OBJECTS(name, count) used.useEach(name, count);
#define OX_GFX_HOLD_RECORD(name, ...) used.useNamedBy(name);
#define OX_GFX_HOLD_OWNED(name, ...)
#define OX_GFX_HOLD_ARRAY(name, ...)
#define OX_GFX_HOLD_CLEAR_COLORS(name, ...)
#define OX_GFX_HOLD_BYTES(name, ...)
#define OX_GFX_HOLD_LAYERS(name, ...)
#define OX_GFX_HOLD_VALUE(name, ...)
#define OX_GFX_HOLD_FUNCTION(name, label, queueing, ...)                                                               \
    inline void hold([[maybe_unused]] UsedObjects &used,                                                           \
                     name OX_GFX_EACH(OX_GFX_HOLD_PARAM, OX_GFX_NOTHING, __VA_ARGS__)) {                               \
        OX_GFX_EACH(OX_GFX_HOLD, OX_GFX_NOTHING, __VA_ARGS__)                                                          \
    }
OX_GFX_COMMANDS(OX_GFX_HOLD_FUNCTION)
#undef OX_GFX_HOLD_FUNCTION

} // namespace ox::gfx::cmd

// A backend whose commands hold what they name in its `_used` until its submission completed: each
// command is first asked of the backend's admits() with what its commandContext() gives, and once
// admitted takes its holds (unless the layer in front did both), whatever the backend then makes
// of it, and records through the backend's own encode(cmd::<name>, arguments...), which the
// backend declares with OX_GFX_ENCODERS.
#define OX_GFX_HOLDING_COMMAND(name, label, queueing, ...)                                                             \
    using CommandBuffer::name;                                                                                         \
    void name(OX_GFX_PARAMS(__VA_ARGS__)) override {                                                                   \
        if (!_heldInFront) {                                                                                           \
            if (!admits(commandContext(), cmd::name{} OX_GFX_THEN_ARGS(__VA_ARGS__))) return;                         \
            cmd::hold(_used, cmd::name{} OX_GFX_THEN_ARGS(__VA_ARGS__));                                               \
        }                                                                                                              \
        encode(cmd::name{} OX_GFX_THEN_FORWARDS(__VA_ARGS__));                                                         \
    }
#define OX_GFX_HOLDING_COMMANDS OX_GFX_COMMANDS(OX_GFX_HOLDING_COMMAND)
#define OX_GFX_ENCODER(name, label, queueing, ...) void encode(cmd::name OX_GFX_THEN_PARAMS(__VA_ARGS__));
#define OX_GFX_ENCODERS OX_GFX_COMMANDS(OX_GFX_ENCODER)
