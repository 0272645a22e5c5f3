// The TetGen helper program: reads probe positions on standard input, writes TetGen's Delaunay
// tetrahedra on standard output. TetGen aborts or crashes on some inputs no cheap test foresees,
// so the engine runs it here, apart from its own process.
//
// Input: int32 point count n, then 3 × n doubles (x, y, z per point).
// Output: int32 tetrahedron count m, then 4 × m int32 zero-based point indices; or a negative
// count, -1 - TetGen's error code, alone.
#include <sys/prctl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <climits>
#include <cstdint>
#include <vector>

#include <tetgen.h>

#include "gi/tetgen-helper/WholeTransfer.h"

int main() {
    using ox::gi::readAll;
    using ox::gi::writeAll;
    // A crash here must not write a core file: the engine only wants to know it failed.
    const rlimit noCore{0, 0};
    ::setrlimit(RLIMIT_CORE, &noCore);
    ::prctl(PR_SET_DUMPABLE, 0, 0, 0, 0);

    int32_t count = 0;
    if (!readAll(STDIN_FILENO, &count, sizeof(count)) || count < 4 || count > INT32_MAX / 4) return 2;
    tetgenio in;
    tetgenio out;
    in.firstnumber = 0;
    in.numberofpoints = count;
    in.pointlist = new REAL[static_cast<size_t>(count) * 3];
    if (!readAll(STDIN_FILENO, in.pointlist, sizeof(REAL) * 3 * static_cast<size_t>(count))) return 2;
    tetgenbehavior behavior;
    behavior.quiet = 1;
    int code = 0;
    try {
        ::tetrahedralize(&behavior, &in, &out, nullptr, nullptr);
    } catch (int thrown) {
        code = thrown;
    }
    const int32_t tetrahedra = code == 0 ? out.numberoftetrahedra : -1 - code;
    bool ok = writeAll(STDOUT_FILENO, &tetrahedra, sizeof(tetrahedra));
    if (ok && tetrahedra > 0) {
        ok = writeAll(STDOUT_FILENO, out.tetrahedronlist, sizeof(int) * 4 * static_cast<size_t>(tetrahedra));
    }
    return ok ? 0 : 1;
}
