#include "layers/editbox/EditBoxBackend.h"

namespace ox::editbox {

size_t utf16Length(const std::string &utf8) {
    size_t units = 0;
    for (unsigned char c : utf8) {
        if ((c & 0xC0) == 0x80) continue; // continuation byte
        units += c >= 0xF0 ? 2 : 1;       // four-byte sequences need a surrogate pair
    }
    return units;
}

bool acceptsEdit(size_t currentUnits, size_t replacedUnits, const std::string &replacement, int32_t maxLength,
                 bool multiLine) {
    const size_t resulting = currentUnits + utf16Length(replacement) - std::min(replacedUnits, currentUnits);
    if (resulting > static_cast<uint32_t>(maxLength)) return false;
    return multiLine || replacement.find('\n') == std::string::npos;
}

} // namespace ox::editbox
