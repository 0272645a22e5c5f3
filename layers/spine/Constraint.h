#pragma once

#include "spine/Updatable.h"

namespace spine {

// A bone or slot constraint of a skeleton: runs in the update cache at its data's order.
class Constraint : public Updatable {
    SPINE_RTTI_DECL

public:
    Constraint() = default;
    ~Constraint() override;
    virtual int getOrder() = 0;
};

} // namespace spine
