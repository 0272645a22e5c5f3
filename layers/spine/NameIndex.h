#pragma once

// Lookups of the runtime's named lists (bones, slots, atlas regions) by name.
#include <string_view>

#include "base/KeyHash.h"

#include "spine/SpineString.h"
#include "spine/Vector.h"

namespace spine {

inline size_t hashText(std::string_view text) { return static_cast<size_t>(ox::fnv1a(text)); }

inline std::string_view view(const String &s) { return std::string_view(s.isNull() ? "" : s.buffer(), s.length()); }

// The name an indexed item goes by: that of the object a list entry points to.
template <typename T>
std::string_view nameOf(T *const &item) {
    return view(item->getName());
}

// Names to list positions, for the lookups that resolve every reference of a file. An item is
// found by the name it has; one renamed after it was indexed may be missed (it stays where its
// old name put it). Items may be appended at any time; whoever removes one calls invalidate.
class NameIndex {
public:
    template <typename T>
    int find(Vector<T> &items, std::string_view name) {
        sync(items);
        if (_slots.size() == 0) {
            return -1;
        }
        const size_t mask = _slots.size() - 1;
        for (size_t i = hashText(name) & mask;; i = (i + 1) & mask) {
            const int at = _slots[i];
            if (at < 0) {
                return -1;
            }
            if (nameOf(items[static_cast<size_t>(at)]) == name) {
                return at;
            }
        }
    }

    // The positions changed: the next lookup indexes the list afresh.
    void invalidate() {
        _slots.clear();
        _count = 0;
    }

private:
    // Adds the items appended since the last lookup; rebuilds at twice the size when half full.
    template <typename T>
    void sync(Vector<T> &items) {
        if (_count == items.size()) {
            return;
        }
        if (items.size() * 2 > _slots.size()) {
            size_t size = 16;
            while (size < items.size() * 4) {
                size *= 2;
            }
            _slots.clear();
            _slots.setSize(size, -1);
            _count = 0;
        }
        const size_t mask = _slots.size() - 1;
        for (; _count < items.size(); ++_count) {
            size_t i = hashText(nameOf(items[_count])) & mask;
            while (_slots[i] >= 0) {
                i = (i + 1) & mask;
            }
            _slots[i] = static_cast<int>(_count);
        }
    }
    Vector<int> _slots;
    size_t _count{0};
};

} // namespace spine
