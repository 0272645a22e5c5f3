#pragma once

#include "gfx/agent/Agent.h"
#include "gfx/agent/internal/Labels.h"
#include "gfx/base/GFXCommandBuffer.h"
#include "gfx/base/GFXUsedObjects.h"

namespace ox::gfx {

// Records every command into a message queue of its own; the device agent's flushCommands ends
// the batch and the render thread replays it on the actor in one go.
class CommandBufferAgent final : public Agent<CommandBuffer> {
public:
    explicit CommandBufferAgent(CommandBuffer *actor);
    ~CommandBufferAgent() override;

    // The replay, run on the render thread (or at once when the device queue is immediate). The
    // device agent holds what the commands name until the actor has run them: `ran[i]` (when given)
    // goes to agent i's actor, which ends it then.
    static void flushCommands(uint32_t count, CommandBufferAgent *const *agents, bool multiThreaded,
                              RunSignal *ran = nullptr);

    OX_GFX_COMMAND_OVERRIDES

    uint32_t getNumDrawCalls() const override { return _actor->getNumDrawCalls(); }
    uint32_t getNumInstances() const override { return _actor->getNumInstances(); }
    uint32_t getNumTris() const override { return _actor->getNumTris(); }

    void initMessageQueue();
    void initAgent() { initMessageQueue(); }
    void destroyMessageQueue();
    void destroyAgent() { destroyMessageQueue(); }

    MessageQueue *getMessageQueue() const { return _messageQueue; }
    // For the device agent's flush, before it queues the replay: an actor that runs the commands
    // later (on a GPU) gets the holds' signal with the replay, and the holds wait in `awaiting`
    // until it has run them.
    RunSignal holdUntilRun(RecordsAwaitingRun &awaiting) {
        if (_used.empty() || !_actor->runsAfterRecording()) return {};
        return awaiting.file(_used);
    }
    // The device agent's flush has queued the replay of what was recorded: whatever script does
    // to the objects the commands name from now on reaches the render thread after it, so the
    // holds not kept until the run end here.
    void recordingQueued() {
        _endedUnflushed = false;
        _used.release();
        _bound = {}; // no longer held here
    }
    // How many uses the commands recorded since the last flush hold.
    size_t heldCount() const { return _used.size(); }
    // For the device's default command buffer, which the actor device initialised itself.
    void setQueue(Queue *queue) { _queue = queue; }
    // The device agent lets go of the actor of its default command buffer, which the actor device
    // destroyed itself, before deleting the agent; the render thread has run that destroy by then.
    void clearActor();

protected:
    void doInit(const CommandBufferInfo &info) override;
    void doDestroy() override;

private:
    // Commands wait in this agent's queue until a flush, while the destroy or deletion of an
    // object goes through the device queue at once: the commands' objects are held until then.
    bool recording() const { return _messageQueue && !_messageQueue->isImmediateMode(); }

    // Whether a command is recorded at all; a few commands decide for themselves.
    template <typename Command, typename... Arguments> bool beforeRecording(Command, const Arguments &...) {
        return true;
    }
    bool beforeRecording(cmd::execute, CommandBuffer *const *cmdBuffs, uint32_t count);
    bool beforeRecording(cmd::begin, RenderPass *renderPass, uint32_t subpass, Framebuffer *frameBuffer);
    bool beforeRecording(cmd::end);
    // What the actor's checks read of the recording: the input assembler bound since it began
    // (held while it is recorded).
    template <typename Command, typename... Arguments> void track(Command, const Arguments &...) {}
    void track(cmd::begin, RenderPass *, uint32_t, Framebuffer *) { _bound = {}; }
    void track(cmd::bindInputAssembler, InputAssembler *ia) {
        if (ia) _bound.inputAssembler = ia;
    }
    // Drops what was recorded since the last flush without running it: its messages with what
    // they carry, and its holds.
    void dropUnflushed();
    // Its own calls (internal/Labels.h): starting makes its recording queue, destroying ends it.
    template <typename Label, typename... Arguments> void after(Label, const Arguments &...) {}
    bool before(labels::CommandBufferInit, const CommandBufferInfo &info);
    bool before(labels::CommandBufferDestroy);

    MessageQueue *_messageQueue{nullptr};
    UsedObjects _used;
    // The actor refuses commands: this agent asks it of each one it records (the actor trusts what
    // it replays).
    bool _actorChecks{false};
    CommandContext _bound;
    // A recording ended since the last flush.
    bool _endedUnflushed{false};
};

} // namespace ox::gfx
