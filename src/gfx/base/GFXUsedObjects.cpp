#include "gfx/base/GFXUsedObjects.h"

#include "gfx/base/GFXBuffer.h"
#include "gfx/base/GFXDescriptorSet.h"
#include "gfx/base/GFXFramebuffer.h"
#include "gfx/base/GFXInfos.h"
#include "gfx/base/GFXInputAssembler.h"
#include "gfx/base/GFXRenderPass.h"
#include "gfx/base/GFXTexture.h"

#include <atomic>
#include <cstddef>
#include <utility>

namespace ox::gfx {

uint64_t UsedObjects::newId() {
    // Records live on the recording thread and the render thread alike; 0 is no record's.
    static std::atomic<uint64_t> last{0};
    return last.fetch_add(1, std::memory_order_relaxed) + 1;
}

// The objects stamped with the record's id go with its uses; the emptied record takes a new one.
UsedObjects::UsedObjects(UsedObjects &&other) noexcept
    : _uses(std::move(other._uses)), _signals(std::move(other._signals)), _id(std::exchange(other._id, newId())) {
    other._uses.clear();
    other._signals.clear();
}

UsedObjects &UsedObjects::operator=(UsedObjects &&other) noexcept {
    if (this != &other) {
        release();
        _uses.swap(other._uses);
        _signals.swap(other._signals);
        _id = std::exchange(other._id, newId());
    }
    return *this;
}

void UsedObjects::useInputAssembler(InputAssembler *inputAssembler) {
    if (!inputAssembler || holds(inputAssembler)) return;
    useOne(inputAssembler);
    useAll(inputAssembler->getVertexBuffers());
    use(inputAssembler->getIndexBuffer());
    use(inputAssembler->getIndirectBuffer());
}

void UsedObjects::useFramebuffer(Framebuffer *framebuffer) {
    if (!framebuffer || holds(framebuffer)) return;
    useOne(framebuffer);
    use(framebuffer->getRenderPass());
    useAll(framebuffer->getColorTextures());
    use(framebuffer->getDepthStencilTexture());
    use(framebuffer->getDepthStencilResolveTexture());
}

void UsedObjects::useDescriptorSet(DescriptorSet *descriptorSet) {
    if (!descriptorSet) return;
    if (holds(descriptorSet) && descriptorSet->_entriesHeldAt == descriptorSet->_entryChanges) return;
    useOne(descriptorSet);
    descriptorSet->_entriesHeldAt = descriptorSet->_entryChanges;
    // A layout's descriptors are mostly empty: only what is bound is walked.
    if (descriptorSet->_boundListedAt != descriptorSet->_entryChanges) descriptorSet->listBound();
    for (Buffer *buffer : descriptorSet->_boundBuffers) useOne(buffer);
    for (Texture *texture : descriptorSet->_boundTextures) useOne(texture);
}

void UsedObjects::useNamedBy(const DispatchInfo &info) { use(info.indirectBuffer); }

void UsedObjects::append(UsedObjects &other) {
    if (&other == this) return;
    _uses.insert(_uses.end(), other._uses.begin(), other._uses.end());
    other._uses.clear();
    for (RunSignal &ran : other._signals) _signals.push_back(std::move(ran));
    other._signals.clear();
    other._id = newId();
}

bool UsedObjects::anyDestroyDeferred() const {
    for (const Use &use : _uses) {
        if (use.object->isDestroyDeferred()) return true;
    }
    return false;
}

void UsedObjects::release() {
    if (empty()) return;
    _id = newId();
    // Ending a use may destroy or free an object whose own teardown records nothing here, but the
    // lists are taken out first all the same, so that nothing can reach them half-walked.
    std::vector<Use> uses;
    uses.swap(_uses);
    std::vector<RunSignal> signals;
    signals.swap(_signals);
    for (const Use &use : uses) use.end(use.object);
    signals.clear();
    uses.clear();
    if (_uses.empty()) _uses.swap(uses);
}

RunSignal RecordsAwaitingRun::file(UsedObjects &used) {
    auto ran = std::make_shared<std::atomic<bool>>(false);
    _records.push_back({ran, std::move(used)});
    if (!_spare.empty()) {
        used = std::move(_spare.back());
        _spare.pop_back();
    }
    return RunSignal(std::move(ran));
}

void RecordsAwaitingRun::releaseRun() {
    if (_records.empty()) return;
    // Taken out before any lets go: an object ending may end a command buffer, whose teardown
    // reaches the device agent.
    std::vector<Record> run;
    size_t kept = 0;
    for (Record &record : _records) {
        if (record.ran->load(std::memory_order_acquire)) {
            run.push_back(std::move(record));
        } else {
            if (&_records[kept] != &record) _records[kept] = std::move(record);
            ++kept;
        }
    }
    _records.erase(_records.begin() + static_cast<std::ptrdiff_t>(kept), _records.end());
    for (Record &record : run) {
        record.used.release();
        if (_spare.size() < SPARE_RECORDS) _spare.push_back(std::move(record.used));
    }
}

void RecordsAwaitingRun::releaseAll() {
    while (!_records.empty()) {
        std::vector<Record> all;
        all.swap(_records);
        for (Record &record : all) record.used.release();
    }
}

void SerialReleaseQueue::collect(uint64_t serial, std::function<void()> release) {
    if (!release) return;
    std::lock_guard lock(_mutex);
    _entries.push_back({serial, std::move(release), {}});
}

void SerialReleaseQueue::collect(uint64_t serial, UsedObjects &used) {
    if (used.empty()) return;
    std::lock_guard lock(_mutex);
    _entries.push_back({serial, {}, std::move(used)});
    if (!_spare.empty()) {
        used = std::move(_spare.back());
        _spare.pop_back();
    }
}

void SerialReleaseQueue::releaseUpTo(uint64_t completed) {
    std::vector<Entry> due;
    {
        std::lock_guard lock(_mutex);
        // Filed nearly always in serial order, but not quite (a release filed under the next
        // submission's serial may precede one filed under an earlier one): every entry is looked at.
        size_t kept = 0;
        for (Entry &entry : _entries) {
            if (entry.serial <= completed) {
                due.push_back(std::move(entry));
            } else {
                if (&_entries[kept] != &entry) _entries[kept] = std::move(entry);
                ++kept;
            }
        }
        _entries.erase(_entries.begin() + static_cast<std::ptrdiff_t>(kept), _entries.end());
    }
    if (due.empty()) return;
    for (Entry &entry : due) {
        if (entry.release) entry.release();
        entry.used.release();
    }
    std::lock_guard lock(_mutex);
    for (Entry &entry : due) {
        if (entry.release || _spare.size() >= SPARE_RECORDS) continue;
        _spare.push_back(std::move(entry.used));
    }
}

void SerialReleaseQueue::releaseAll() {
    while (pendingCount() > 0) releaseUpTo(UINT64_MAX);
}

size_t SerialReleaseQueue::pendingCount() const {
    std::lock_guard lock(_mutex);
    return _entries.size();
}

} // namespace ox::gfx
