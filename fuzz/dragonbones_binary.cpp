// Arbitrary bytes as a DragonBones binary export (.dbbin): no crash, every accepted export's
// mesh, polygon and weight records walk inside the packed arrays with each weight's bones at
// their sorted indices, and returning the data leaves no record outside the pools.
#include <cstdint>

#include "DragonBonesFuzz.h"
#include "FuzzCheck.h"
#include "base/Log.h"
#include "layers/dragonbones/BinaryDataParser.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *bytes, size_t size) {
    ox::Log::slogLevel = -1; // invalid input is the common case; its log lines are not wanted
    dragonBones::BinaryDataParser parser;
    ox::fuzz::verdict(ox::fuzz::parseAndWalk(parser, bytes, size));
    dragonBones::BaseObject::clearPool(0); // keeps a long run's memory flat
    return 0;
}
