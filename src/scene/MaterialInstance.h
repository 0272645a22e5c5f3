#pragma once
// A per-object copy of a material whose passes accept define and pipeline-state overrides and
// report each change through a rebuild callback, so the sub-model using it can rebuild.

#include <cstdint>
#include <functional>

#include "scene/Material.h"
#include "scene/PassInstance.h"

namespace ox {

struct IMaterialInstanceInfo {
    Material *parent{nullptr};
    int32_t subModelIdx{0};
};

class MaterialInstance final : public Material {
public:
    using RebuildPSOCallback = std::function<void(int32_t, Material *)>;

    explicit MaterialInstance(const IMaterialInstanceInfo &info);
    ~MaterialInstance() override;

    bool destroy() override;
    using Material::recompileShaders;
    void recompileShaders(const MacroRecord &overrides, int32_t passIdx) override;
    using Material::overridePipelineStates;
    // An index neither -1 nor below the pass count does nothing.
    void overridePipelineStates(const IPassStates &overrides, int32_t passIdx) override;
    Material *getParent() const override { return _parent; }
    PassList createPasses() override;

    void onPassStateChange(bool dontNotify);
    void setRebuildPSOCallback(const RebuildPSOCallback &callback) { _rebuildPSOCallback = callback; }
    int32_t getSubModelIdx() const { return _subModelIdx; }

private:
    IntrusivePtr<Material> _parent;
    int32_t _subModelIdx{0};
    RebuildPSOCallback _rebuildPSOCallback;
};

} // namespace ox
