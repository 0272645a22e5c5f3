#pragma once

#include <cstddef>
#include <new>
#include <utility>

#include "spine/Extension.h"
#include "spine/SpineObject.h"

namespace spine {

// A growable array whose storage comes from the extension. Copies are deep.
template <typename T>
class Vector : public SpineObject {
public:
    Vector() = default;
    Vector(const Vector &other) { addAll(other); }
    Vector(Vector &&other) noexcept : _size(other._size), _capacity(other._capacity), _buffer(other._buffer) {
        other._size = other._capacity = 0;
        other._buffer = nullptr;
    }
    ~Vector() override {
        clear();
        SpineExtension::free(_buffer, __FILE__, __LINE__);
    }
    Vector &operator=(const Vector &other) {
        if (this != &other) {
            clearAndAddAll(other);
        }
        return *this;
    }
    Vector &operator=(Vector &&other) noexcept {
        if (this != &other) {
            clear();
            SpineExtension::free(_buffer, __FILE__, __LINE__);
            _size = other._size;
            _capacity = other._capacity;
            _buffer = other._buffer;
            other._size = other._capacity = 0;
            other._buffer = nullptr;
        }
        return *this;
    }

    size_t size() const { return _size; }
    size_t getCapacity() const { return _capacity; }
    T *buffer() { return _buffer; }
    const T *buffer() const { return _buffer; }
    T &operator[](size_t i) { return _buffer[i]; }
    const T &operator[](size_t i) const { return _buffer[i]; }

    void clear() {
        for (size_t i = 0; i < _size; ++i) {
            _buffer[i].~T();
        }
        _size = 0;
    }

    void ensureCapacity(size_t capacity) {
        if (capacity <= _capacity) {
            return;
        }
        T *grown = SpineExtension::alloc<T>(capacity, __FILE__, __LINE__);
        for (size_t i = 0; i < _size; ++i) {
            new (grown + i) T(std::move(_buffer[i]));
            _buffer[i].~T();
        }
        SpineExtension::free(_buffer, __FILE__, __LINE__);
        _buffer = grown;
        _capacity = capacity;
    }

    void setSize(size_t newSize, const T &fill) {
        if (newSize > _capacity) {
            const T copy(fill); // fill may live in this vector
            // Geometric growth: callers often grow one element at a time.
            ensureCapacity(newSize > _capacity * 2 ? newSize : _capacity * 2);
            for (size_t i = _size; i < newSize; ++i) {
                new (_buffer + i) T(copy);
            }
        } else {
            for (size_t i = newSize; i < _size; ++i) {
                _buffer[i].~T();
            }
            for (size_t i = _size; i < newSize; ++i) {
                new (_buffer + i) T(fill);
            }
        }
        _size = newSize;
    }

    void add(const T &item) {
        if (_size == _capacity) {
            const T copy(item); // item may live in this vector
            ensureCapacity(_capacity < 8 ? 8 : _capacity * 2);
            new (_buffer + _size++) T(std::move(copy));
            return;
        }
        new (_buffer + _size++) T(item);
    }

    void add(T &&item) {
        if (_size == _capacity) {
            T moved(std::move(item)); // item may live in this vector
            ensureCapacity(_capacity < 8 ? 8 : _capacity * 2);
            new (_buffer + _size++) T(std::move(moved));
            return;
        }
        new (_buffer + _size++) T(std::move(item));
    }

    void addAll(const Vector &other) {
        if (&other == this) {
            const Vector copy(other);
            addAll(copy);
            return;
        }
        ensureCapacity(_size + other._size);
        for (size_t i = 0; i < other._size; ++i) {
            new (_buffer + _size++) T(other._buffer[i]);
        }
    }

    void clearAndAddAll(const Vector &other) {
        if (&other == this) {
            return;
        }
        clear();
        addAll(other);
    }

    void removeAt(size_t index) {
        if (index >= _size) {
            return;
        }
        for (size_t i = index; i + 1 < _size; ++i) {
            _buffer[i] = std::move(_buffer[i + 1]);
        }
        _buffer[--_size].~T();
    }

    bool contains(const T &item) const { return indexOf(item) >= 0; }
    int indexOf(const T &item) const {
        for (size_t i = 0; i < _size; ++i) {
            if (_buffer[i] == item) {
                return static_cast<int>(i);
            }
        }
        return -1;
    }

private:
    size_t _size{0};
    size_t _capacity{0};
    T *_buffer{nullptr};
};

// Deletes every item of a list of owned pointers and empties it.
template <typename T>
void deleteAll(Vector<T *> &items) {
    for (size_t i = 0; i < items.size(); ++i) {
        delete items[i];
    }
    items.clear();
}

} // namespace spine
