#pragma once

#include <cstddef>

#include "spine/Vector.h"

namespace spine {

// A set of ints by open addressing, kept between uses so that clearing allocates nothing.
class IntSet {
public:
    void clear() {
        for (size_t i = 0; i < _used.size(); ++i) {
            _used[i] = false;
        }
        _count = 0;
    }
    // True when the value was not there yet.
    bool add(int value) {
        if ((_count + 1) * 2 > _used.size()) {
            grow();
        }
        const size_t mask = _used.size() - 1;
        for (size_t i = (static_cast<unsigned>(value) * 2654435761U) & mask;; i = (i + 1) & mask) {
            if (!_used[i]) {
                _used[i] = true;
                _values[i] = value;
                ++_count;
                return true;
            }
            if (_values[i] == value) {
                return false;
            }
        }
    }

private:
    void grow() {
        const Vector<bool> used(_used);
        const Vector<int> values(_values);
        const size_t size = used.size() < 16 ? 32 : used.size() * 2;
        _used.clear();
        _used.setSize(size, false);
        _values.clear();
        _values.setSize(size, 0);
        _count = 0;
        for (size_t i = 0; i < used.size(); ++i) {
            if (used[i]) {
                add(values[i]);
            }
        }
    }
    Vector<bool> _used;
    Vector<int> _values;
    size_t _count{0};
};

} // namespace spine
