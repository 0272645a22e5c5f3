#pragma once

#include <functional>
#include <memory>
#include <unordered_set>
#include <vector>

#include "base/threading/Semaphore.h"
#include "gfx/agent/Agent.h"
#include "gfx/base/GFXDevice.h"
#include "gfx/base/GFXUsedObjects.h"

namespace ox::gfx {

class CommandBufferAgent;

// A device that owns the real device (its actor) and replays every call on a render thread: the
// consumer of the device message queue. Objects it hands out are agents over the actor device's
// objects. The present semaphore keeps the main thread at most one frame ahead.
class DeviceAgent final : public Agent<Device> {
public:
    static DeviceAgent *getInstance() { return instance; }

    explicit DeviceAgent(Device *device);
    ~DeviceAgent() override;

    OX_GFX_FACTORY_OVERRIDES

    OX_GFX_DEVICE_CALL_OVERRIDES

    MemoryStatus &getMemoryStatus() override { return _actor->getMemoryStatus(); }
    uint32_t getNumDrawCalls() const override { return _actor->getNumDrawCalls(); }
    uint32_t getNumInstances() const override { return _actor->getNumInstances(); }
    uint32_t getNumTris() const override { return _actor->getNumTris(); }
    Sampler *getSampler(const SamplerInfo &info) override { return _actor->getSampler(info); }
    GeneralBarrier *getGeneralBarrier(const GeneralBarrierInfo &info) override {
        return _actor->getGeneralBarrier(info);
    }
    TextureBarrier *getTextureBarrier(const TextureBarrierInfo &info) override {
        return _actor->getTextureBarrier(info);
    }
    BufferBarrier *getBufferBarrier(const BufferBarrierInfo &info) override { return _actor->getBufferBarrier(info); }
    uint32_t getMaxSampleCount(Format format, TextureUsageBit usage, TextureFlagBit flags) const override {
        return _actor->getMaxSampleCount(format, usage, flags);
    }

    // Starts (true) or joins (false) the render thread; the queues follow into threaded or
    // immediate mode.
    void setMultithreaded(bool multithreaded);
    bool isMultithreaded() const { return _multithreaded; }

    // The two halves of present, for a caller that presents by itself.
    void presentWait();
    void presentSignal();

    // Runs `report` once the actor device has run the next present: on the render thread right
    // after that present returned (at once after it in immediate mode). A present that could not
    // be sent leaves the report to the one after. Main thread only.
    void whenNextPresented(std::function<void()> report);

    MessageQueue *getMessageQueue() const { return _mainMessageQueue; }
    // Selects the staging half of buffer updates; flips at every present.
    uint32_t getCurrentIndex() const { return _currentIndex; }

protected:
    bool doInit(const DeviceInfo &info) override;
    void doDestroy() override;

private:
    friend class CommandBufferAgent;

    // Steps around a forwarded frame call (GFXDeviceCalls.h); most have none.
    template <typename Call, typename... Arguments> bool before(Call, const Arguments &...) { return true; }
    template <typename Call, typename... Arguments> void after(Call, const Arguments &...) {}
    // A null pool is refused; the agent pool then shows what the render thread stored by now.
    bool before(call::getQueryPoolResults, QueryPool *queryPool);
    void after(call::getQueryPoolResults, QueryPool *queryPool);
    // Where the records of commands the actor has run since let go.
    void after(call::frameSync) { _awaitingRun.releaseRun(); }

    static DeviceAgent *instance;

    bool _multithreaded{false};
    MessageQueue *_mainMessageQueue{nullptr};
    uint32_t _currentIndex{0};
    std::unique_ptr<Semaphore> _frameBoundarySemaphore;
    std::vector<std::function<void()>> _presentReports;
    std::unordered_set<CommandBufferAgent *> _commandBufferAgents;
    // What flushed commands name, held until the actor has run them (on the GPU).
    RecordsAwaitingRun _awaitingRun;
};

// Runs `report` once `device`, the render-thread agent, has presented its next frame; any other
// device (the no-op one) shows no frames and never runs it.
void whenNextPresented(Device *device, std::function<void()> report);

} // namespace ox::gfx
