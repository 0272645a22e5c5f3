#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// What the XML and the binary reader share: one rule for integers, and how a list they read is
// refused or warned about, one log line each.
namespace ox::plist::reading {

// An integer is read as a 64-bit value, signed or unsigned (-2^63 to 2^64 - 1), in either form;
// the engine keeps its low 32 bits as a signed integer. `bits` is the value's 64-bit two's
// complement.
inline int low32(uint64_t bits) { return static_cast<int>(static_cast<uint32_t>(bits)); }

// Where the reader is (the keys and indices down to the value it reads), and the integers it
// had to cut on the way.
class Walk {
public:
    // Segments name text that outlives the walk below them (a key's own string).
    void enter(std::string_view key) { _path.push_back({key, 0, false}); }
    void enter(size_t index) { _path.push_back({{}, index, true}); }
    void leave() { _path.pop_back(); }

    // Notes an integer whose value did not fit 32 bits and was cut to `kept`.
    void cut(int kept);

    // One warning line for the whole list when it cut integers.
    void reportCuts(const char *form, size_t bytes) const;

private:
    struct Segment {
        std::string_view key;
        size_t index;
        bool isIndex;
    };
    std::vector<Segment> _path;
    size_t _cuts{0};
    std::string _firstCut; // where the first one lies and what it became
};

// One warning line saying why a list of this form and size was refused.
void refuse(const char *form, size_t bytes, const std::string &why);

} // namespace ox::plist::reading
