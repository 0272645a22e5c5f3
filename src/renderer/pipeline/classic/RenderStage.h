#pragma once
// A step of a flow: fills render queues from what culling found and records them. Concrete
// stages copy their queue descriptions in initialize and build the queues in activate.

#include <cstdint>
#include <string>
#include <vector>

#include "base/Ptr.h"
#include "base/RefCounted.h"
#include "gfx/base/GFXInfos.h"

namespace ox {
namespace gfx {
class Device;
class InputAssembler;
} // namespace gfx
namespace scene {
class Camera;
} // namespace scene
namespace pipeline {

class RenderFlow;
class RenderPipeline;
class RenderQueue;

class RenderQueueDesc : public RefCounted {
public:
    bool isTransparent{false};
    uint32_t sortMode{0}; // 0 front to back, 1 back to front; other values as 0
    std::vector<std::string> stages;
};
using RenderQueueDescList = std::vector<IntrusivePtr<RenderQueueDesc>>;

struct RenderStageInfo {
    std::string name;
    uint32_t priority{0};
    uint32_t tag{0};
    RenderQueueDescList renderQueues;
};

// The stage info of a scene stage drawing the "default" phase opaque front to back, then it and
// the planar shadows transparent back to front.
RenderStageInfo opaqueThenTransparentStageInfo(std::string name, uint32_t priority);

class RenderStage : public RefCounted {
public:
    RenderStage();
    ~RenderStage() override;
    RenderStage(const RenderStage &) = delete;
    RenderStage &operator=(const RenderStage &) = delete;

    virtual void activate(RenderPipeline *pipeline, RenderFlow *flow);
    virtual bool initialize(const RenderStageInfo &info);
    virtual void destroy();
    virtual void render(scene::Camera * /*camera*/) {}

    // The queues of the descriptions, in order, each with the occlusion-query flag given; they
    // replace the queues of an earlier activation.
    void createRenderQueues(bool useOcclusionQuery);
    // Whether a pipeline can hold stages and flows: it has a device and its scene data (a base
    // pipeline has none, a destroyed one no longer has it).
    static bool canHost(const RenderPipeline *pipeline);
    // Whether the stage can draw for the camera: its pipeline can host it and has started.
    bool canRender(const scene::Camera *camera) const;

    RenderFlow *getFlow() const { return _flow; }
    // The pipeline or flow this stage was activated with went (see RenderPipeline::noteNaming):
    // it names none any more and draws nothing.
    void pipelineEnded();
    void flowEnded();
    bool outlivedItsPipeline() const { return _outlived; }
    RenderPipeline *getPipeline() const { return _pipeline; }
    const std::string &getName() const { return _name; }
    void setName(const std::string &name) { _name = name; }
    uint32_t getPriority() const { return _priority; }
    void setPriority(uint32_t priority) { _priority = priority; }
    uint32_t getTag() const { return _tag; }
    void setTag(uint32_t tag) { _tag = tag; }
    const RenderQueueDescList &getRenderQueueDescs() const { return _renderQueueDescriptors; }
    const std::vector<RenderQueue *> &getRenderQueues() const { return _renderQueues; }

protected:
    // Fills _queuesFor with the queues that take a pass of `phase`, by whether it blends
    // (isBlended): nothing else decides it, so a walk over every pass asks once.
    void findQueuesFor(uint32_t phase);
    // Whether the queues as the last walk over the render objects filled and sorted them hold
    // for this frame: culling has since found the scene reading as it did when it made the list
    // they came from, and they are as the walk left them. noteQueuesFilled() after each walk.
    bool queuesStillHold();
    void noteQueuesFilled();

    std::vector<RenderQueue *> _queuesFor[2];
    gfx::Rect _renderArea;
    gfx::InputAssembler *_inputAssembler{nullptr};
    RenderQueueDescList _renderQueueDescriptors;
    std::vector<RenderQueue *> _renderQueues; // owned
    RenderPipeline *_pipeline{nullptr};
    RenderFlow *_flow{nullptr};
    bool _outlived{false};
    gfx::Device *_device{nullptr};
    std::string _name;
    uint32_t _priority{0};
    uint32_t _tag{0};
    std::vector<gfx::Color> _clearColors{4};

private:
    // The render objects' version and confirmation at the last walk, and its queues' sizes.
    uint64_t _filledAtVersion{0};
    uint64_t _filledAtConfirmation{0};
    std::vector<size_t> _filledSizes;
};

} // namespace pipeline
} // namespace ox
