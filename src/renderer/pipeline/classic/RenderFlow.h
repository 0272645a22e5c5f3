#pragma once
// A step of a pipeline: runs its stages in priority order for each camera.

#include <cstdint>
#include <string>
#include <vector>

#include "base/Ptr.h"
#include "base/RefCounted.h"

namespace ox {
namespace scene {
class Camera;
} // namespace scene
namespace pipeline {

class RenderPipeline;
class RenderStage;

using RenderStageList = std::vector<IntrusivePtr<RenderStage>>;

struct RenderFlowInfo {
    std::string name;
    uint32_t priority{0};
    uint32_t tag{0};
    RenderStageList stages;
};

class RenderFlow : public RefCounted {
public:
    RenderFlow();
    ~RenderFlow() override;
    RenderFlow(const RenderFlow &) = delete;
    RenderFlow &operator=(const RenderFlow &) = delete;

    virtual bool initialize(const RenderFlowInfo &info);
    // Sorts the stages by priority and activates each.
    virtual void activate(RenderPipeline *pipeline);
    virtual void render(scene::Camera *camera);
    virtual void destroy();

    // The first stage of that exact name in the current order, or null.
    RenderStage *getRenderstageByName(const std::string &name) const;

    RenderPipeline *getPipeline() const { return _pipeline; }
    // This flow's pipeline (or none), noted by it so that its end reaches this flow.
    void namePipeline(RenderPipeline *pipeline);
    void pipelineEnded() { _pipeline = nullptr; }
    // Stages activated with this flow name it without holding it: noted while they do, so that
    // they forget it when it goes.
    void noteNaming(RenderStage *stage, bool naming);
    const std::string &getName() const { return _name; }
    void setName(const std::string &name) { _name = name; }
    uint32_t getPriority() const { return _priority; }
    void setPriority(uint32_t priority) { _priority = priority; }
    uint32_t getTag() const { return _tag; }
    void setTag(uint32_t tag) { _tag = tag; }
    const RenderStageList &getStages() const { return _stages; }
    void setStages(const RenderStageList &stages);

protected:
    RenderStageList _stages;
    std::string _name;
    RenderPipeline *_pipeline{nullptr};
    std::vector<RenderStage *> _namingStages;
    uint32_t _priority{0};
    uint32_t _tag{0};
};

} // namespace pipeline
} // namespace ox
