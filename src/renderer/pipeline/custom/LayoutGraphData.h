#pragma once

// The layout graph's name tables: every descriptor, uniform-block and uniform-member name with
// its small integer ID. The value writers and setters resolve names through them.

#include <cstdint>

#include "renderer/pipeline/custom/RenderAllocator.h"

namespace ox::render {

enum class UpdateFrequency : uint8_t { PER_INSTANCE = 0, PER_BATCH = 1, PER_PHASE = 2, PER_PASS = 3, COUNT = 4 };

struct NameLocalID {
    uint32_t value{0xFFFFFFFF};
    auto operator<=>(const NameLocalID &) const = default;
};

using NameIndex = PmrFlatMap<PmrString, NameLocalID>;

struct LayoutGraphData {
    using allocator_type = Allocator;
    explicit LayoutGraphData(const allocator_type &alloc) : localIDNames(alloc), descriptorIndex(alloc), uniformIndex(alloc) {}

    PmrVector<PmrString> localIDNames;
    NameIndex descriptorIndex; // descriptor and uniform-block names
    NameIndex uniformIndex;    // uniform member names
};

// The ID of a name in one of the indices, or none.
inline const NameLocalID *findName(const NameIndex &index, std::string_view name) {
    const auto it = index.find(name);
    return it == index.end() ? nullptr : &it->second;
}

} // namespace ox::render
