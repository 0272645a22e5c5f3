#pragma once

#include <cstdio>
#include <cstdlib>

// A fuzz target tells whether the parser took its input. libFuzzer ignores it; the replay
// driver, which feeds every seed through the same target as a plain test, checks that inputs
// made valid by construction are taken; with OX_FUZZ_TALLY set, a run prints at exit how many
// of its inputs reached past the parser's checks (a corpus that never does proves little).
namespace ox::fuzz {

inline int lastVerdict = -1; // -1: the target said nothing, 0: refused, 1: taken

struct VerdictTally {
    unsigned long taken{0};
    unsigned long refused{0};
    ~VerdictTally() {
        if (std::getenv("OX_FUZZ_TALLY") != nullptr) {
            std::fprintf(stderr, "parser took %lu of %lu inputs\n", taken, taken + refused);
        }
    }
};
inline VerdictTally tally;

inline void verdict(bool taken) {
    lastVerdict = taken ? 1 : 0;
    ++(taken ? tally.taken : tally.refused);
}

} // namespace ox::fuzz
