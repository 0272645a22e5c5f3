#pragma once

#include <cstdint>
#include <mutex>
#include <unordered_map>

#include "gfx/base/GFXInfos.h"
#include "gfx/base/GFXObject.h"

namespace ox::gfx {

// Occlusion query results by query id. The backend fills `_results`; readers copy them under `_mutex`.
class QueryPool : public GFXObject {
public:
    QueryPool();
    ~QueryPool() override;

    void initialize(const QueryPoolInfo &info);
    void destroy();

    bool hasResult(uint32_t id) { return _results.count(id) != 0; }
    // An id never reported is recorded with 0.
    uint64_t getResult(uint32_t id) { return _results[id]; }

    QueryType getType() const { return _type; }
    uint32_t getMaxQueryObjects() const { return _maxQueryObjects; }
    bool getForceWait() const { return _forceWait; }

protected:
    // The device agent copies an actor pool's results under its mutex.
    friend class DeviceAgent;
    friend class QueryPoolAgent;

    virtual void doInit(const QueryPoolInfo &info) = 0;
    virtual void doDestroy() = 0;

    QueryType _type{QueryType::OCCLUSION};
    uint32_t _maxQueryObjects{0};
    bool _forceWait{true};
    std::mutex _mutex;
    std::unordered_map<uint32_t, uint64_t> _results;
};

} // namespace ox::gfx
