#pragma once

#include <cstddef>
#include <functional>
#include <limits>

namespace ox {

// An index into a table, with all ones as the invalid value. A plain value: copying keeps the index.
template <typename Index>
class IndexHandle {
public:
    using IndexType = Index;
    static constexpr Index UNINITIALIZED = std::numeric_limits<Index>::max();

    constexpr IndexHandle() noexcept = default;
    constexpr explicit IndexHandle(Index index) noexcept : _index(index) {}

    constexpr bool isValid() const noexcept { return _index != UNINITIALIZED; }
    constexpr Index value() const noexcept { return _index; }
    constexpr operator Index() const noexcept { return _index; }
    constexpr bool operator==(const IndexHandle &) const noexcept = default;

private:
    Index _index{UNINITIALIZED};
};

} // namespace ox

template <typename Index>
struct std::hash<ox::IndexHandle<Index>> {
    size_t operator()(const ox::IndexHandle<Index> &h) const noexcept { return h.value(); }
};
