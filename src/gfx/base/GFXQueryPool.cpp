#include "gfx/base/GFXQueryPool.h"

namespace ox::gfx {

QueryPool::QueryPool() : GFXObject(ObjectType::QUERY_POOL) { _results.max_load_factor(1.0F); }

QueryPool::~QueryPool() = default;

void QueryPool::initialize(const QueryPoolInfo &info) {
    _type = info.type;
    _maxQueryObjects = info.maxQueryObjects;
    _forceWait = info.forceWait;
    doInit(info);
}

void QueryPool::destroy() {
    doDestroy();
    _type = QueryType::OCCLUSION;
    _maxQueryObjects = 0;
}

} // namespace ox::gfx
