#include <bit>
#include <cstdio>
#include <fstream>
#include <random>
#include <sstream>

#include "SceneFixture.h"
#include "support/TempDir.h"

namespace ox::scene::test {
namespace {

std::string hex(const std::string &bytes) {
    static const char *digits = "0123456789abcdef";
    std::string out;
    for (unsigned char c : bytes) {
        out += digits[c >> 4U];
        out += digits[c & 0xFU];
    }
    return out;
}

// Fields by name: the oracle picks the order in which they enter the hash.
#define OX_JSON_FIELD(type, name) << ",\"" #name "\":" << static_cast<uint32_t>(state.name)

std::string depthStencilJson(const gfx::DepthStencilState &state) {
    std::ostringstream out;
    out << "{\"_\":0" OX_DEPTH_STENCIL_STATE_FIELDS(OX_JSON_FIELD) << "}";
    return out.str();
}

std::string targetJson(const gfx::BlendTarget &state) {
    std::ostringstream out;
    out << "{\"_\":0" OX_BLEND_TARGET_FIELDS(OX_JSON_FIELD) << "}";
    return out.str();
}

#undef OX_JSON_FIELD

class PassHashTest : public SceneFixture {};

// Random states (NaN and both zeros among the depth biases, high bytes in the keys) hashed by the
// engine and by an independent Python implementation.
TEST_F(PassHashTest, HashesEqualAnIndependentImplementationOnRandomStates) {
    std::mt19937 rng(20261217);
    auto any = [&] { return static_cast<uint32_t>(rng()); };
    auto small = [&](uint32_t n) { return static_cast<uint32_t>(rng() % n); };
    const float biases[] = {0.0F, -0.0F, std::numeric_limits<float>::quiet_NaN(), 1.5F, -3.25F};
    const MacroValue values[] = {true, false, int32_t{3}, std::string("on"), std::string("\xC3\xA9t\xC3\xA9")};

    IntrusivePtr<Pass> pass = makePass(description());
    const ox::test::TempDir dir;
    ASSERT_FALSE(dir.path().empty());
    const std::string path = dir.file("pass-hashes.jsonl");
    std::ofstream out(path);
    bool highByte = false;
    for (int i = 0; i < 400; ++i) {
        gfx::BlendState bs;
        bs.isA2C = small(3);
        bs.isIndepend = any();
        bs.targets.resize(small(4));
        for (gfx::BlendTarget &t : bs.targets) {
            t.blend = small(2);
            t.blendSrc = static_cast<gfx::BlendFactor>(any());
            t.blendDst = static_cast<gfx::BlendFactor>(small(16));
            t.blendEq = static_cast<gfx::BlendOp>(any());
            t.blendSrcAlpha = static_cast<gfx::BlendFactor>(small(16));
            t.blendDstAlpha = static_cast<gfx::BlendFactor>(any());
            t.blendAlphaEq = static_cast<gfx::BlendOp>(small(5));
            t.blendColorMask = static_cast<gfx::ColorMask>(any());
        }
        gfx::DepthStencilState ds;
        uint32_t *words = reinterpret_cast<uint32_t *>(&ds);
        for (size_t w = 0; w < sizeof(ds) / sizeof(uint32_t); ++w) words[w] = small(2) ? any() : small(9);
        gfx::RasterizerState rs;
        rs.cullMode = static_cast<gfx::CullMode>(small(3));
        rs.isFrontFaceCCW = small(2);
        rs.depthBias = small(2) ? biases[small(5)] : std::bit_cast<float>(any());
        rs.polygonMode = static_cast<gfx::PolygonMode>(small(3));
        rs.lineWidth = static_cast<float>(small(10));
        pass->setState(bs, ds, rs, pass->getDescriptorSet());
        IPassInfoFull info;
        info.primitive = static_cast<gfx::PrimitiveMode>(any());
        info.dynamicStates = static_cast<gfx::DynamicStateFlagBit>(any());
        Pass::fillPipelineInfo(pass, info);
        pass->getDefines().clear();
        if (small(3) != 0) pass->getDefines()["USE_SECOND_PASS"] = values[small(5)];
        if (small(3) != 0) pass->getDefines()["USE_INSTANCING"] = values[small(5)];
        if (small(3) != 0) pass->getDefines()["SURFACE_KIND"] = values[small(5)];

        const std::string key = lib->getKey(STANDIN_PROGRAM, pass->getDefines());
        for (unsigned char c : key) highByte = highByte || c > 127;
        out << "{\"primitive\":" << static_cast<uint32_t>(pass->getPrimitive())
            << ",\"dynamicStates\":" << static_cast<uint32_t>(pass->getDynamicStates()) << ",\"isA2C\":" << bs.isA2C
            << ",\"targets\":[";
        for (size_t t = 0; t < bs.targets.size(); ++t) out << (t ? "," : "") << targetJson(bs.targets[t]);
        out << "],\"ds\":" << depthStencilJson(ds) << ",\"rs\":{\"cullMode\":" << static_cast<uint32_t>(rs.cullMode)
            << ",\"isFrontFaceCCW\":" << rs.isFrontFaceCCW << ",\"depthBiasBits\":" << std::bit_cast<uint32_t>(rs.depthBias)
            << "},\"key\":\"" << hex(key) << "\",\"hash\":" << Pass::getPassHash(pass) << "}\n";
    }
    out.close();
    EXPECT_TRUE(highByte) << "some keys must carry bytes above 127";

    std::string report;
    const std::string command = "python3 " OX_SCENE_TEST_DIR "/pass_hash_oracle.py " + path + " 2>&1";
    FILE *pipe = popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    char buffer[4096];
    size_t n = 0;
    while ((n = fread(buffer, 1, sizeof(buffer), pipe)) > 0) report.append(buffer, n);
    const int status = pclose(pipe);
    EXPECT_EQ(status, 0) << report;
    EXPECT_NE(report.find("400 cases, 0 mismatches"), std::string::npos) << report;
}

TEST_F(PassHashTest, FieldsOutsideTheHashLeaveItAlone) {
    IntrusivePtr<Pass> pass = makePass(description());
    const uint32_t base = Pass::getPassHash(pass);
    gfx::BlendState bs = *pass->getBlendState();
    gfx::RasterizerState rs = *pass->getRasterizerState();
    const gfx::DepthStencilState ds = *pass->getDepthStencilState();
    bs.isIndepend = 1;
    bs.blendColor = {1, 2, 3, 4};
    rs.polygonMode = gfx::PolygonMode::LINE;
    rs.lineWidth = 4.0F;
    rs.depthBiasClamp = 2.0F;
    rs.depthBias = -0.0F;
    pass->setState(bs, ds, rs, pass->getDescriptorSet());
    EXPECT_EQ(Pass::getPassHash(pass), base);
    rs.depthBias = 0.5F;
    pass->setState(bs, ds, rs, pass->getDescriptorSet());
    EXPECT_NE(Pass::getPassHash(pass), base);
    // Classic library: the render-graph phase ID does not enter.
    IPassInfoFull info = description();
    info.phaseID = 5;
    EXPECT_EQ(makePass(info)->getHash(), makePass(description())->getHash());
}

} // namespace
} // namespace ox::scene::test
