#pragma once

#include <cstdint>

namespace ox {

// Owned byte buffer. The storage comes from the C allocator (malloc/realloc/free), so buffers
// handed in through fastSet or out through takeBuffer must come from and go back to it.
class Data {
public:
    static const Data NULL_DATA;

    Data() = default;
    Data(const Data &other);
    Data(Data &&other) noexcept;
    ~Data();

    Data &operator=(const Data &other);
    Data &operator=(Data &&other) noexcept;
    void move(Data &other);

    // Copies size bytes; the source must not lie inside this Data's own buffer.
    void copy(const unsigned char *bytes, uint32_t size);
    // Takes ownership of a malloc'ed block without copying.
    void fastSet(unsigned char *bytes, uint32_t size);
    // Content is kept up to the smaller size; new bytes are undefined. False when the memory
    // could not be had: the Data is then left as it was.
    bool resize(uint32_t size);
    // Hands the buffer to the caller, who frees it; the Data is left empty.
    unsigned char *takeBuffer(uint32_t *size = nullptr);
    void clear();

    bool isNull() const { return _bytes == nullptr || _size == 0; }
    unsigned char *getBytes() const { return _bytes; }
    uint32_t getSize() const { return _size; }

private:
    unsigned char *_bytes{nullptr};
    uint32_t _size{0};
};

} // namespace ox
