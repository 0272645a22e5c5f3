#pragma once

#include <utility>

#include "gfx/agent/Agent.h"
#include "gfx/base/GFXInfos.h"

namespace ox::gfx {

// The device agent's queue, which carries every resource agent's messages; null once the device
// has been torn down (calls then run at once).
MessageQueue *deviceMessageQueue();

// Common ground of the resource agents, whose calls are expanded from the list in
// internal/Labels.h: an agent may declare a before step (false keeps the call from being sent)
// and an after step for a call of its own; the others have none. The actor's deletion goes
// through the device queue under the agent's own label.
template <typename Base, typename DestructLabel> class ResourceAgent : public Agent<Base> {
public:
    explicit ResourceAgent(Base *actor) : Agent<Base>(actor) {
        this->_typedID = actor->getTypedID();
        holdActor(actor);
    }
    ~ResourceAgent() override {
        if (this->_actor) {
            placeOrRun<DestructLabel>(deviceMessageQueue(), [actor = this->_actor] { dropActor(actor); });
        }
    }

protected:
    template <typename Label, typename... Arguments> bool before(Label, const Arguments &...) { return true; }
    template <typename Label, typename... Arguments> void after(Label, const Arguments &...) {}
};

// Rewrites the agents inside an info record to their actors; records without object references
// pass unchanged. The copy is made before the mode test, so the caller may drop its record at once.
template <typename Info> void translateToActors(Info & /*info*/) {}
void translateToActors(CommandBufferInfo &info);
void translateToActors(BufferViewInfo &info);
void translateToActors(TextureViewInfo &info);
void translateToActors(DescriptorSetInfo &info);
void translateToActors(FramebufferInfo &info);
void translateToActors(InputAssemblerInfo &info);
void translateToActors(PipelineLayoutInfo &info);
void translateToActors(PipelineStateInfo &info);

} // namespace ox::gfx
