#pragma once

#include <cstdint>
#include <vector>

#include "base/RefCounted.h"
#include "gfx/base/GFXInfos.h"
#include "gfx/base/GFXObject.h"

namespace ox::gfx {

class Queue : public GFXObject, public RefCounted {
public:
    Queue();
    ~Queue() override;

    void initialize(const QueueInfo &info);
    void destroy();

    virtual void submit(CommandBuffer *const *cmdBuffs, uint32_t count) = 0;
    void submit(const CommandBufferList &cmdBuffs) { submit(cmdBuffs.data(), static_cast<uint32_t>(cmdBuffs.size())); }

    QueueType getType() const { return _type; }

protected:
    virtual void doInit(const QueueInfo &info) = 0;
    virtual void doDestroy() = 0;

    QueueType _type{QueueType::GRAPHICS};
};

} // namespace ox::gfx
