// Rewriting the layout qualifiers of effect shader sources, which ship in the script bundle's
// assets: any text, cut off anywhere, comments included.
#include <cstdint>
#include <string>

#include <boost/container/pmr/global_resource.hpp>

#include "FuzzCheck.h"
#include "base/Log.h"
#include "renderer/pipeline/render-graph/execution/ShaderLayoutConversion.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    ox::Log::slogLevel = 0;
    static const ox::gfx::ShaderInfo info = [] {
        ox::gfx::ShaderInfo records;
        records.blocks.push_back({1, 2, "Constants", {}, 1, 0});
        records.samplerTextures.push_back({1, 3, "mainTexture", ox::gfx::Type::SAMPLER2D, 1, 0});
        records.subpassInputs.push_back({3, 1, "gbuffer", 1, 0});
        return records;
    }();
    std::string source(reinterpret_cast<const char *>(data), size);
    ox::render::rewriteLayoutQualifiers(info, source, boost::container::pmr::get_default_resource());
    ox::fuzz::verdict(true); // every text is taken; the checks are the sanitizers and the time limit
    return 0;
}
