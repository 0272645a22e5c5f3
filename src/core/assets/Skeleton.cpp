#include "core/assets/Skeleton.h"

#include <charconv>

#include "gfx/base/GFXHash.h"

namespace ox {

const std::vector<Mat4> &Skeleton::getInverseBindposes() {
    if (_invBindposes) return *_invBindposes;
    _invBindposes.emplace();
    _invBindposes->reserve(_bindposes.size());
    for (const auto &pose : _bindposes) _invBindposes->push_back(pose.getInversed());
    return *_invBindposes;
}

uint32_t Skeleton::getHash() {
    if (_hash != 0) return _hash;
    // to_chars, not printf: the toolkit may switch the process to a locale with a decimal comma.
    std::string text;
    char element[64];
    for (const auto &pose : _bindposes) {
        for (int i = 0; i < 16; ++i) {
            const auto end = std::to_chars(element, element + sizeof(element), static_cast<double>(pose.m[i]),
                                           std::chars_format::fixed, 2);
            text.append(element, end.ptr);
            text.push_back(i == 15 ? '\n' : ' ');
        }
    }
    uint32_t h = 666;
    for (const char c : text) h = gfx::hashCombine(h, static_cast<uint32_t>(static_cast<int32_t>(static_cast<signed char>(c))));
    return _hash = h;
}

} // namespace ox
