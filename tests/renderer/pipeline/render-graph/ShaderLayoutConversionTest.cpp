// Shader layout conversion: a set's descriptors appended to a gfx shader description (and what
// cannot be named or has no block layout left out), and a GLSL source's layout qualifiers rewritten
// to the render graph's sets, each case checked as text and, when it is a whole shader, compiled
// for Vulkan by glslangValidator.

#include <gtest/gtest.h>

#include <boost/container/pmr/global_resource.hpp>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>

#include <unistd.h>

#include "renderer/pipeline/render-graph/execution/ShaderLayoutConversion.h"

namespace ox::render {
namespace {

gfx::ShaderInfo records() {
    gfx::ShaderInfo info;
    info.blocks.push_back({1, 2, "Constants", {}, 1, 0});
    info.buffers.push_back({1, 4, "Particles", 1, gfx::MemoryAccessBit::READ_WRITE, 0});
    info.samplerTextures.push_back({1, 3, "mainTexture", gfx::Type::SAMPLER2D, 1, 0});
    info.subpassInputs.push_back({3, 1, "gbuffer", 1, 0});
    return info;
}

// Exit status of glslangValidator -V over the source as a shader of that stage.
int compileForVulkan(const std::string &source, const char *stage) {
    const auto dir = std::filesystem::temp_directory_path() / ("layout-rewrite-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    const auto file = dir / (std::string("shader.") + stage);
    std::ofstream(file) << source;
    const auto command = "glslangValidator -V -o " + (dir / "out.spv").string() + " " + file.string() + " > " +
                         (dir / "log.txt").string() + " 2>&1";
    const int status = std::system(command.c_str());
    if (status != 0) {
        std::ifstream log(dir / "log.txt");
        std::cerr << log.rdbuf();
    }
    std::filesystem::remove_all(dir);
    return status;
}

struct Case {
    const char *name;
    const char *stage; // null: not a whole shader, text only
    std::string source;
    std::string expected;
};

const std::string FRAG_HEAD = "#version 450\nlayout(location = 0) out vec4 o;\n";

TEST(ShaderLayoutConversion, DeclarationsGetTheirRecordsSetAndBinding) {
    const Case cases[] = {
        {"packing standard dropped", "frag",
         FRAG_HEAD + "layout(std140) uniform Constants { vec4 mainColor; };\nvoid main() { o = mainColor; }\n",
         FRAG_HEAD + "layout(set = 1, binding = 2) uniform Constants { vec4 mainColor; };\nvoid main() { o = mainColor; }\n"},
        {"input attachment index kept", "frag",
         FRAG_HEAD + "layout(input_attachment_index = 0) uniform subpassInput gbuffer;\n"
                     "void main() { o = subpassLoad(gbuffer); }\n",
         FRAG_HEAD + "layout(set = 3, binding = 1, input_attachment_index = 0) uniform subpassInput gbuffer;\n"
                     "void main() { o = subpassLoad(gbuffer); }\n"},
        {"unqualified sampler", "frag",
         FRAG_HEAD + "  uniform sampler2D mainTexture;\nvoid main() { o = texture(mainTexture, vec2(0.0)); }\n",
         FRAG_HEAD + " layout(set = 1, binding = 3) uniform sampler2D mainTexture;\n"
                     "void main() { o = texture(mainTexture, vec2(0.0)); }\n"},
        {"keywords in comments untouched", "frag",
         FRAG_HEAD + "// a uniform block follows;\n/* the buffer of\n a uniform */ layout(std140) uniform Constants "
                     "{ vec4 mainColor; };\nvoid main() { o = mainColor; }\n",
         FRAG_HEAD + "// a uniform block follows;\n/* the buffer of\n a uniform */ layout(set = 1, binding = 2) uniform "
                     "Constants { vec4 mainColor; };\nvoid main() { o = mainColor; }\n"},
        {"storage buffer", "comp",
         "#version 450\nlayout(local_size_x = 1) in;\nlayout(std430) buffer Particles { vec4 p[]; };\n"
         "void main() { p[0] = vec4(1.0); }\n",
         "#version 450\nlayout(local_size_x = 1) in;\nlayout(set = 1, binding = 4) buffer Particles { vec4 p[]; };\n"
         "void main() { p[0] = vec4(1.0); }\n"},
        {"unknown name gets set 0 binding 0", nullptr, "; layout(std140) uniform Other { vec4 x; };",
         "; layout(set = 0, binding = 0) uniform Other { vec4 x; };"},
        {"cut off before the body", nullptr, "x; layout(std140) uniform Constants", "x; layout(std140) uniform Constants"},
        {"cut off inside the qualifier", nullptr, "x; layout(std140 uniform Constants {",
         "x; layout(std140 uniform Constants {"},
        {"cut off inside a comment", nullptr, "x; /* uniform Constants {", "x; /* uniform Constants {"},
    };
    const auto info = records();
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        std::string source = c.source;
        rewriteLayoutQualifiers(info, source, pmr::get_default_resource());
        EXPECT_EQ(source, c.expected);
        if (c.stage != nullptr) {
            EXPECT_EQ(compileForVulkan(source, c.stage), 0);
        }
    }
}

TEST(ShaderLayoutConversion, AppendedSetsLeaveOutWhatCannotBeNamedOrLaidOut) {
    const Allocator alloc;
    LayoutGraphData g{alloc};
    for (const char *name : {"Known", "noLayout", "mainTexture"}) g.localIDNames.push_back(makeString(name, alloc));
    DescriptorSetLayoutData data(alloc);
    DescriptorBlockData ubo(DescriptorTypeOrder::UNIFORM_BUFFER, gfx::ShaderStageFlagBit::ALL, 3, alloc);
    ubo.descriptors.push_back({NameLocalID{0}, gfx::Type::UNKNOWN, 1});
    ubo.descriptors.push_back({NameLocalID{1}, gfx::Type::UNKNOWN, 1}); // no uniform-block layout
    ubo.descriptors.push_back({NameLocalID{99}, gfx::Type::UNKNOWN, 1}); // past the names, as a blob may say
    DescriptorBlockData maps(DescriptorTypeOrder::SAMPLER_TEXTURE, gfx::ShaderStageFlagBit::FRAGMENT, 2, alloc);
    maps.offset = 3;
    maps.descriptors.push_back({NameLocalID{2}, gfx::Type::SAMPLER2D, 2});
    DescriptorBlockData odd(static_cast<DescriptorTypeOrder>(9), gfx::ShaderStageFlagBit::ALL, 1, alloc);
    odd.descriptors.push_back({NameLocalID{0}, gfx::Type::UNKNOWN, 1});
    data.descriptorBlocks.push_back(std::move(ubo));
    data.descriptorBlocks.push_back(std::move(maps));
    data.descriptorBlocks.push_back(std::move(odd));
    data.uniformBlocks.emplace(NameLocalID{0}, gfx::UniformBlock{0, 0, "Known", {{"v", gfx::Type::FLOAT4, 2}}, 1, 0});

    gfx::ShaderInfo info;
    std::vector<int32_t> sizes;
    appendDescriptorSetToShaderInfo(g, data, 3, info, sizes);
    ASSERT_EQ(info.blocks.size(), 1U);
    EXPECT_EQ(info.blocks[0].name, "Known");
    EXPECT_EQ(info.blocks[0].set, 3U);
    EXPECT_EQ(sizes, std::vector<int32_t>{32});
    ASSERT_EQ(info.samplerTextures.size(), 1U);
    EXPECT_EQ(info.samplerTextures[0].binding, 3U);
    EXPECT_EQ(info.samplerTextures[0].count, 2U);
    EXPECT_TRUE(info.buffers.empty() && info.subpassInputs.empty());
}

} // namespace
} // namespace ox::render
