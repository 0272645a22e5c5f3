#pragma once

// What the graphics binding module adds to the shared conversions: the device made for script,
// objects made by the device handed to script as their owners, and the device's own records
// handed out as copies.

#include "bindings/auto/jsb_auto_runtime.h"
#include "bindings/auto/jsb_record_fields.h"
#include "gfx/base/GFXBarrier.h"
#include "gfx/base/GFXBuffer.h"
#include "gfx/base/GFXCommandBuffer.h"
#include "gfx/base/GFXDescriptorSet.h"
#include "gfx/base/GFXDescriptorSetLayout.h"
#include "gfx/base/GFXDevice.h"
#include "gfx/base/GFXFramebuffer.h"
#include "gfx/base/GFXInputAssembler.h"
#include "gfx/base/GFXObject.h"
#include "gfx/base/GFXPipelineLayout.h"
#include "gfx/base/GFXPipelineState.h"
#include "gfx/base/GFXQueryPool.h"
#include "gfx/base/GFXQueue.h"
#include "gfx/base/GFXRenderPass.h"
#include "gfx/base/GFXSampler.h"
#include "gfx/base/GFXShader.h"
#include "gfx/base/GFXSwapchain.h"
#include "gfx/base/GFXTexture.h"
#include "gfx/device-manager/DeviceManager.h"

namespace ox::gfx {

// Records name gfx objects without holding them: whether one still exists, by its type, and
// whether it is still the one of an id (a newer object may sit at the address of an ended one).
#define OX_GFX_POINTEE(T, TYPE)                                                                  \
    inline bool pointeeAlive(const T *object) { return GFXObject::isLive(object, ObjectType::TYPE); } \
    inline bool pointeeAlive(const T *object, uint32_t id) {                                     \
        return GFXObject::isLive(object, ObjectType::TYPE, id);                                  \
    }                                                                                            \
    inline uint32_t pointeeId(const T *object) { return GFXObject::getObjectID(object); }            \
    inline uint64_t pointeeEndings(const T * /*object*/) { return GFXObject::endedCount(); }
OX_GFX_POINTEE(GFXObject, UNKNOWN)
OX_GFX_POINTEE(Buffer, BUFFER)
OX_GFX_POINTEE(Texture, TEXTURE)
OX_GFX_POINTEE(Sampler, SAMPLER)
OX_GFX_POINTEE(Shader, SHADER)
OX_GFX_POINTEE(InputAssembler, INPUT_ASSEMBLER)
OX_GFX_POINTEE(Swapchain, SWAPCHAIN)
OX_GFX_POINTEE(CommandBuffer, COMMAND_BUFFER)
OX_GFX_POINTEE(Queue, QUEUE)
OX_GFX_POINTEE(QueryPool, QUERY_POOL)
OX_GFX_POINTEE(RenderPass, RENDER_PASS)
OX_GFX_POINTEE(Framebuffer, FRAMEBUFFER)
OX_GFX_POINTEE(DescriptorSet, DESCRIPTOR_SET)
OX_GFX_POINTEE(DescriptorSetLayout, DESCRIPTOR_SET_LAYOUT)
OX_GFX_POINTEE(PipelineLayout, PIPELINE_LAYOUT)
OX_GFX_POINTEE(PipelineState, PIPELINE_STATE)
OX_GFX_POINTEE(GeneralBarrier, GENERAL_BARRIER)
OX_GFX_POINTEE(TextureBarrier, TEXTURE_BARRIER)
OX_GFX_POINTEE(BufferBarrier, BUFFER_BARRIER)
#undef OX_GFX_POINTEE

// Samplers and barriers of the device's caches live until the device lets go of its objects,
// which ends the views into them (their infos); those script made are kept by their script objects.
inline const void *unownedViewKey(const Sampler *object) { return object; }
inline const void *unownedViewKey(const GeneralBarrier *object) { return object; }
inline const void *unownedViewKey(const TextureBarrier *object) { return object; }
inline const void *unownedViewKey(const BufferBarrier *object) { return object; }

} // namespace ox::gfx

