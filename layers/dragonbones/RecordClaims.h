#pragma once

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <vector>

namespace dragonBones {

// The entries of one packed array that the records of a binary export use. A record claims its
// entries once it is walked; no two records may share one, so rewriting a record in place cannot
// change another, and walking every record costs no more than the array's size.
class RecordClaims {
public:
    explicit RecordClaims(std::size_t size) : _claimed(size, false) {}

    // False when [begin, end) leaves the array or holds an entry already claimed.
    bool claim(std::size_t begin, std::size_t end) {
        if (begin > end || end > _claimed.size()) {
            return false;
        }
        const auto first = _claimed.begin() + static_cast<std::ptrdiff_t>(begin);
        const auto last = _claimed.begin() + static_cast<std::ptrdiff_t>(end);
        if (std::find(first, last, true) != last) {
            return false;
        }
        std::fill(first, last, true);
        return true;
    }

private:
    std::vector<bool> _claimed;
};

// Binary floats come as written: NaN and infinities are refused as the JSON reader refuses them.
inline bool allFinite(const std::vector<float> &values, std::size_t begin, std::size_t count) {
    return std::all_of(values.begin() + static_cast<std::ptrdiff_t>(begin),
                       values.begin() + static_cast<std::ptrdiff_t>(begin + count), [](float v) { return std::isfinite(v); });
}

} // namespace dragonBones
