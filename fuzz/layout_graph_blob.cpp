// The layout-graph blob that script hands over at start-up: every count, length, number and
// parent is outside input. A blob that loads must write back into bytes that load into the same
// graph.
#include <cstdint>
#include <cstdlib>
#include <stdexcept>
#include <string>

#include <boost/container/pmr/global_resource.hpp>

#include "FuzzCheck.h"
#include "base/Log.h"
#include "renderer/pipeline/render-graph/records/LayoutGraphSerialization.h"

namespace {

std::string roundTrip(const void *data, size_t size) {
    using namespace ox::render;
    LayoutGraphData g{Allocator()};
    BinaryInputArchive archive(data, size, pmr::get_default_resource());
    load(archive, g);
    std::string bytes;
    BinaryOutputArchive out(bytes);
    save(out, g);
    return bytes;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    ox::Log::slogLevel = 0;
    std::string written;
    try {
        written = roundTrip(data, size);
    } catch (const std::runtime_error &) {
        ox::fuzz::verdict(false);
        return 0;
    }
    ox::fuzz::verdict(true);
    // Written bytes are canonical: loading and writing them again changes nothing.
    if (roundTrip(written.data(), written.size()) != written) {
        std::abort();
    }
    return 0;
}
