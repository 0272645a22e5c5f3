#pragma once

// Instruction counts beside the times: under callgrind (scripts/bench-instructions) a bench dumps
// the main thread's instructions of each of a fixed number of runs of one piece of work, named
// "<label>/<units>" so the script reports them per unit. Counts stay the same under load, which
// times on a shared machine do not. Outside callgrind nothing here runs.
#include <valgrind/callgrind.h>

#include <cstdio>

namespace ox::bench {

inline bool underCallgrind() { return RUNNING_ON_VALGRIND != 0; }

// Runs `work` `runs` times, `between` after each outside the count (a present, which sleeps on
// the no-op device and replays on the render thread), and dumps the count of each run on its own,
// so that the script reports the median run and the spread rather than a sum one slow run moves.
// The script starts callgrind with collection off, so only what the toggles enclose is counted. A
// piece of work that does `unitsPerRun` units (calls of a loop) is counted per unit.
template <typename Work, typename Between>
void countInstructions(const char *label, int runs, Work &&work, Between &&between, int unitsPerRun = 1) {
    if (!underCallgrind()) return;
    char name[128];
    std::snprintf(name, sizeof name, "%s/%d", label, unitsPerRun);
    for (int i = 0; i < runs; ++i) {
        CALLGRIND_ZERO_STATS;
        CALLGRIND_TOGGLE_COLLECT;
        work();
        CALLGRIND_TOGGLE_COLLECT;
        CALLGRIND_DUMP_STATS_AT(name);
        between();
    }
}

} // namespace ox::bench
