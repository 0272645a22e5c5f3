#pragma once

// The gfx device over the Metal layer: capabilities from the Metal device's feature set, three
// frames in flight with per-frame upload memory, and releases deferred until the device timeline
// has passed the work that may read what they free. Frames are told by the same timeline.

#include "layers/metal/Metal.h"
#include "layers/metal/QuartzCore.h"
#include "gfx/base/GFXDevice.h"
#include "gfx/metal/MTLFrameClock.h"
#include "gfx/metal/MTLStagingPool.h"

#include <array>
#include <memory>
#include <vector>

namespace ox::gfx {

class OXMTLTransferTarget;

class OXMTLSwapchain;
class OXMTLQueue;

class OXMTLDevice final : public Device {
public:
    static OXMTLDevice *getInstance() { return _instance; }

    OXMTLDevice();
    ~OXMTLDevice() override;

    OX_GFX_FACTORY_OVERRIDES

    // The frame index (0 to 2) being recorded, and that of the last present.
    uint32_t currentFrameIndex() const { return static_cast<uint32_t>(frameNumber() % FRAMES_IN_FLIGHT); }
    uint32_t presentedFrameIndex() const {
        return static_cast<uint32_t>((frameNumber() + FRAMES_IN_FLIGHT - 1) % FRAMES_IN_FLIGHT);
    }
    // Frames counted from 0 since init: the one being recorded, and how many have completed on
    // the GPU (frames complete in order).
    uint64_t frameNumber() const { return _clock.frameNumber(); }
    uint64_t completedFrameCount() { return _clock.completedFrames(); }
    // Waits (at most 10 s, then logs) until count frames have completed: false when they have not.
    bool waitForCompletedFrames(uint64_t count);
    mtl::Device *mtlDevice() const { return _mtlDevice.get(); }
    mtl::FeatureSet mtlFeatureSet() const { return _mtlFeatureSet; }
    uint32_t maxSamplerUnits() const { return _maxSamplerUnits; }
    uint32_t maxBufferBindingIndex() const { return _maxBufferBindingIndex; }
    bool isIndirectDrawSupported() const { return _indirectDrawSupported; }
    bool isSamplerCompareSupported() const { return _samplerCompareSupported; }
    OXMTLQueue *metalQueue() const;
    // Upload memory of the frame being recorded: the pool of its frame index, taken over (reset)
    // once the frame that used it before has completed. On the thread that records.
    OXMTLGPUStagingPool *stagingPool();

    // Swapchains add themselves when initialised and leave when destroyed.
    void registerSwapchain(OXMTLSwapchain *swapchain);
    void unregisterSwapchain(OXMTLSwapchain *swapchain);
    const std::vector<OXMTLSwapchain *> &swapchains() const { return _swapchains; }
    // The device's uploads and read-backs are encoded on the primary command buffer, in order
    // with its commands; null before initialisation.
    OXMTLTransferTarget *transferTarget() const;

    OX_GFX_DEVICE_ABSTRACT_OVERRIDES
    void onMemoryWarning();
    // Runs the deferred releases whose submissions have completed; on the thread that records.
    void releaseCompleted();

    uint32_t getMaxSampleCount(Format format, TextureUsageBit usage, TextureFlagBit flags) const override;


protected:
    Sampler *createSampler(const SamplerInfo &info) override;
    bool doInit(const DeviceInfo &info) override;
    void doDestroy() override;

private:
    void initFormatFeatures(uint32_t family);
    std::vector<mtl::Ref<ca::MetalDrawable>> takeDrawables();
    // The queue, the occlusion query pool and the primary command buffer.
    bool createDefaultObjects();
    // Waits until every presented frame has completed.
    void waitForPresentedFrames();
    // Waits until at most FRAMES_IN_FLIGHT - 1 presented frames are still unfinished.
    void waitForFrameSlot();
    // Returns once the Metal layer finished every command buffer committed so far and let go
    // of it, with all it kept alive.
    void waitForCommittedWork();

    static OXMTLDevice *_instance;

    mtl::Ref<mtl::Device> _mtlDevice;
    mtl::FeatureSet _mtlFeatureSet{};
    uint32_t _maxSamplerUnits{0};
    uint32_t _maxBufferBindingIndex{0};
    bool _indirectDrawSupported{false};
    bool _samplerCompareSupported{false};
    std::array<std::unique_ptr<OXMTLGPUStagingPool>, FRAMES_IN_FLIGHT> _stagingPools;
    // The frame number + 1 that last took each pool; 0 for none.
    std::array<uint64_t, FRAMES_IN_FLIGHT> _stagingPoolFrames{};
    OXMTLFrameClock _clock;
    std::vector<OXMTLSwapchain *> _swapchains; // not owned
};

} // namespace ox::gfx
