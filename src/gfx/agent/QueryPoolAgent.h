#pragma once

#include "gfx/agent/ResourceAgent.h"
#include "gfx/agent/internal/Labels.h"
#include "gfx/base/GFXQueryPool.h"

namespace ox::gfx {

class QueryPoolAgent final : public ResourceAgent<QueryPool, labels::QueryDestruct> {
public:
    // Mirrors the actor's type and capacity, so a default pool the actor device initialised
    // itself reports them without a second initialisation.
    explicit QueryPoolAgent(QueryPool *actor);

    void clearActor() { _actor = nullptr; }

    // Replaces this pool's results with what the actor holds now, under the actor's lock.
    void copyResultsFrom(QueryPool *actorPool);

protected:
    void doInit(const QueryPoolInfo &info) override;
    void doDestroy() override;
};

} // namespace ox::gfx