namespace ox::bindgen {
// A rectangle member (the scissor of the dynamic states) reads as a plain object of numbers.
template <>
inline constexpr bool READ_AS_PLAIN_COPY<gfx::Rect> = true;
} // namespace ox::bindgen

namespace ox::gfx::bind {

// The process-wide device: the existing one (the engine's, when it runs), else the one the
// device manager starts with `info` (Metal, else no-op), which the process keeps (one
// reference) so collecting its script object never ends it. Null when no device can be made.
Device *deviceFor(const DeviceInfo &info);

// A counted object the device has just made: its script object holds the only reference, so
// the object lives exactly as long as script reaches it, and script may destroy it. A null object
// gives null.
template <typename T>
bool retMade(se::Value &to, T *made) {
    if (!made) {
        to.setNull();
        return true;
    }
    made->markMadeForScript();
    if (!ox::bindgen::retPtr(to, made)) {
        made->addRef();
        made->release();
        return false;
    }
    return true;
}

// Swapchains and query pools made for script belong to the device, not to their script
// objects (which never delete them): when the device is destroyed they are destroyed with it,
// taken out of its swapchain list, and every script object of a kind the device owns is let go
// of its native object, so no script object outlives what it names.
void ownedByDevice(Swapchain *swapchain);
void ownedByDevice(QueryPool *pool);
template <typename T>
bool retDeviceOwned(se::Value &to, T *made) {
    if (made) {
        made->markMadeForScript();
        ownedByDevice(made);
    }
    return ox::bindgen::retPtr(to, made);
}

// The state rule of the gfx objects (destroy, initialize, destroySurface from script): null lets
// the member run, else the reason it is refused. An object the engine made (the device, a pass's
// layout, a cached variant, a window's framebuffer) stays as the engine left it; one script made is
// not initialised again while live objects name it (they keep pointers into what it was made
// with), though its destroy waits for them.
const char *stateRefusal(const GFXObject *self, const char *member);
const char *stateRefusal(const Device *self, const char *member);

// What script may hold of the device's memory in the buffers and textures it makes, all told:
// 1 GiB. One buffer or texture is bounded by the device's own limits, but nothing bounds their sum:
// a script making a large buffer every frame would take all memory before a collection let them go.
// The bytes are what the description asks for (a view asks none; a texture counts its layers and,
// roughly, its levels), counted per object and recounted from the live objects when a request
// would pass the budget. A refused request logs one line naming the budget.
inline constexpr uint64_t SCRIPT_MEMORY_BUDGET = uint64_t{1} << 30;
uint64_t bytesOf(const BufferInfo &info);
uint64_t bytesOf(const BufferViewInfo &info);
uint64_t bytesOf(const TextureInfo &info);
uint64_t bytesOf(const TextureViewInfo &info);
// Whether `object` (null for one not yet made) may hold `bytes` from now on, in place of what it
// held; logged when not, under `what` ("gfx.Device.createBuffer").
bool fitsScriptBudget(const GFXObject *object, uint64_t bytes, const char *what);
// Records what `object` holds from now on.
void chargeScriptBudget(GFXObject *object, uint64_t bytes);
// resize() from script, within the budget for what script made.
bool resizeFromScript(Buffer *buffer, uint32_t size);
bool resizeFromScript(Texture *texture, uint32_t width, uint32_t height);

// The backend texture behind a texture: a plain texture answers itself; a render-thread proxy
// answers with an object of the texture class standing for the texture it forwards to. That
// texture is the render thread's: its object holds nothing of it (no reference, no native
// object), so nothing of it is touched from the script thread. The proxy's object keeps it, so
// asking again gives the same object.
bool retRaw(se::State &s, Texture *texture);

// An argument standing for a native array that script cannot build: only undefined and null,
// which give no array.
struct NoArray {};
bool sevalue_to_native(const se::Value &v, NoArray *out, se::Object *ctx); // NOLINT(readability-identifier-naming)

// The raw-count forms: script gives at most one element (or none) where the native call takes a
// pointer to `count` of them, so a count beyond what was given fails the call instead of letting
// the device read past it.
inline bool countFits(uint32_t count, const void *first) { return count <= (first ? 1U : 0U); }

// Device members over lists or a count of nothing.
bool flushCommands(Device *device, const ox::bindgen::ListWithNulls<CommandBuffer *> &list);
bool acquire(Device *device, const ox::bindgen::ListWithNulls<Swapchain *> &list);
bool countOfNothing(uint32_t count);

// Command-buffer members with checks the native operation does not make.
bool copyTexture(CommandBuffer *cmd, Texture *src, Texture *dst, const TextureCopy *region, uint32_t count);
bool blitTexture(CommandBuffer *cmd, Texture *src, Texture *dst, const TextureBlit *region, uint32_t count,
                 uint32_t filter);
bool blitTexture(CommandBuffer *cmd, Texture *src, Texture *dst, const ox::bindgen::List<TextureBlit> &regions,
                 uint32_t filter);
bool bindDescriptorSet(CommandBuffer *cmd, uint32_t set, DescriptorSet *ds, uint32_t count,
                       const ox::bindgen::RawView &offsets);
bool bindDescriptorSet(CommandBuffer *cmd, uint32_t set, DescriptorSet *ds, const ox::bindgen::List<uint32_t> &offsets);
// Dynamic offsets as a list: an array of numbers, or a typed array's bytes read as 32-bit values.
struct Offsets {
    ox::bindgen::List<uint32_t> list;
};
bool sevalue_to_native(const se::Value &v, Offsets *out, se::Object *ctx); // NOLINT(readability-identifier-naming)
// The raw form's one clear colour (or none): the colours the pass has beyond it are 0.
bool beginRenderPass(CommandBuffer *cmd, RenderPass *pass, Framebuffer *fbo, const Rect &area, const Color *color,
                     float depth, uint32_t stencil);
bool pipelineBarrier(CommandBuffer *cmd, GeneralBarrier *barrier, const ox::bindgen::List<BufferBarrier *> &bufferBarriers,
                     const ox::bindgen::List<Buffer *> &buffers, const ox::bindgen::List<TextureBarrier *> &textureBarriers,
                     const ox::bindgen::List<Texture *> &textures);
bool submit(Queue *queue, const ox::bindgen::ListWithNulls<CommandBuffer *> &list);

// BlendState.setTarget: the list grows to the index (new entries default). The index is bounded
// as the list's length is when `targets` is written (ox::bindgen::MAX_LIST_LENGTH): a negative
// one or one past that bound fails the call.
bool setTarget(BlendState *state, int32_t index, const BlendTarget &target);

// customCommand(execute): a script function (or undefined/null, no function) given to native
// code as a command function. The script function stays on the script thread: the native
// function holds only a ticket, may be dropped on any thread, and calls script only when run on
// the script thread (with the pointer as a bigint and the command buffer as this).
struct ScriptFunction {
    se::Value fn;
};
bool sevalue_to_native(const se::Value &v, ScriptFunction *out, se::Object *ctx); // NOLINT(readability-identifier-naming)
bool customCommand(se::State &s, CommandBuffer *cmd, const ScriptFunction &execute);
// Script functions still held for native code (tests).
size_t liveScriptCommands();

// A native handle argument: an id native code issued (ox::bindgen::issuedHandleFrom), or 0 for none.
struct Handle {
    void *ptr{nullptr};
};
inline bool sevalue_to_native(const se::Value &v, Handle *out, se::Object * /*ctx*/) { // NOLINT(readability-identifier-naming)
    return ox::bindgen::issuedHandleFrom(v, &out->ptr);
}

} // namespace ox::gfx::bind
