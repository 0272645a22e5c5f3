#pragma once
// A pass of a material instance: starts as a copy of its parent pass (uniform values, textures),
// never compiles with instancing, and reports state changes to its owner unless silenced.

#include <optional>

#include "scene/Pass.h"

namespace ox {

class MaterialInstance;

class PassInstance final : public scene::Pass {
public:
    PassInstance(scene::Pass *parent, MaterialInstance *owner);
    ~PassInstance() override;

    void overridePipelineStates(const IPassInfoFull &original, const IPassStates &overrides) override;
    using scene::Pass::tryCompile;
    bool tryCompile(const std::optional<MacroRecord> &defineOverrides) override;
    void beginChangeStatesSilently() override { _dontNotify = true; }
    void endChangeStatesSilently() override { _dontNotify = false; }
    void syncBatchingScheme() override;

    scene::Pass *getParent() const { return _parent; }
    MaterialInstance *getOwner() const { return _owner; }
    // The owner lets go of its passes when it dies; passes held elsewhere then report to no one.
    void clearOwner() { _owner = nullptr; }
    void onStateChange();

private:
    void copyParentTextures();

    IntrusivePtr<scene::Pass> _parent;
    MaterialInstance *_owner{nullptr};
    bool _dontNotify{false};
};

} // namespace ox
