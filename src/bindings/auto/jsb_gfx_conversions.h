#pragma once

// What the graphics binding module adds to the shared conversions: the device made for script,
// objects made by the device handed to script as their owners, and the device's own records
// handed out as copies.

#include "bindings/auto/jsb_auto_runtime.h"
#include "renderer/gfx-base/GFXBarrier.h"
#include "renderer/gfx-base/GFXBuffer.h"
#include "renderer/gfx-base/GFXCommandBuffer.h"
#include "renderer/gfx-base/GFXDescriptorSet.h"
#include "renderer/gfx-base/GFXDescriptorSetLayout.h"
#include "renderer/gfx-base/GFXDevice.h"
#include "renderer/gfx-base/GFXFramebuffer.h"
#include "renderer/gfx-base/GFXInputAssembler.h"
#include "renderer/gfx-base/GFXObject.h"
#include "renderer/gfx-base/GFXPipelineLayout.h"
#include "renderer/gfx-base/GFXPipelineState.h"
#include "renderer/gfx-base/GFXQueryPool.h"
#include "renderer/gfx-base/GFXQueue.h"
#include "renderer/gfx-base/GFXRenderPass.h"
#include "renderer/gfx-base/GFXSampler.h"
#include "renderer/gfx-base/GFXShader.h"
#include "renderer/gfx-base/GFXSwapchain.h"
#include "renderer/gfx-base/GFXTexture.h"

namespace ox::gfx {

// What script constructs as `gfx.DeviceManager`: a holder of nothing, whose static `create`
// gives the device.
class DeviceManager {};

} // namespace ox::gfx

namespace ox::gfx::bind {

// The process-wide device: the existing one, else the no-op device initialised with `info`,
// which the process keeps (one reference) so collecting its script object never ends it.
// Null when no device can be made.
Device *deviceFor(const DeviceInfo &info);

// A counted object the device has just made: its script object holds the only reference, so
// the object lives exactly as long as script reaches it. A null object gives null.
template <typename T>
bool retMade(se::Value &to, T *made) {
    if (!made) {
        to.setNull();
        return true;
    }
    if (!ox::bindgen::retPtr(to, made)) {
        made->addRef();
        made->release();
        return false;
    }
    return true;
}

} // namespace ox::gfx::bind
