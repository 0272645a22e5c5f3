#pragma once

#include <chrono>
#include <vector>

namespace ox::gi {

// Runs TetGen's plain Delaunay tetrahedralisation of the points (x, y, z per point) in its helper
// program and hands back four zero-based point indices per tetrahedron. The helper is started
// without copying this process (posix_spawn), sees none of its files, writes no core file and is
// killed once it runs past the time limit. False, logged, when it cannot start, fails, crashes or
// runs too long.
bool runTetGen(const std::vector<double> &points, std::vector<int> &tetrahedra);

// How long the helper may run; a probe set TetGen has not meshed by then gives no cells.
void setTetGenTimeLimit(std::chrono::milliseconds limit);
std::chrono::milliseconds getTetGenTimeLimit();

} // namespace ox::gi
