#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <type_traits>
#include <utility>
#include <vector>

#include "gfx/base/GFXObject.h"

namespace ox::gfx {

class InputAssembler;
class Framebuffer;
class DescriptorSet;
struct DispatchInfo;

// Held by a layer behind another (the Metal backend behind the device agent) for a record of
// the layer in front, which keeps the objects its commands name: ending it (destroyed, or
// signalled) tells the front that those commands have run and the record may let go. Moved, never
// copied; any thread may end it.
class RunSignal {
public:
    RunSignal() = default;
    explicit RunSignal(std::shared_ptr<std::atomic<bool>> ran) : _ran(std::move(ran)) {}
    RunSignal(RunSignal &&) noexcept = default;
    RunSignal &operator=(RunSignal &&other) noexcept {
        if (this != &other) {
            signal();
            _ran = std::move(other._ran);
        }
        return *this;
    }
    RunSignal(const RunSignal &) = delete;
    RunSignal &operator=(const RunSignal &) = delete;
    ~RunSignal() { signal(); }

    void signal() {
        if (_ran) std::exchange(_ran, nullptr)->store(true, std::memory_order_release);
    }
    explicit operator bool() const { return _ran != nullptr; }

private:
    std::shared_ptr<std::atomic<bool>> _ran;
};

// What the commands of one recording name: each object is held by one reference and one command
// use until release(), so that script dropping or destroying it meanwhile cannot pull it from
// under the commands; a destroy() in between runs when its last use ends. A record takes each
// object once however many commands name it: the object carries the id of the record that took
// it last (its stamp), and a record whose id it carries holds it already. Each record, and each
// emptied one, gets an id no record had before, so an object made at the address of an ended
// one, or held by another record in between, is taken again. One record per command buffer,
// reused from recording to recording; recording a use allocates only when the record outgrows
// every earlier one.
class UsedObjects {
public:
    UsedObjects() : _id(newId()) {}
    UsedObjects(UsedObjects &&other) noexcept;
    UsedObjects &operator=(UsedObjects &&other) noexcept;
    UsedObjects(const UsedObjects &) = delete;
    UsedObjects &operator=(const UsedObjects &) = delete;
    ~UsedObjects() { release(); }

    // Null is skipped. An input assembler, framebuffer or descriptor set is used with what it
    // names, whose destroy() would pull it from under the commands just the same: an assembler's
    // buffers, a framebuffer's pass and textures, a set's buffers and textures (taken again when
    // the set's entries changed since the record took them).
    template <typename T> void use(T *object) {
        using Class = std::remove_const_t<T>;
        auto *counted = const_cast<Class *>(object);
        if constexpr (std::is_base_of_v<InputAssembler, Class>) {
            useInputAssembler(counted);
        } else if constexpr (std::is_base_of_v<Framebuffer, Class>) {
            useFramebuffer(counted);
        } else if constexpr (std::is_base_of_v<DescriptorSet, Class>) {
            useDescriptorSet(counted);
        } else {
            useOne(counted);
        }
    }
    // Each of `count` objects; a null list uses none.
    template <typename T> void useEach(T *const *objects, uint32_t count) {
        for (uint32_t i = 0; objects && i < count; ++i) use(objects[i]);
    }
    template <typename List> void useAll(const List &objects) {
        for (auto *object : objects) use(object);
    }
    // The objects a value record names.
    void useNamedBy(const DispatchInfo &info);
    // Takes over every use of `other`, which is left empty.
    void append(UsedObjects &other);
    // Ends `ran` when the record lets go, after its own uses: the front's commands ran with them.
    void keep(RunSignal ran) {
        if (ran) _signals.push_back(std::move(ran));
    }
    // Whether this record holds the object.
    bool holds(const GFXObject *object) const { return object && object->_heldBy == _id; }

