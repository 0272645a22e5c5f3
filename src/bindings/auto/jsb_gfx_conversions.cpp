#include "bindings/auto/jsb_gfx_conversions.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <memory>
#include <mutex>
#include <new>
#include <thread>
#include <unordered_map>
#include <vector>

#include "base/EngineServices.h"
#include "base/Log.h"
#include "base/ProcessLifetime.h"
#include "base/Scheduler.h"
#include "script/jswrapper/v8/NativePtrToObjectMap.h"
#include "script/jswrapper/v8/ScriptEngine.h"

namespace ox::gfx::bind {

namespace {
void destroyDeviceOwned();
} // namespace

Device *deviceFor(const DeviceInfo &info) {
    // Whichever device script gets, what script holds of it is let go when it is destroyed.
    Device::addDestroyListener(&destroyDeviceOwned);
    if (Device *existing = Device::getInstance()) return existing;
    // A new device holds one reference on itself: the process's, until it is released.
    return DeviceManager::create(info);
}

namespace {

using ox::bindgen::List;
using ox::bindgen::ListWithNulls;

bool refused(const char *what) {
    OX_LOGE("gfx: %s", what);
    return false;
}

// What script made and the device owns; touched on the script thread only.
struct DeviceOwned {
    std::vector<Swapchain *> swapchains;
    std::vector<QueryPool *> pools;
};
DeviceOwned &deviceOwned() {
    static ProcessLifetime<DeviceOwned> owned;
    return *owned;
}

// Script objects of the kinds the device owns and deletes stop naming their native objects.
void letGoOfScriptObjects() {
    if (!se::NativePtrToObjectMap::isValid()) return;
    const se::Class *kinds[] = {
        JSBClassType::findClass<Swapchain>(nullptr),      JSBClassType::findClass<QueryPool>(nullptr),
        JSBClassType::findClass<Sampler>(nullptr),        JSBClassType::findClass<GeneralBarrier>(nullptr),
        JSBClassType::findClass<TextureBarrier>(nullptr), JSBClassType::findClass<BufferBarrier>(nullptr),
    };
    std::vector<se::Object *> objects;
    for (const auto &[ptr, obj] : se::NativePtrToObjectMap::instance()) {
        // Barriers and samplers script constructed belong to their script objects.
        const se::PrivateObjectBase *holder = obj->getPrivateObject();
        if (holder && holder->holdsSharedOwnership()) continue;
        const se::Class *cls = obj->_getClass();
        for (const se::Class *kind : kinds) {
            if (kind && cls && cls->isKindOf(kind)) {
                objects.push_back(obj);
                break;
            }
        }
    }
    for (se::Object *obj : objects) {
        // Views into the cached object (its info) end with it.
        ox::bindgen::endViewsOf(obj->getPrivateData());
        obj->clearPrivateData();
    }
}

// The device's own queue, command buffer and query pool go with it: script objects that name
// them (device.queue, device.commandBuffer) stop naming them.
void letGoOfDefaultObjects(Device *device) {
    if (!device || !se::NativePtrToObjectMap::isValid()) return;
    std::vector<se::Object *> objects;
    for (void *native : {static_cast<void *>(device->getQueue()), static_cast<void *>(device->getCommandBuffer()),
                         static_cast<void *>(device->getQueryPool())}) {
        if (!native) continue;
        for (auto it = se::NativePtrToObjectMap::find(native);
             it != se::NativePtrToObjectMap::end() && it->first == native; ++it) {
            objects.push_back(it->second);
        }
    }
    for (se::Object *obj : objects) obj->clearPrivateData();
}

void destroyDeviceOwned() {
    letGoOfScriptObjects();
    DeviceOwned &owned = deviceOwned();
    Device *device = Device::getInstance();
    letGoOfDefaultObjects(device);
    for (Swapchain *swapchain : owned.swapchains) {
        if (device) device->forgetSwapchain(swapchain);
        swapchain->destroy();
        delete swapchain;
    }
    for (QueryPool *pool : owned.pools) {
        pool->destroy();
        delete pool;
    }
    owned = {};
}

template <typename T>
void keep(std::vector<T *> &list, T *object) {
    Device::addDestroyListener(&destroyDeviceOwned);
    list.push_back(object);
}

} // namespace

void ownedByDevice(Swapchain *swapchain) { keep(deviceOwned().swapchains, swapchain); }
void ownedByDevice(QueryPool *pool) { keep(deviceOwned().pools, pool); }

bool retRaw(se::State &s, Texture *texture) {
    const void *raw = texture->getRaw();
    if (!raw) {
        s.result().setNull();
        return true;
    }
    if (raw == texture) return ox::bindgen::retPtr(s.result(), texture);
    constexpr const char *KEPT = "__raw";
    se::Object *self = s.receiver();
    se::Value kept;
    if (self && self->getProperty(KEPT, &kept) && kept.isObject()) {
        s.result() = kept;
        return true;
    }
    se::Class *cls = JSBClassType::findClass<Texture>(nullptr);
    se::Object *standIn = cls ? se::Object::createObjectWithClass(cls) : nullptr;
    if (!standIn) return false;
    s.result().setObject(standIn, true);
    if (self) self->defineOwnProperty(KEPT, s.result(), false, false, false);
    se::conversions::runScriptCtor(cls, standIn);
    return true;
}

namespace {

// Script's buffers and textures with the bytes each was last charged; touched on the script
// thread only. An entry whose object has ended is dropped when the ledger is recounted, or
// replaced by the object made at its address.
struct Charge {
    ObjectType type;
    uint32_t id;
    uint64_t bytes;
};
struct ScriptLedger {
    std::unordered_map<const GFXObject *, Charge> charges;
    uint64_t total{0}; // at least what the live objects hold: ended ones count until a recount
};

ScriptLedger &ledger() {
    static ProcessLifetime<ScriptLedger> instance;
    return *instance;
}

uint64_t bytesNow(const GFXObject *object, ObjectType type) {
    if (type == ObjectType::BUFFER) return static_cast<const Buffer *>(object)->getSize();
    const auto *texture = static_cast<const Texture *>(object);
    return texture->isTextureView() || texture->getSize() == 0 ? 0 : bytesOf(texture->getInfo());
}

void recount(ScriptLedger &l) {
    l.total = 0;
    std::erase_if(l.charges, [](const auto &entry) {
        return !GFXObject::isLive(entry.first, entry.second.type, entry.second.id);
    });
    for (auto &[object, charge] : l.charges) l.total += charge.bytes = bytesNow(object, charge.type);
}

uint64_t chargedTo(const ScriptLedger &l, const GFXObject *object) {
    const auto it = l.charges.find(object);
    return it != l.charges.end() && it->second.id == object->getObjectID() ? it->second.bytes : 0;
}

} // namespace

uint64_t bytesOf(const BufferInfo &info) {
    // A size past what the device holds makes an empty buffer (the device says so): nothing to charge.
    const Device *device = Device::getInstance();
    return device && info.size > device->getMaxBufferSize(info.memUsage) ? 0 : info.size;
}
uint64_t bytesOf(const BufferViewInfo & /*info*/) { return 0; }
uint64_t bytesOf(const TextureInfo &info) {
    // By bands of four rows (a block row of the compressed formats), in 64 bits: a whole level of
    // the largest texture does not fit formatSize's 32.
    const uint64_t bands = (uint64_t{info.height} + 3) / 4;
    const uint64_t level = uint64_t{formatSize(info.format, info.width, 4, 1)} * bands * std::max(info.depth, 1U);
    const uint64_t layers = std::max(info.layerCount, 1U) * uint64_t{std::max(static_cast<uint32_t>(info.samples), 1U)};
    // Each level below the first holds a quarter of the one above: a third more in all.
    return level * layers * (info.levelCount > 1 ? 4 : 3) / 3;
}
uint64_t bytesOf(const TextureViewInfo & /*info*/) { return 0; }

bool fitsScriptBudget(const GFXObject *object, uint64_t bytes, const char *what) {
    ScriptLedger &l = ledger();
    const auto fits = [&] {
        const uint64_t held = object ? chargedTo(l, object) : 0;
        return bytes <= SCRIPT_MEMORY_BUDGET && l.total - std::min(held, l.total) + bytes <= SCRIPT_MEMORY_BUDGET;
    };
    if (fits()) return true;
    recount(l);
    if (fits()) return true;
    OX_LOGE("%s: %llu bytes refused: the buffers and textures script made hold %llu MiB of its %llu MiB device "
            "memory budget",
            what, static_cast<unsigned long long>(bytes), static_cast<unsigned long long>(l.total >> 20),
            static_cast<unsigned long long>(SCRIPT_MEMORY_BUDGET >> 20));
    return false;
}

void chargeScriptBudget(GFXObject *object, uint64_t bytes) {
    if (!object) return;
    ScriptLedger &l = ledger();
    Charge &charge = l.charges[object];
    // An entry of an object that ended at this address no longer counts.
    const uint64_t before = charge.id == object->getObjectID() ? charge.bytes : 0;
    l.total = l.total - std::min(before, l.total) + bytes;
    charge = {object->getObjectType(), object->getObjectID(), bytes};
}

bool resizeFromScript(Buffer *buffer, uint32_t size) {
    // A size the device refuses is refused by the buffer itself, which keeps its own.
    if (buffer->isMadeForScript() && bytesOf(BufferInfo{.memUsage = buffer->getMemUsage(), .size = size}) != 0) {
        if (!fitsScriptBudget(buffer, size, "gfx.Buffer.resize")) return true;
        chargeScriptBudget(buffer, size);
    }
    buffer->resize(size);
    return true;
}

bool resizeFromScript(Texture *texture, uint32_t width, uint32_t height) {
    if (texture->isMadeForScript() && !texture->isTextureView()) {
        TextureInfo info = texture->getInfo();
        info.width = width;
        info.height = height;
        if (!fitsScriptBudget(texture, bytesOf(info), "gfx.Texture.resize")) return true;
        chargeScriptBudget(texture, bytesOf(info));
    }
    texture->resize(width, height);
    return true;
}

const char *stateRefusal(const GFXObject *self, const char *member) {
    if (!self->isMadeForScript()) return "the engine made the object, and only the engine sets it up and ends it";
    if (std::strcmp(member, "initialize") == 0 && self->isNamed()) {
        return "live objects still name it: make a new one instead";
    }
    return nullptr;
}

const char *stateRefusal(const Device * /*self*/, const char * /*member*/) {
    return "the engine made the device and draws every frame with it";
}

bool sevalue_to_native(const se::Value &v, NoArray * /*out*/, se::Object * /*ctx*/) { return v.isNullOrUndefined(); }

bool countOfNothing(uint32_t count) { return count == 0 || refused("a count of elements that were not given"); }

bool flushCommands(Device *device, const ListWithNulls<CommandBuffer *> &list) {
    // An empty entry names no commands; the device takes every buffer it is given as one to replay.
    std::vector<CommandBuffer *> given;
    given.reserve(list.items.size());
    std::copy_if(list.items.begin(), list.items.end(), std::back_inserter(given), [](CommandBuffer *c) { return c; });
    device->flushCommands(given.data(), static_cast<uint32_t>(given.size()));
    return true;
}

bool acquire(Device *device, const ListWithNulls<Swapchain *> &list) {
    device->acquire(list.items.data(), static_cast<uint32_t>(list.items.size()));
    return true;
}

bool copyTexture(CommandBuffer *cmd, Texture *src, Texture *dst, const TextureCopy *region, uint32_t count) {
    if (!countFits(count, region)) return refused("copyTexture: more regions counted than given");
    if (count && (!src || !dst)) return refused("copyTexture needs both textures");
    cmd->copyTexture(src, dst, region, count);
    return true;
}

bool blitTexture(CommandBuffer *cmd, Texture *src, Texture *dst, const TextureBlit *region, uint32_t count,
                 uint32_t filter) {
    if (!countFits(count, region)) return refused("blitTexture: more regions counted than given");
    if (count && (!src || !dst)) return refused("blitTexture needs both textures");
    cmd->blitTexture(src, dst, region, count, static_cast<Filter>(filter));
    return true;
}

bool blitTexture(CommandBuffer *cmd, Texture *src, Texture *dst, const List<TextureBlit> &regions, uint32_t filter) {
    if (regions.size() && (!src || !dst)) return refused("blitTexture needs both textures");
    cmd->blitTexture(src, dst, regions.items, static_cast<Filter>(filter));
    return true;
}

bool bindDescriptorSet(CommandBuffer *cmd, uint32_t set, DescriptorSet *ds, uint32_t count,
                       const ox::bindgen::RawView &offsets) {
    if (count > offsets.length / sizeof(uint32_t)) return refused("bindDescriptorSet: more offsets counted than given");
    // Copied: a typed array's view need not be aligned for 32-bit reads.
    std::vector<uint32_t> values;
    try {
        values.resize(count);
    } catch (const std::bad_alloc &) {
        return refused("bindDescriptorSet: out of memory");
    }
    if (count) std::memcpy(values.data(), offsets.data, count * sizeof(uint32_t));
    return bindDescriptorSet(cmd, set, ds, List<uint32_t>{std::move(values)});
}

bool sevalue_to_native(const se::Value &v, Offsets *out, se::Object * /*ctx*/) {
    if (!v.isObject() || !v.toObject()->isTypedArray()) return ox::bindgen::arg(v, &out->list);
    ox::bindgen::RawView bytes;
    if (!ox::bindgen::arg(v, &bytes)) return false;
    try {
        out->list.items.resize(bytes.length / sizeof(uint32_t));
    } catch (const std::bad_alloc &) {
        return false;
    }
    if (!out->list.items.empty()) std::memcpy(out->list.items.data(), bytes.data, out->list.items.size() * sizeof(uint32_t));
    return true;
}

bool bindDescriptorSet(CommandBuffer *cmd, uint32_t set, DescriptorSet *ds, const List<uint32_t> &offsets) {
    // No set (null) unbinds the place: the command buffers bind nothing there.
    cmd->bindDescriptorSet(set, ds, offsets.items);
    return true;
}

bool beginRenderPass(CommandBuffer *cmd, RenderPass *pass, Framebuffer *fbo, const Rect &area, const Color *color,
                     float depth, uint32_t stencil) {
    std::vector<Color> colors;
    if (color) colors.push_back(*color);
    cmd->beginRenderPass(pass, fbo, area, colors, depth, stencil);
    return true;
}

bool pipelineBarrier(CommandBuffer *cmd, GeneralBarrier *barrier, const List<BufferBarrier *> &bufferBarriers,
                     const List<Buffer *> &buffers, const List<TextureBarrier *> &textureBarriers,
                     const List<Texture *> &textures) {
    cmd->pipelineBarrier(barrier, bufferBarriers.items, buffers.items, textureBarriers.items, textures.items);
    return true;
}

bool setTarget(BlendState *state, int32_t index, const BlendTarget &target) {
    if (index < 0 || static_cast<uint32_t>(index) >= ox::bindgen::MAX_LIST_LENGTH) {
        return refused("setTarget: a target index past the longest list of targets");
    }
    const auto i = static_cast<size_t>(index);
    if (state->targets.size() <= i) state->targets.resize(i + 1);
    state->targets[i] = target;
    return true;
}

namespace {

// The script functions native command functions stand for. `live` is the script thread's; the
// tickets of dropped native functions come back through `released` from any thread.
struct ScriptCommands {
    struct Entry {
        se::Value fn;
        se::Value self;
    };
    std::thread::id scriptThread;
    uint64_t lastId{0};
    bool hooked{false};
    std::unordered_map<uint64_t, Entry> live;
    std::mutex mutex;
    std::vector<uint64_t> released;
};
ScriptCommands &scriptCommands() {
    static ProcessLifetime<ScriptCommands> commands;
    return *commands;
}

void dropReleased() {
    ScriptCommands &c = scriptCommands();
    std::vector<uint64_t> ids;
    {
        std::lock_guard lock(c.mutex);
        ids.swap(c.released);
    }
    for (uint64_t id : ids) c.live.erase(id);
}

struct Ticket {
    explicit Ticket(uint64_t ticketId) : id(ticketId) {}
    Ticket(const Ticket &) = delete;
    Ticket &operator=(const Ticket &) = delete;
    uint64_t id;
    ~Ticket() {
        ScriptCommands &c = scriptCommands();
        std::lock_guard lock(c.mutex);
        c.released.push_back(id);
    }
};

void runScriptCommand(const std::shared_ptr<Ticket> &ticket, void *pointer) {
    ScriptCommands &c = scriptCommands();
    if (std::this_thread::get_id() != c.scriptThread) {
        // Brought to the script thread; the ticket keeps the function until it has run there.
        if (const std::shared_ptr<Scheduler> scheduler = engineScheduler()) {
            scheduler->performFunctionInOrvixThread([ticket, pointer] { runScriptCommand(ticket, pointer); });
        }
        return;
    }
    const uint64_t id = ticket->id;
    auto it = c.live.find(id);
    if (it == c.live.end()) return;
    const ScriptCommands::Entry entry = it->second;
    se::ValueList args(1);
    if (pointer) args[0].setUint64(reinterpret_cast<uintptr_t>(pointer));
    if (!entry.fn.toObject()->call(args, entry.self.isObject() ? entry.self.toObject() : nullptr)) {
        se::ScriptEngine::getInstance()->clearException();
    }
}

} // namespace

bool sevalue_to_native(const se::Value &v, ScriptFunction *out, se::Object * /*ctx*/) {
    return ox::bindgen::callableFrom(v, &out->fn);
}

bool customCommand(se::State &s, CommandBuffer *cmd, const ScriptFunction &execute) {
    if (!execute.fn.isObject()) {
        cmd->customCommand(CustomCommand{});
        return true;
    }
    ScriptCommands &c = scriptCommands();
    dropReleased();
    if (!c.hooked) {
        // The functions die with the script engine that made them.
        se::ScriptEngine::getInstance()->addBeforeCleanupHook([] {
            ScriptCommands &commands = scriptCommands();
            dropReleased();
            commands.live.clear();
            commands.hooked = false;
        });
        c.hooked = true;
    }
    c.scriptThread = std::this_thread::get_id();
    const uint64_t id = ++c.lastId;
    ScriptCommands::Entry &entry = c.live[id];
    entry.fn.setObject(execute.fn.toObject(), true);
    if (se::Object *self = s.receiver()) entry.self.setObject(self, true);
    auto ticket = std::make_shared<Ticket>(id);
    cmd->customCommand([ticket](void *pointer) { runScriptCommand(ticket, pointer); });
    return true;
}

size_t liveScriptCommands() {
    dropReleased();
    return scriptCommands().live.size();
}

bool submit(Queue *queue, const ListWithNulls<CommandBuffer *> &list) {
    queue->submit(list.items);
    return true;
}

} // namespace ox::gfx::bind
