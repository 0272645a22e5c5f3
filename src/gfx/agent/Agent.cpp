#include "gfx/agent/Agent.h"

#include "base/Log.h"

namespace ox {

void logDroppedCall(const char *name) { OX_LOGE("%s dropped: its message could not be placed in the queue", name); }

void logListAllocationFailure(uint32_t count, size_t elementSize) {
    OX_LOGE("Out of memory for a list of %u entries of %zu bytes; the call is dropped", count, elementSize);
}

} // namespace ox
