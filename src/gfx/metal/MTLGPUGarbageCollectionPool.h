#pragma once

// Releases of Metal objects that GPU work may still read, and of what recorded commands used: each
// runs once the device timeline has passed the submission that could read it.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <utility>
#include <vector>

#include "layers/metal/Metal.h"
#include "gfx/base/GFXUsedObjects.h"

namespace ox::gfx {

class OXMTLGPUGarbageCollectionPool {
public:
    static OXMTLGPUGarbageCollectionPool *getInstance();

    // The timeline serial the next submission will take; none while no device runs.
    void setSerialSource(std::function<uint64_t()> nextSerial);
    // Files the release under the next submission: work submitted before may read the object, and
    // work still being recorded keeps what it binds alive itself (the layer holds it until its
    // command buffer completes). Without a device nothing is in flight and it runs at once.
    void collect(std::function<void()> release);
    // Takes what a command buffer's commands used (`used` is left empty), to release once the
    // Metal command buffer they were recorded into has completed.
    void collect(mtl::CommandBuffer *committed, UsedObjects &used);
    // Runs every release filed under a serial up to `completedSerial`.
    void releaseCompleted(uint64_t completedSerial);
    // Runs everything, also what the releases file meanwhile.
    void flush();
    size_t pendingCount();

private:
    // Files the records whose command buffers have been handed to the GPU since; the lock is held.
    void fileScheduledLocked();

    std::mutex _mutex;
    std::function<uint64_t()> _serialSource;
    SerialReleaseQueue _releases;
    // Records of command buffers committed behind one enqueued earlier that is still open: the
    // layer gives them their serial when it hands them to the GPU.
    std::vector<std::pair<mtl::Ref<mtl::CommandBuffer>, UsedObjects>> _awaitingSerial;
};

} // namespace ox::gfx
