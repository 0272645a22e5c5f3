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
#include "gfx/agent/internal/CommandSend.h"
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
    _awaitingRun.releaseAll(); // before the actor device goes: the objects' actors end with them
    delete _actor;             // the render thread has ended by now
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
    placeOrRun<labels::DeviceDestroy>(_mainMessageQueue, [actor = _actor] { actor->destroy(); });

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
    // The actor device is gone (the render thread ran its destroy above): nothing runs what the
    // flushed commands name any more. Their destroys still go through the render thread.
    _awaitingRun.releaseAll();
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
        placeOrRun<labels::DeviceMakeCurrentTrue>(_mainMessageQueue, [actor = _actor] {
            actor->makeCurrent(true);
            OX_LOGI("Device thread detached.");
        });
        for (CommandBufferAgent *cmdBuff : _commandBufferAgents) {
            cmdBuff->getMessageQueue()->setImmediateMode(false);
        }
    } else {
        placeOrRun<labels::DeviceMakeCurrentFalse>(_mainMessageQueue, [actor = _actor] { actor->makeCurrent(false); });
        _mainMessageQueue->terminateConsumerThread();
        _mainMessageQueue->setImmediateMode(true);
        _actor->makeCurrent(true);
        for (CommandBufferAgent *cmdBuff : _commandBufferAgents) {
            cmdBuff->getMessageQueue()->setImmediateMode(true);
        }
        OX_LOGI("Device thread joined.");
    }
}

void DeviceAgent::present() {
    if (!placeOrRun<labels::DevicePresent>(_mainMessageQueue, [actor = _actor, sem = _frameBoundarySemaphore.get()] {
            actor->present();
            sem->signal();
        })) {
        // This frame is not presented; the next one must not wait for a signal that never comes.
        _frameBoundarySemaphore->signal();
    } else if (!_presentReports.empty()) {
        // Behind the present in the queue: they run once the actor's present has returned.
        placeOrRun<labels::DevicePresentReports>(_mainMessageQueue, [reports = std::move(_presentReports)] {
            for (const std::function<void()> &report : reports) report();
        });
        _presentReports.clear();
    }
    presentWait();
}

void DeviceAgent::whenNextPresented(std::function<void()> report) {
    if (report) _presentReports.push_back(std::move(report));
}

void whenNextPresented(Device *device, std::function<void()> report) {
    DeviceAgent *agent = DeviceAgent::getInstance();
    if (agent && device == agent) agent->whenNextPresented(std::move(report));
}

void DeviceAgent::presentWait() {
    // A destroyed device has no queue: present ran (and signalled) at once.
    if (_mainMessageQueue) {
        MessageQueue::freeChunksInFreeQueue(_mainMessageQueue);
        _mainMessageQueue->finishWriting();
    }
    _currentIndex = (~_currentIndex) & 1U;
    _frameBoundarySemaphore->wait();
    _awaitingRun.releaseRun();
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
    _awaitingRun.releaseRun();
    std::unique_ptr<RunSignal[]> ran;
    for (uint32_t i = 0; i < count; ++i) {
        CommandBufferAgent *agent = agents.data()[i];
        if (RunSignal signal = agent->holdUntilRun(_awaitingRun)) {
            if (!ran) ran = std::make_unique<RunSignal[]>(count);
            ran[i] = std::move(signal);
        }
        MessageQueue *queue = agent->getMessageQueue();
        MessageQueue::freeChunksInFreeQueue(queue);
        queue->finishWriting();
    }
    // A message that never runs ends the signals it carries: what it names is let go then.
    placeOrRun<labels::DeviceFlushCommands>(_mainMessageQueue, [agents = std::move(agents), ran = std::move(ran), count] {
        CommandBufferAgent::flushCommands(count, agents.data(), true, ran.get());
    });
    for (uint32_t i = 0; i < count; ++i) static_cast<CommandBufferAgent *>(cmdBuffs[i])->recordingQueued();
}

// Every frame call the agent forwards: its before step, the arguments sent through the device
// queue as their kinds say and the actor's call run with them, then its after step.
#define OX_DEVICE_AGENT_RUN_QUEUED(name, label, ...) OX_AGENT_QUEUE_CALL(name, label, __VA_ARGS__)
#define OX_DEVICE_AGENT_RUN_WAITS(name, label, ...) OX_AGENT_QUEUE_CALL(name, label, __VA_ARGS__)
#define OX_DEVICE_AGENT_RUN_STAGED(name, label, ...)                                                                   \
    doBufferTextureCopy<labels::label>(queue, _actor OX_GFX_THEN_FORWARDS(__VA_ARGS__));
#define OX_DEVICE_AGENT_CALL(name, label, runs, agent, base, ...)                                                      \
    OX_DEVICE_AGENT_CALL_##agent(name, label, runs, __VA_ARGS__)
#define OX_DEVICE_AGENT_CALL_OWN(name, label, runs, ...)
#define OX_DEVICE_AGENT_CALL_FORWARDS(name, label, runs, ...)                                                          \
    void DeviceAgent::name(OX_GFX_PARAMS(__VA_ARGS__)) {                                                               \
        if (!before(call::name{} OX_GFX_THEN_ARGS(__VA_ARGS__))) return;                                               \
        MessageQueue *queue = _mainMessageQueue;                                                                       \
        OX_DEVICE_AGENT_RUN_##runs(name, label, __VA_ARGS__)                                                           \
        after(call::name{} OX_GFX_THEN_ARGS(__VA_ARGS__));                                                             \
    }
OX_GFX_DEVICE_CALLS(OX_DEVICE_AGENT_CALL)

bool DeviceAgent::before(call::getQueryPoolResults, QueryPool *queryPool) {
    OX_FAIL_IF(!queryPool, false, "Device: query pool results need a query pool");
    return true;
}

void DeviceAgent::after(call::getQueryPoolResults, QueryPool *queryPool) {
    // Without waiting: the agent pool shows what the render thread stored by now (earlier frames).
    static_cast<QueryPoolAgent *>(queryPool)->copyResultsFrom(actorOf(queryPool));
}

CommandBuffer *DeviceAgent::createCommandBuffer(const CommandBufferInfo &info, bool /*hasAgent*/) {
    return wrap<CommandBufferAgent>(_actor->createCommandBuffer(info, true));
}

#define OX_DEVICE_AGENT_FACTORY(Type)                                                                                  \
    Type *DeviceAgent::create##Type() { return wrap<Type##Agent>(_actor->create##Type()); }

OX_GFX_DEVICE_OBJECTS(OX_DEVICE_AGENT_FACTORY)

#undef OX_DEVICE_AGENT_FACTORY

} // namespace ox::gfx
