#pragma once

#include <spirv/unified1/spirv.hpp>

#include <cstddef>
#include <cstdint>
#include <vector>

// Walking the instructions of a SPIR-V module, for the passes that read or patch its words.
namespace ox::spirv {

// Magic number, version, generator, id bound, schema.
inline constexpr size_t HEADER_WORDS = 5;
inline constexpr size_t ID_BOUND_WORD = 3;

constexpr uint32_t opcodeWord(spv::Op op, uint32_t wordCount) { return wordCount << 16 | static_cast<uint32_t>(op); }

// One instruction: words[0] holds its length and opcode, the operands follow. `Word` is const for
// a walk that only reads.
template <typename Word> struct Instruction {
    spv::Op op;
    uint32_t wordCount;
    size_t offset; // of words[0] in the module
    Word *words;

    Word &operator[](size_t i) const { return words[i]; }
};

// The instructions after the header, in order. The walk ends early at an instruction of length
// zero or one that runs past the module; wellFormed() tells whether that happened.
template <typename Word> class Instructions {
public:
    Instructions(Word *words, size_t count) : _words(words), _count(count) {}

    class Iterator {
    public:
        Iterator(Word *words, size_t count, size_t at) : _words(words), _count(count), _at(at) {}
        Instruction<Word> operator*() const {
            return {static_cast<spv::Op>(_words[_at] & 0xFFFFU), length(), _at, _words + _at};
        }
        Iterator &operator++() {
            _at += length();
            return *this;
        }
        // Any position that holds no whole instruction compares equal to the end.
        bool operator!=(const Iterator &) const { return valid(); }
        bool valid() const { return _at < _count && length() != 0 && length() <= _count - _at; }

    private:
        uint32_t length() const { return _words[_at] >> 16; }
        Word *_words;
        size_t _count;
        size_t _at;
    };

    Iterator begin() const { return {_words, _count, HEADER_WORDS}; }
    Iterator end() const { return {_words, _count, _count}; }

    // True when every instruction fits the module and the last one ends where the module does.
    bool wellFormed() const {
        size_t end = HEADER_WORDS;
        for (const Instruction<Word> instruction : *this) end = instruction.offset + instruction.wordCount;
        return end == _count;
    }

private:
    Word *_words;
    size_t _count;
};

inline Instructions<uint32_t> instructions(std::vector<uint32_t> &module) { return {module.data(), module.size()}; }
inline Instructions<const uint32_t> instructions(const std::vector<uint32_t> &module) {
    return {module.data(), module.size()};
}

} // namespace ox::spirv
