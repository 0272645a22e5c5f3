#pragma once

#include "spine/RTTI.h"
#include "spine/SpineObject.h"

namespace spine {

// Something the skeleton's update cache runs in order: a bone or a constraint.
class Updatable : public SpineObject {
    SPINE_RTTI_DECL_BASE

public:
    Updatable() = default;
    ~Updatable() override;
    virtual void update() = 0;
    virtual bool isActive() = 0;
    virtual void setActive(bool value) = 0;
};

} // namespace spine
