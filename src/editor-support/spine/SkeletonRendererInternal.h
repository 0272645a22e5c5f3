#pragma once

namespace ox {
namespace middleware {
class IOTypedArray;
}

// Write position 0 and every byte zeroed, so script reads no stale values.
void emptyArray(middleware::IOTypedArray *array);

} // namespace ox
