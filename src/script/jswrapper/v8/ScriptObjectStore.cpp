#include "script/jswrapper/v8/ScriptObjectStore.h"

#include <algorithm>
#include <vector>

#include "base/ProcessLifetime.h"
#include "script/jswrapper/v8/Object.h"
#include "script/jswrapper/v8/ScriptEngine.h"

namespace se {

namespace {

// The stores holding objects: the script engine lets them all go before it cleans up, since a
// store may outlive the engine (a pipeline destroyed after it).
struct HoldingStores {
    std::vector<ScriptObjectStore *> stores;
    bool hooked{false};
};
HoldingStores &holdingStores() {
    static ox::ProcessLifetime<HoldingStores> stores;
    return *stores;
}

void hookEngineCleanup() {
    HoldingStores &all = holdingStores();
    ScriptEngine *engine = ScriptEngine::getInstance();
    if (all.hooked || !engine) return;
    all.hooked = true;
    engine->addBeforeCleanupHook([] {
        HoldingStores &holding = holdingStores();
        holding.hooked = false;
        const std::vector<ScriptObjectStore *> stores = holding.stores;
        for (ScriptObjectStore *store : stores) store->clear();
    });
}

} // namespace

ScriptObjectStore::~ScriptObjectStore() { clear(); }

bool ScriptObjectStore::holds(const Object *object) const {
    return _objects.count(const_cast<Object *>(object)) != 0;
}

void ScriptObjectStore::keep(Object *object) {
    if (!object || !_objects.insert(object).second) return;
    object->incRef();
    object->root();
    if (_objects.size() == 1) {
        holdingStores().stores.push_back(this);
        hookEngineCleanup();
    }
}

void ScriptObjectStore::clear() {
    if (_objects.empty()) return;
    auto &stores = holdingStores().stores;
    stores.erase(std::remove(stores.begin(), stores.end(), this), stores.end());
    // Taken first: letting an object go may run a finalizer that keeps another.
    std::unordered_set<Object *> held;
    held.swap(_objects);
    for (Object *object : held) {
        object->unroot();
        object->decRef();
    }
}

} // namespace se
