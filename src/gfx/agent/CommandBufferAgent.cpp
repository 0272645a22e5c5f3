#include "gfx/agent/CommandBufferAgent.h"

#include <cstdlib>
#include <cstring>

#include "base/Log.h"
#include "gfx/agent/BufferAgent.h"
#include "gfx/agent/BufferTextureCopy.h"
#include "gfx/agent/DeviceAgent.h"
#include "gfx/agent/internal/CommandSend.h"
#include "gfx/agent/internal/Labels.h"
#include "gfx/base/GFXCommandHolds.h"

namespace ox::gfx {

namespace send {

Bytes Bytes::make(MessageQueue *queue, Buffer *buffer, const void *data, uint32_t size) {
    Bytes bytes;
    OX_FAIL_IF(!buffer, bytes, "Buffer update of %u bytes names no buffer", size);
    bool needsFree = false;
    BufferAgent::getActorBuffer(static_cast<BufferAgent *>(buffer), queue, size, &bytes._data, &needsFree);
    if (needsFree) bytes._heap.reset(bytes._data);
    OX_FAIL_IF(!bytes._data, bytes,
               "Buffer update of %u bytes does not fit buffer %u (%u bytes)", size, buffer->getObjectID(),
               buffer->getSize());
    if (size > 0) std::memcpy(bytes._data, data, size);
    return bytes;
}

} // namespace send

CommandBufferAgent::CommandBufferAgent(CommandBuffer *actor) : Agent<CommandBuffer>(actor) {
    _typedID = actor->getTypedID();
    _actorChecks = actor->checksCommands();
    holdActor(actor);
}

CommandBufferAgent::~CommandBufferAgent() {
    destroyMessageQueue();
    // The actor may outlive the agent: what other command buffers recorded may still name it.
    if (_actor) {
        placeOrRun<labels::CommandBufferDestruct>(deviceMessageQueue(), [actor = _actor] { dropActor(actor); });
        _actor = nullptr;
    }
}

void CommandBufferAgent::clearActor() {
    dropActor(_actor);
    _actor = nullptr;
}

void CommandBufferAgent::initMessageQueue() {
    DeviceAgent *device = DeviceAgent::getInstance();
    device->_commandBufferAgents.insert(this);
    _messageQueue = new MessageQueue();
    if (device->isMultithreaded()) {
        _messageQueue->setImmediateMode(false);
    }
}

void CommandBufferAgent::destroyMessageQueue() {
    // The render thread may still be replaying this queue inside an earlier flush message.
    if (MessageQueue *queue = deviceMessageQueue()) {
        queue->kickAndWait();
    }
    // What was recorded since the last flush never runs: its messages end here, with what they
    // carry, on this thread now that the render thread has let go of the queue.
    if (_messageQueue && !_messageQueue->isImmediateMode()) {
        _messageQueue->finishWriting();
        _messageQueue->dropMessages();
    }
    delete _messageQueue;
    _messageQueue = nullptr;
    _endedUnflushed = false;
    _used.release();
    _bound = {};
    if (DeviceAgent *device = DeviceAgent::getInstance()) {
        device->_commandBufferAgents.erase(this);
    }
}

bool CommandBufferAgent::before(labels::CommandBufferInit, const CommandBufferInfo & /*info*/) {
    // A second start would drop the recording queue of the first.
    OX_FAIL_IF(_messageQueue, false,
               "Command buffer %u is initialised already: destroy it before initialising it again", getObjectID());
    initMessageQueue();
    return true;
}

bool CommandBufferAgent::before(labels::CommandBufferDestroy) {
    destroyMessageQueue();
    return true;
}

void CommandBufferAgent::flushCommands(uint32_t count, CommandBufferAgent *const *agents, bool /*multiThreaded*/,
                                       RunSignal *ran) {
    // Buffers flushed together replay one after another, never interleaved. The actor takes no
    // holds of its own for them, nor checks them: the device agent keeps what they name and sent
    // only what the actor admitted.
    for (uint32_t i = 0; i < count; ++i) {
        MessageQueue *queue = agents[i]->_messageQueue;
        agents[i]->_actor->replayHeldInFront(ran ? std::move(ran[i]) : RunSignal{}, [queue] { queue->flushMessages(); });
    }
}

bool CommandBufferAgent::beforeRecording(cmd::execute, CommandBuffer *const * /*cmdBuffs*/, uint32_t count) {
    return count != 0; // nothing to execute sends nothing
}

// Beginning again after a recording that ended without a flush starts afresh: that recording can
// no longer run, so nothing is kept for it (a buffer recorded frame after frame and never flushed
// would otherwise keep every object each frame named).
bool CommandBufferAgent::beforeRecording(cmd::begin, RenderPass * /*renderPass*/, uint32_t /*subpass*/,
                                         Framebuffer * /*frameBuffer*/) {
    if (_endedUnflushed) dropUnflushed();
    return true;
}

bool CommandBufferAgent::beforeRecording(cmd::end) {
    _endedUnflushed = recording();
    return true;
}

void CommandBufferAgent::dropUnflushed() {
    _endedUnflushed = false;
    // Switched to running commands at once since: what waits in the queue stays where it is.
    if (!recording()) return;
    MessageQueue::freeChunksInFreeQueue(_messageQueue);
    _messageQueue->finishWriting();
    // On the render thread, behind the replays of earlier flushes of this queue.
    placeOrRun<labels::CommandBufferDrop>(deviceMessageQueue(), [queue = _messageQueue] { queue->dropMessages(); });
    _used.release();
}

// Every command: while it waits for a flush, the actor's checks (a refused command goes no further)
// and its holds; then each argument sent as its kind says and a message that replays the actor's
// command with them. Run at once, the actor checks and holds it itself.
#define OX_AGENT_RECORD_QUEUED(name, label, ...) OX_AGENT_QUEUE_CALL(name, label, __VA_ARGS__)
#define OX_AGENT_RECORD_STAGED(name, label, ...)                                                                       \
    doBufferTextureCopy<labels::label>(queue, _actor OX_GFX_THEN_FORWARDS(__VA_ARGS__));

#define OX_AGENT_COMMAND(name, label, queueing, ...)                                                                   \
    void CommandBufferAgent::name(OX_GFX_PARAMS(__VA_ARGS__)) {                                                        \
        if (!beforeRecording(cmd::name{} OX_GFX_THEN_ARGS(__VA_ARGS__))) return;                                       \
        if (recording()) {                                                                                             \
            if (_actorChecks) {                                                                                        \
                if (!_actor->admits(_bound, cmd::name{} OX_GFX_THEN_ARGS(__VA_ARGS__))) return;                       \
                track(cmd::name{} OX_GFX_THEN_ARGS(__VA_ARGS__));                                                      \
            }                                                                                                          \
            cmd::hold(_used, cmd::name{} OX_GFX_THEN_ARGS(__VA_ARGS__));                                               \
        }                                                                                                              \
        MessageQueue *queue = _messageQueue;                                                                           \
        OX_AGENT_RECORD_##queueing(name, label, __VA_ARGS__)                                                           \
    }
OX_GFX_COMMANDS(OX_AGENT_COMMAND)

} // namespace ox::gfx
