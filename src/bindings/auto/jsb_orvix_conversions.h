#pragma once

// Conversions the core binding module adds to the shared ones; later modules reuse the window
// information record and the window results.

#include <string>

#include "base/Data.h"
#include "base/IssuedHandles.h"
#include "base/Value.h"
#include "bindings/auto/jsb_auto_runtime.h"
#include "bindings/auto/jsb_record_fields.h"
#include "math/Mat3.h"
#include "math/Size.h"
#include "platform/interfaces/modules/ISystemWindowManager.h"

namespace ox {
class FileUtils;
}

namespace ox {
// A script object carrying a window information record is copied whole; any other object is
// read by its properties, each absent or empty one keeping the default. (Conversions a module
// adds live in the namespace of their type, where the generated bodies find them.)
bool sevalue_to_native(const se::Value &from, ISystemWindowInfo *to, se::Object *ctx = nullptr); // NOLINT
} // namespace ox

namespace ox::bindgen {

Mat3 mat3Of(const Mat4 &m);
Mat3 mat3Of(const Quaternion &q);

// {width, height, type: 6}
bool retViewSize(se::Value &to, const Size &size);
// {"<id>": window, ...}; windows first seen here share ownership with the manager.
bool retWindows(se::Value &to, const ISystemWindowManager::SystemWindowMap &windows);
// An ArrayBuffer holding a copy of the bytes (empty for no data).
bool retArrayBuffer(se::Value &to, const Data &data);

// The zip entry as an ArrayBuffer (null when absent); its size goes into the first four bytes
// of sizeOut, which must hold them.
bool fileDataFromZip(se::Value &to, FileUtils &files, const std::string &zipPath, const std::string &name,
                     const RawView &sizeOut);
// The value map of the first `size` bytes of data; a size beyond the data is refused.
bool valueMapFromData(se::Value &to, FileUtils &files, const std::string &data, int32_t size);

} // namespace ox::bindgen
