#pragma once

#include <cstdint>
#include <vector>

#include <rapidjson/document.h>

namespace spine {
class SkeletonData;
}

namespace spine::test {

// Test-only: writes the setup data of a skeleton as Spine 3.8 binary (.skel). Animations come
// from the "animations" object of the skeleton's JSON when given (the data keeps Bézier curves
// only as samples), else an empty animation list ends the file.
std::vector<uint8_t> writeSkel(SkeletonData &data, bool nonessential = true,
                               const rapidjson::Value *animations = nullptr);

// The encodings, for hand-made files.
void putVarint(std::vector<uint8_t> &out, int32_t value, bool optimizePositive = true);
void putString(std::vector<uint8_t> &out, const char *text);
void putFloat(std::vector<uint8_t> &out, float value);
void putInt(std::vector<uint8_t> &out, int32_t value);

} // namespace spine::test
