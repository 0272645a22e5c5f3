#pragma once

#include <vector>

#include "base/RefCounted.h"
#include "gfx/base/GFXInfos.h"
#include "gfx/base/GFXObject.h"

namespace ox::gfx {

class PipelineLayout : public GFXObject, public RefCounted {
public:
    PipelineLayout();
    ~PipelineLayout() override;

    void initialize(const PipelineLayoutInfo &info);
    void destroy();

    const std::vector<DescriptorSetLayout *> &getSetLayouts() const { return _setLayouts; }

protected:
    virtual void doInit(const PipelineLayoutInfo &info) = 0;
    virtual void doDestroy() = 0;

    std::vector<DescriptorSetLayout *> _setLayouts;

private:
    HeldReferences _held; // the set layouts while it names them
};

} // namespace ox::gfx