    // Ends every use, oldest first, running the destroys that waited; the storage stays.
    void release();
    bool empty() const { return _uses.empty() && _signals.empty(); }
    size_t size() const { return _uses.size(); }
    // Whether a destroy() of an object in use waits on the uses: what holds them past their
    // recording (a kept run of commands) names something meant to be gone.
    bool anyDestroyDeferred() const;

private:
    // T is the object's gfx class (Buffer, PipelineState, ...): the one whose destroy() waits.
    template <typename T> void useOne(T *object) {
        static_assert(std::is_base_of_v<GFXObject, T> && std::is_base_of_v<RefCounted, T>,
                      "only counted gfx objects are held for commands");
        if (!object || object->_heldBy == _id) return;
        object->_heldBy = _id;
        object->beginCommandUse();
        object->addRef(); // not null here: no call through gfx::retain
        _uses.push_back({object, &endUse<T>});
    }
    void useInputAssembler(InputAssembler *inputAssembler);
    void useFramebuffer(Framebuffer *framebuffer);
    void useDescriptorSet(DescriptorSet *descriptorSet);
    // An id no record has had, for a record that holds nothing yet.
    static uint64_t newId();

    struct Use {
        GFXObject *object;
        void (*end)(GFXObject *object);
    };
    template <typename T> static void endUse(GFXObject *object) {
        auto *typed = static_cast<T *>(object);
        if (typed->endCommandUse()) typed->destroy();
        gfx::release(typed);
    }

    std::vector<Use> _uses;
    std::vector<RunSignal> _signals;
    uint64_t _id;
};

// The records of a layer in front (the device agent) whose commands the layer behind has yet to
// run: each lets go, on the front's own thread, once the signal handed on with it has ended.
// Used on one thread; the signals end on any.
class RecordsAwaitingRun {
public:
    RecordsAwaitingRun() = default;
    RecordsAwaitingRun(const RecordsAwaitingRun &) = delete;
    RecordsAwaitingRun &operator=(const RecordsAwaitingRun &) = delete;
    ~RecordsAwaitingRun() { releaseAll(); }

    // Takes the uses of `used`, which is left empty for its next recording; the signal goes to
    // the layer that runs the commands.
    RunSignal file(UsedObjects &used);
    // Lets go of the records whose commands have run, oldest first.
    void releaseRun();
    // Lets go of every record (nothing runs any more).
    void releaseAll();
    size_t pendingCount() const { return _records.size(); }

private:
    struct Record {
        std::shared_ptr<std::atomic<bool>> ran;
        UsedObjects used;
    };
    static constexpr size_t SPARE_RECORDS = 4;

    std::vector<Record> _records;
    // Emptied records, whose storage goes back to the next recording filed.
    std::vector<UsedObjects> _spare;
};

// Releases that wait for a serial to complete (a device's submission timeline): each runs once
// the serial it was filed under has completed, in the order they were filed. Any thread may file;
// the releases run on the thread that asks for them, outside the lock, so one may file more
// (those wait for a later call).
class SerialReleaseQueue {
public:
    SerialReleaseQueue() = default;
    SerialReleaseQueue(const SerialReleaseQueue &) = delete;
    SerialReleaseQueue &operator=(const SerialReleaseQueue &) = delete;
    ~SerialReleaseQueue() { releaseAll(); }

    void collect(uint64_t serial, std::function<void()> release);
    // Takes the uses of `used`, which is left empty with storage for its next recording.
    void collect(uint64_t serial, UsedObjects &used);
    // Runs what was filed under serials up to `completed`.
    void releaseUpTo(uint64_t completed);
    // Runs everything, also what the releases file meanwhile.
    void releaseAll();
    size_t pendingCount() const;

private:
    struct Entry {
        uint64_t serial{0};
        std::function<void()> release;
        UsedObjects used;
    };
    static constexpr size_t SPARE_RECORDS = 4;

    mutable std::mutex _mutex;
    std::vector<Entry> _entries;
    // Emptied records, whose storage goes back to the next recording filed.
    std::vector<UsedObjects> _spare;
};

} // namespace ox::gfx
