#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "base/SpirvInstructions.h"

namespace {

using ox::spirv::opcodeWord;

std::vector<uint32_t> header() { return {spv::MagicNumber, 0x00010300, 0, 10, 0}; }

std::vector<std::pair<spv::Op, size_t>> walk(const std::vector<uint32_t> &module) {
    std::vector<std::pair<spv::Op, size_t>> seen;
    for (const auto instruction : ox::spirv::instructions(module)) {
        seen.emplace_back(instruction.op, instruction.offset);
    }
    return seen;
}

TEST(SpirvInstructions, WalksWholeInstructionsAndStopsAtBrokenLengths) {
    std::vector<uint32_t> module = header();
    module.insert(module.end(), {opcodeWord(spv::OpCapability, 2), spv::CapabilityShader});
    module.insert(module.end(), {opcodeWord(spv::OpDecorate, 4), 7, spv::DecorationLocation, 3});
    module.insert(module.end(), {opcodeWord(spv::OpReturn, 1)});
    const std::vector<std::pair<spv::Op, size_t>> whole = {
        {spv::OpCapability, 5}, {spv::OpDecorate, 7}, {spv::OpReturn, 11}};
    EXPECT_EQ(walk(module), whole);
    EXPECT_TRUE(ox::spirv::instructions(module).wellFormed());

    const struct {
        const char *name;
        std::vector<uint32_t> tail;
        size_t walked;
    } broken[] = {
        {"zero length", {opcodeWord(spv::OpNop, 0), 1, 2}, 3},
        {"runs past the end", {opcodeWord(spv::OpDecorate, 4), 7, spv::DecorationLocation}, 3},
        {"length beyond every word", {0xFFFF0000U | spv::OpNop}, 3},
    };
    for (const auto &c : broken) {
        std::vector<uint32_t> bad = module;
        bad.insert(bad.end(), c.tail.begin(), c.tail.end());
        EXPECT_EQ(walk(bad).size(), c.walked) << c.name;
        EXPECT_FALSE(ox::spirv::instructions(bad).wellFormed()) << c.name;
    }
    EXPECT_TRUE(walk(header()).empty());
    EXPECT_TRUE(ox::spirv::instructions(header()).wellFormed());
    EXPECT_FALSE(ox::spirv::instructions(std::vector<uint32_t>{spv::MagicNumber, 0, 0}).wellFormed());
}

TEST(SpirvInstructions, PatchesOperandsInPlace) {
    std::vector<uint32_t> module = header();
    module.insert(module.end(), {opcodeWord(spv::OpDecorate, 4), 7, spv::DecorationLocation, 3});
    for (const ox::spirv::Instruction<uint32_t> instruction : ox::spirv::instructions(module)) {
        if (instruction.op == spv::OpDecorate && instruction[2] == spv::DecorationLocation) instruction[3] = 9;
    }
    EXPECT_EQ(module.back(), 9U);
}

} // namespace
