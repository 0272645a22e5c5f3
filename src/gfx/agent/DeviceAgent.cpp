#include "gfx/agent/DeviceAgent.h"

#include <new>

#include "base/Log.h"
#include "gfx/agent/BufferAgent.h"
#include "gfx/agent/BufferTextureCopy.h"
#include "gfx/agent/CommandBufferAgent.h"
#include "gfx/agent/DescriptorSetAgent.h"
#include "gfx/agent/QueryPoolAgent.h"
#include "gfx/agent/QueueAgent.h"
#include "gfx/agent/ResourceAgents.h"
#include "gfx/agent/SwapchainAgent.h"
#include "gfx/agent/TextureAgent.h"
#include "gfx/agent/internal/Labels.h"

namespace ox::gfx {

DeviceAgent *DeviceAgent::instance = nullptr;

MessageQueue *deviceMessageQueue() {
    DeviceAgent *device = DeviceAgent::getInstance();
    return device ? device->getMessageQueue() : nullptr;
}

namespace {

// Wraps an object the actor device just made; null when either allocation failed.
template <typename AgentType, typename ActorType> AgentType *wrap(ActorType *actor) {
    if (!actor) {
        return nullptr;
    }
    auto *agent = new (std::nothrow) AgentType(actor);
    if (!agent) {
        OX_LOGE("DeviceAgent: out of memory for the agent of a new gfx object");
        delete actor; // never initialised, so nothing of it reached the render thread
    }
    return agent;
}

} // namespace

DeviceAgent::DeviceAgent(Device *device) : Agent<Device>(device) {
    instance = this;
    _frameBoundarySemaphore = std::make_unique<Semaphore>(1);
    _commandBufferAgents.max_load_factor(1.0F);
}

DeviceAgent::~DeviceAgent() {
    delete _actor; // the render thread has ended by now
    _actor = nullptr;
    instance = nullptr;
    _commandBufferAgents.clear();
}

bool DeviceAgent::doInit(const DeviceInfo &info) {
    // A second start would leave the first one's queues and render thread running unowned.
    OX_FAIL_IF(_mainMessageQueue, false,
               "Device '%s' is initialised already: destroy it before initialising it again", _deviceName.c_str());
    if (!_actor->initialize(info)) {
        return false;
    }
    // Every frame is replayed through the actor's queue and command buffer.
    if (!_actor->getQueue() || !_actor->getQueryPool() || !_actor->getCommandBuffer()) {
        OX_LOGW("DeviceAgent: device '%s' has no queue, query pool or command buffer to replay on",
                _actor->getDeviceName().c_str());
        _actor->destroy();
        return false;
    }

    _api = _actor->getGfxAPI();
    _deviceName = _actor->getDeviceName();
    _renderer = _actor->getRenderer();
    _vendor = _actor->getVendor();
    _caps = _actor->getCapabilities();
    _maxDeviceBufferSize = _actor->_maxDeviceBufferSize;
    _maxHostBufferSize = _actor->_maxHostBufferSize;
    _features = _actor->_features;
    _formatFeatures = _actor->_formatFeatures;

    auto *queue = new QueueAgent(_actor->getQueue());
    _queryPool = new QueryPoolAgent(_actor->getQueryPool());
    auto *cmdBuff = new CommandBufferAgent(_actor->getCommandBuffer());
    _queue = queue;
    _cmdBuff = cmdBuff;

    _mainMessageQueue = new MessageQueue();

    // The actor's default command buffer is initialised already: it only needs its own queue.
    cmdBuff->setQueue(queue);
    cmdBuff->initAgent();

    setMultithreaded(true);
    return true;
}

void DeviceAgent::doDestroy() {
    queueCall<labels::DeviceDestroy>(_mainMessageQueue, _actor);

    if (_cmdBuff) {
        auto *cmdBuff = static_cast<CommandBufferAgent *>(_cmdBuff);
        cmdBuff->destroyAgent(); // waits until the render thread ran the destroy above
        cmdBuff->clearActor();   // the actor device has destroyed its command buffer
        // Script may still hold the device's command buffer: give back the device's reference only.
        gfx::release(_cmdBuff);
        _cmdBuff = nullptr;
    }
    if (_queryPool) {
        static_cast<QueryPoolAgent *>(_queryPool)->clearActor();
        delete _queryPool;
        _queryPool = nullptr;
    }
    if (_queue) {
        static_cast<QueueAgent *>(_queue)->clearActor();
        gfx::release(_queue);
        _queue = nullptr;
    }
    if (_mainMessageQueue) {
        _mainMessageQueue->terminateConsumerThread();
        delete _mainMessageQueue;
        _mainMessageQueue = nullptr;
    }
    _multithreaded = false;
}

void DeviceAgent::setMultithreaded(bool multithreaded) {
    if (multithreaded == _multithreaded) {
        return;
    }
    _multithreaded = multithreaded;

    if (multithreaded) {
        _mainMessageQueue->setImmediateMode(false);
        _actor->makeCurrent(false);
        _mainMessageQueue->runConsumerThread();
        enqueueOrRun<labels::DeviceMakeCurrentTrue>(_mainMessageQueue, [actor = _actor] {
            actor->makeCurrent(true);
            OX_LOGI("Device thread detached.");
        });
        for (CommandBufferAgent *cmdBuff : _commandBufferAgents) {
            cmdBuff->getMessageQueue()->setImmediateMode(false);
        }
    } else {
        queueCall<labels::DeviceMakeCurrentFalse>(_mainMessageQueue, _actor, false);
        _mainMessageQueue->terminateConsumerThread();
        _mainMessageQueue->setImmediateMode(true);
        _actor->makeCurrent(true);
        for (CommandBufferAgent *cmdBuff : _commandBufferAgents) {
            cmdBuff->getMessageQueue()->setImmediateMode(true);
        }
        OX_LOGI("Device thread joined.");
    }
}

void DeviceAgent::frameSync() {
    queueCall<labels::FrameSync>(_mainMessageQueue, _actor);
}

void DeviceAgent::acquire(Swapchain *const *swapchains, uint32_t count) {
    // An empty acquire still travels, so that the actor sees every frame begin.
    auto actors = actorsToQueue(_mainMessageQueue, swapchains, count);
    if (!allMade(actors)) {
        return;
    }
    enqueueOrRun<labels::DeviceAcquire>(_mainMessageQueue, [actor = _actor, actors = std::move(actors), count] {
        actor->acquire(actors.data(), count);
    });
}

void DeviceAgent::present() {
    if (!enqueueOrRun<labels::DevicePresent>(_mainMessageQueue, [actor = _actor, sem = _frameBoundarySemaphore.get()] {
            actor->present();
            sem->signal();
        })) {
        // This frame is not presented; the next one must not wait for a signal that never comes.
        _frameBoundarySemaphore->signal();
    }
    presentWait();
}

void DeviceAgent::presentWait() {
    // A destroyed device has no queue: present ran (and signalled) at once.
    if (_mainMessageQueue) {
        MessageQueue::freeChunksInFreeQueue(_mainMessageQueue);
        _mainMessageQueue->finishWriting();
    }
    _currentIndex = (~_currentIndex) & 1U;
    _frameBoundarySemaphore->wait();
}

void DeviceAgent::presentSignal() { _frameBoundarySemaphore->signal(); }

void DeviceAgent::flushCommands(CommandBuffer *const *cmdBuffs, uint32_t count) {
    if (!_multithreaded) {
        return; // every command already ran when it was recorded
    }
    // On the heap, owned by the message: replaying the first buffer may free parked device-queue
    // chunks, among them one that would hold this list.
    auto agents = QueueArray<CommandBufferAgent *>::make(
        nullptr, count, [cmdBuffs](uint32_t i) { return static_cast<CommandBufferAgent *>(cmdBuffs[i]); });
    if (!allMade(agents)) {
        return;
    }
    for (uint32_t i = 0; i < count; ++i) {
        // A destroyed command buffer has no queue left to replay.
        OX_FAIL_IF(!agents.data()[i] || !agents.data()[i]->getMessageQueue(), ,
                   "Device: command buffer %u of the flush is destroyed: nothing flushed", i);
    }
    for (uint32_t i = 0; i < count; ++i) {
        MessageQueue *queue = agents.data()[i]->getMessageQueue();
        MessageQueue::freeChunksInFreeQueue(queue);
        queue->finishWriting();
    }
    enqueueOrRun<labels::DeviceFlushCommands>(_mainMessageQueue, [agents = std::move(agents), count] {
        CommandBufferAgent::flushCommands(count, agents.data(), true);
    });
    for (uint32_t i = 0; i < count; ++i) static_cast<CommandBufferAgent *>(cmdBuffs[i])->recordingQueued();
}

void DeviceAgent::copyBuffersToTexture(const uint8_t *const *buffers, Texture *dst, const BufferTextureCopy *regions,
                                       uint32_t count) {
    doBufferTextureCopy(buffers, dst, regions, count, _mainMessageQueue, _actor);
}

void DeviceAgent::copyTextureToBuffers(Texture *src, uint8_t *const *buffers, const BufferTextureCopy *regions,
                                       uint32_t count) {
    // The caller's arrays are not copied: this call waits until the render thread used them.
    queueCall<labels::DeviceCopyTextureToBuffers>(_mainMessageQueue, _actor, actorOf(src), buffers, regions, count);
}

void DeviceAgent::getQueryPoolResults(QueryPool *queryPool) {
    OX_FAIL_IF(!queryPool, , "Device: query pool results need a query pool");
    QueryPool *actorPool = actorOf(queryPool);
    queueCall<labels::DeviceGetQueryPoolResults>(_mainMessageQueue, _actor, actorPool);
    // Without waiting: the agent pool shows what the render thread stored by now (earlier frames).
    static_cast<QueryPoolAgent *>(queryPool)->copyResultsFrom(actorPool);
}

void DeviceAgent::enableAutoBarrier(bool enable) {
    queueCall<labels::enableAutoBarrier>(_mainMessageQueue, _actor, enable);
}

CommandBuffer *DeviceAgent::createCommandBuffer(const CommandBufferInfo &info, bool /*hasAgent*/) {
    return wrap<CommandBufferAgent>(_actor->createCommandBuffer(info, true));
}

#define OX_DEVICE_AGENT_FACTORY(Type)                                                                                  \
    Type *DeviceAgent::create##Type() { return wrap<Type##Agent>(_actor->create##Type()); }

OX_GFX_DEVICE_OBJECTS(OX_DEVICE_AGENT_FACTORY)

#undef OX_DEVICE_AGENT_FACTORY

} // namespace ox::gfx
