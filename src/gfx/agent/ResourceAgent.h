#pragma once

#include <utility>

#include "gfx/agent/Agent.h"
#include "gfx/base/GFXInfos.h"

namespace ox::gfx {

// The device agent's queue, which carries every resource agent's messages; null once the device
// has been torn down (calls then run at once).
MessageQueue *deviceMessageQueue();

// Common ground of the resource agents: the actor's destroy and deletion go through the device
// queue under the agent's own labels.
template <typename Base, typename DestroyLabel, typename DestructLabel> class ResourceAgent : public Agent<Base> {
public:
    explicit ResourceAgent(Base *actor) : Agent<Base>(actor) {
        this->_typedID = actor->getTypedID();
        holdActor(actor);
    }
    ~ResourceAgent() override {
        if (this->_actor) {
            enqueueOrRun<DestructLabel>(deviceMessageQueue(), [actor = this->_actor] { dropActor(actor); });
        }
    }

protected:
    void destroyActor() { queueCall<DestroyLabel>(deviceMessageQueue(), this->_actor); }
};

// Rewrites the agents inside an info record to their actors; records without object references
// pass unchanged. The copy is made before the mode test, so the caller may drop its record at once.
template <typename Info> void translateToActors(Info & /*info*/) {}
void translateToActors(BufferViewInfo &info);
void translateToActors(TextureViewInfo &info);
void translateToActors(DescriptorSetInfo &info);
void translateToActors(FramebufferInfo &info);
void translateToActors(InputAssemblerInfo &info);
void translateToActors(PipelineLayoutInfo &info);
void translateToActors(PipelineStateInfo &info);

// Agents whose only calls are initialise and destroy: the initialisation carries a deep copy of
// the info with every agent in it replaced by its actor.
template <typename Base, typename Info, typename InitLabel, typename DestroyLabel, typename DestructLabel>
class InitOnlyAgent : public ResourceAgent<Base, DestroyLabel, DestructLabel> {
public:
    using ResourceAgent<Base, DestroyLabel, DestructLabel>::ResourceAgent;

protected:
    void doInit(const Info &info) override {
        Info copy = info;
        translateToActors(copy);
        queueCall<InitLabel>(deviceMessageQueue(), this->_actor, std::move(copy));
    }
    void doDestroy() override { this->destroyActor(); }
};

} // namespace ox::gfx
