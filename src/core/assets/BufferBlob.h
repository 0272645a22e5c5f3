#pragma once
// Concatenates byte blocks with alignment padding into one new array buffer.

#include <cstdint>
#include <vector>

#include "core/ArrayBuffer.h"

namespace ox {

class BufferBlob final {
public:
    // Pads the running length up to a multiple of align (0 pads nothing).
    void setNextAlignment(uint32_t align);
    void addBuffer(const uint8_t *bytes, uint32_t length);
    void addBuffer(const ArrayBuffer *buffer);
    void addBuffer(std::vector<uint8_t> &&bytes);
    // The running length; may pass 32 bits, which getCombined refuses.
    uint64_t getLength() const { return _length; }
    // A new zero-filled buffer holding every block at its offset (one reference for the caller),
    // or null with an error line when the total passes 32 bits or the buffer cannot be made.
    ArrayBuffer *getCombined() const;

private:
    struct Block {
        uint64_t offset{0};
        std::vector<uint8_t> bytes;
    };
    std::vector<Block> _blocks;
    uint64_t _length{0};
};

} // namespace ox
