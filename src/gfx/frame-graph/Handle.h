#pragma once

#include <cstddef>
#include <cstdint>

#include "base/IndexHandle.h"
#include "base/StringUtil.h"

namespace ox::framegraph {

// A resource handle: the index of one version of a resource in its graph; valid until reset().
using Handle = IndexHandle<uint16_t>;
using ID = uint16_t;
using PassInsertPoint = uint16_t;
// A resource's version number. Every version is a node of the graph, so it is as wide as a handle
// and never wraps.
using Version = uint16_t;

// The same index, remembering which kind of resource it names.
template <typename ResourceType>
class TypedHandle : public Handle {
public:
    constexpr TypedHandle() noexcept = default;
    constexpr explicit TypedHandle(uint16_t index) noexcept : Handle(index) {}
    constexpr TypedHandle(Handle handle) noexcept : Handle(handle) {} // NOLINT: keeps the value
};

// Name handles hash and compare by their index in the name table.
struct StringHandleHash {
    size_t operator()(const StringHandle &handle) const noexcept { return handle.handle; }
};

} // namespace ox::framegraph
