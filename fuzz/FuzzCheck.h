#pragma once

// A fuzz target tells whether the parser took its input. libFuzzer ignores it; the replay
// driver, which feeds every seed through the same target as a plain test, checks that inputs
// made valid by construction are taken.
namespace ox::fuzz {

inline int lastVerdict = -1; // -1: the target said nothing, 0: refused, 1: taken

inline void verdict(bool taken) { lastVerdict = taken ? 1 : 0; }

} // namespace ox::fuzz
