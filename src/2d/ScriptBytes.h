#pragma once

#include "2d/SharedBytes.h"

namespace se {
class Value;
}

namespace ox {

// The bytes of an ArrayBuffer or a typed array script hands over, holding the buffer's backing
// store so the memory outlives a buffer script lets go of or detaches. Anything else (numbers,
// strings, plain objects) is refused with false and leaves out empty.
bool sharedBytesFromScript(const se::Value &value, SharedBytes *out);

} // namespace ox
