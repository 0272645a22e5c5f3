#include "base/IssuedHandles.h"
#include "base/ProcessLifetime.h"

#include <mutex>
#include <unordered_map>

namespace ox {
namespace {

struct Registry {
    std::mutex mutex;
    uint64_t lastId{0};
    std::unordered_map<uint64_t, void *> byId;
    std::unordered_map<void *, uint64_t> byHandle;
};

Registry &registry() {
    static ProcessLifetime<Registry> r;
    return *r;
}

} // namespace

uint64_t issueHandle(void *handle) {
    if (!handle) return 0;
    Registry &r = registry();
    std::lock_guard lock(r.mutex);
    auto [it, added] = r.byHandle.try_emplace(handle, 0);
    if (added) {
        it->second = ++r.lastId;
        r.byId.emplace(it->second, handle);
    }
    return it->second;
}

void revokeHandle(void *handle) {
    Registry &r = registry();
    std::lock_guard lock(r.mutex);
    auto it = r.byHandle.find(handle);
    if (it == r.byHandle.end()) return;
    r.byId.erase(it->second);
    r.byHandle.erase(it);
}

void *issuedHandle(uint64_t id) {
    Registry &r = registry();
    std::lock_guard lock(r.mutex);
    auto it = r.byId.find(id);
    return it == r.byId.end() ? nullptr : it->second;
}

uint64_t handleId(void *handle) {
    if (!handle) return 0;
    Registry &r = registry();
    std::lock_guard lock(r.mutex);
    auto it = r.byHandle.find(handle);
    return it == r.byHandle.end() ? 0 : it->second;
}

} // namespace ox
