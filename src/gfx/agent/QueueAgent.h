#pragma once

#include "gfx/agent/ResourceAgent.h"
#include "gfx/agent/internal/Labels.h"
#include "gfx/base/GFXQueue.h"

namespace ox::gfx {

class QueueAgent final : public ResourceAgent<Queue, labels::QueueDestruct> {
public:
    explicit QueueAgent(Queue *actor) : ResourceAgent(actor) {}

    void submit(CommandBuffer *const *cmdBuffs, uint32_t count) override;

    // The device agent clears the actor of its default queue, which the actor device deletes.
    void clearActor() { _actor = nullptr; }

protected:
    void doInit(const QueueInfo &info) override;
    void doDestroy() override;

private:
    using ResourceAgent::before;
    // An empty submission sends nothing.
    bool before(labels::QueueSubmit, CommandBuffer *const *cmdBuffs, uint32_t count);
};

} // namespace ox::gfx
