#include "gfx/base/GFXObject.h"

#include <mutex>
#include <unordered_map>

#include "base/RefCounted.h"

namespace ox::gfx {

namespace {
// One counter for every gfx object of the process. gfx objects are made on one thread at a time.
uint32_t gObjectIdCounter = 65536;

// Every gfx object that exists, with its type and id. Objects may end on the render thread.
struct LiveObject {
    ObjectType type;
    uint32_t id;
};
struct LiveObjects {
    std::mutex mutex;
    std::unordered_map<const GFXObject *, LiveObject> types;
};
LiveObjects &liveObjects() {
    static auto *live = new LiveObjects(); // never ends: objects may end during the process's exit
    return *live;
}
} // namespace

void retain(RefCounted *object) {
    if (object) object->addRef();
}

void release(RefCounted *object) {
    if (object) object->release();
}

GFXObject::GFXObject(ObjectType type) : _objectType(type), _objectID(++gObjectIdCounter) {
    LiveObjects &live = liveObjects();
    std::lock_guard lock(live.mutex);
    live.types[this] = {type, _objectID};
}

std::atomic<uint64_t> GFXObject::endings{0};
std::atomic<uint64_t> GFXObject::deferrals{0};

GFXObject::~GFXObject() {
    LiveObjects &live = liveObjects();
    std::lock_guard lock(live.mutex);
    live.types.erase(this);
    endings.fetch_add(1, std::memory_order_release);
}

bool GFXObject::isLive(const GFXObject *object, ObjectType type) {
    LiveObjects &live = liveObjects();
    std::lock_guard lock(live.mutex);
    auto it = live.types.find(object);
    return it != live.types.end() && (type == ObjectType::UNKNOWN || it->second.type == type);
}

bool GFXObject::isLive(const GFXObject *object, ObjectType type, uint32_t id) {
    LiveObjects &live = liveObjects();
    std::lock_guard lock(live.mutex);
    auto it = live.types.find(object);
    return it != live.types.end() && it->second.id == id && (type == ObjectType::UNKNOWN || it->second.type == type);
}

} // namespace ox::gfx
