// The Metal layer draws each subpass as a render pass of its own, so a shader cannot read an
// earlier subpass's result by framebuffer fetch. Its SPIR-V reads the attachment as a texture
// instead, at the fragment's own position: subpassLoad(input) becomes
// texelFetch(input, ivec2(gl_FragCoord.xy), 0).

#include "base/Log.h"
#include "base/SpirvInstructions.h"
#include "gfx/metal/MTLShader.h"

#include <unordered_set>

namespace ox::gfx::mu {

using spirv::opcodeWord;

namespace {

using Module = spirv::Instructions<const uint32_t>;

// What the rewrite needs of the module: which image types are subpass inputs, and the ids of
// the types, constant and variable it uses (0 where the module has none yet).
struct SubpassFacts {
    std::unordered_set<uint32_t> subpassTypes;
    uint32_t floatType{0}, intType{0}, v2float{0}, v4float{0}, v2int{0}, inputPointer{0}, fragCoord{0}, zero{0};
};

// False for a subpass input the rewrite cannot read as a texture.
bool collectFacts(const Module &module, SubpassFacts &facts) {
    std::unordered_set<uint32_t> fragCoordCandidates;
    for (const spirv::Instruction<const uint32_t> w : module) {
        if (w.op == spv::OpTypeImage && w.wordCount >= 9 && w[3] == spv::DimSubpassData) {
            OX_FAIL_IF(w[6] != 0, false, "Multisampled subpass inputs cannot be read as textures");
            facts.subpassTypes.insert(w[1]);
        } else if (w.op == spv::OpTypeFloat && w.wordCount == 3 && w[2] == 32) {
            facts.floatType = w[1];
        } else if (w.op == spv::OpTypeInt && w.wordCount == 4 && w[2] == 32 && w[3] == 1) {
            facts.intType = w[1];
        } else if (w.op == spv::OpDecorate && w.wordCount == 4 && w[2] == spv::DecorationBuiltIn &&
                   w[3] == spv::BuiltInFragCoord) {
            fragCoordCandidates.insert(w[1]);
        }
    }
    if (facts.subpassTypes.empty()) return true;
    // Vectors and constants name the scalar types, so they are looked for once those are known.
    for (const spirv::Instruction<const uint32_t> w : module) {
        if (w.op == spv::OpTypeVector && w.wordCount == 4) {
            if (w[2] == facts.floatType && w[3] == 2) facts.v2float = w[1];
            if (w[2] == facts.floatType && w[3] == 4) facts.v4float = w[1];
            if (w[2] == facts.intType && w[3] == 2) facts.v2int = w[1];
        } else if (w.op == spv::OpConstant && w.wordCount == 4 && w[1] == facts.intType && w[3] == 0 &&
                   facts.intType != 0) {
            facts.zero = w[2];
        }
    }
    for (const spirv::Instruction<const uint32_t> w : module) {
        if (w.op == spv::OpTypePointer && w.wordCount == 4 && w[2] == spv::StorageClassInput &&
            w[3] == facts.v4float && facts.v4float != 0) {
            facts.inputPointer = w[1];
        } else if (w.op == spv::OpVariable && w.wordCount >= 4 && fragCoordCandidates.count(w[2]) != 0) {
            facts.fragCoord = w[2];
        }
    }
    return true;
}

// Declares what the module lacks, with new ids from `bound`: the instructions to place before
// its first function.
std::vector<uint32_t> declareMissing(SubpassFacts &facts, uint32_t &bound) {
    std::vector<uint32_t> globals;
    auto declare = [&](uint32_t &id, std::initializer_list<uint32_t> body, spv::Op op) {
        if (id != 0) return;
        id = bound++;
        globals.push_back(opcodeWord(op, static_cast<uint32_t>(body.size()) + 2));
        globals.push_back(id);
        globals.insert(globals.end(), body);
    };
    declare(facts.floatType, {32}, spv::OpTypeFloat);
    declare(facts.intType, {32, 1}, spv::OpTypeInt);
    declare(facts.v2float, {facts.floatType, 2}, spv::OpTypeVector);
    declare(facts.v4float, {facts.floatType, 4}, spv::OpTypeVector);
    declare(facts.v2int, {facts.intType, 2}, spv::OpTypeVector);
    if (facts.zero == 0) {
        facts.zero = bound++;
        globals.insert(globals.end(), {opcodeWord(spv::OpConstant, 4), facts.intType, facts.zero, 0});
    }
    if (facts.fragCoord == 0) {
        if (facts.inputPointer == 0) {
            facts.inputPointer = bound++;
            globals.insert(globals.end(),
                           {opcodeWord(spv::OpTypePointer, 4), facts.inputPointer, spv::StorageClassInput, facts.v4float});
        }
        facts.fragCoord = bound++;
        globals.insert(globals.end(),
                       {opcodeWord(spv::OpVariable, 4), facts.inputPointer, facts.fragCoord, spv::StorageClassInput});
    }
    return globals;
}

// subpassLoad(input, offset) as texelFetch(input, ivec2(gl_FragCoord.xy) + offset, 0).
void appendFetch(const spirv::Instruction<const uint32_t> &read, const SubpassFacts &facts, uint32_t &bound,
                 std::vector<uint32_t> &out) {
    const uint32_t position = bound++, xy = bound++, pixel = bound++, coordinate = bound++;
    out.insert(out.end(), {opcodeWord(spv::OpLoad, 4), facts.v4float, position, facts.fragCoord});
    out.insert(out.end(), {opcodeWord(spv::OpVectorShuffle, 7), facts.v2float, xy, position, position, 0, 1});
    out.insert(out.end(), {opcodeWord(spv::OpConvertFToS, 4), facts.v2int, pixel, xy});
    out.insert(out.end(), {opcodeWord(spv::OpIAdd, 5), facts.v2int, coordinate, pixel, read[4]});
    out.insert(out.end(), {opcodeWord(spv::OpImageFetch, 7), read[1], read[2], read[3], coordinate,
                           spv::ImageOperandsLodMask, facts.zero});
}

} // namespace

bool subpassInputsToTextures(std::vector<uint32_t> &words) {
    const Module module(words.data(), words.size());
    if (!module.wellFormed()) return false;
    SubpassFacts facts;
    if (!collectFacts(module, facts)) return false;
    if (facts.subpassTypes.empty()) return true;

    uint32_t bound = words[spirv::ID_BOUND_WORD];
    const bool newFragCoord = facts.fragCoord == 0;
    const std::vector<uint32_t> globals = declareMissing(facts, bound);

    std::vector<uint32_t> out(words.begin(), words.begin() + spirv::HEADER_WORDS);
    out.reserve(words.size() + globals.size() + 64);
    std::unordered_set<uint32_t> subpassImages; // loads of subpass-input images
    bool decorated = !newFragCoord, globalsPlaced = false;
    for (const spirv::Instruction<const uint32_t> w : module) {
        const spv::Op op = w.op;
        const uint32_t count = w.wordCount;
        if (op == spv::OpDecorate && count >= 3 && w[2] == spv::DecorationInputAttachmentIndex) continue;
        // Vulkan refuses the capability in pipelines without a render pass object.
        if (op == spv::OpCapability && count == 2 && w[1] == spv::CapabilityInputAttachment) continue;
        if (op == spv::OpFunction && !globalsPlaced) {
            out.insert(out.end(), globals.begin(), globals.end());
            globalsPlaced = true;
        }
        if (op == spv::OpEntryPoint && newFragCoord) {
            out.push_back(opcodeWord(op, count + 1));
            out.insert(out.end(), w.words + 1, w.words + count);
            out.push_back(facts.fragCoord);
            continue;
        }
        if (op == spv::OpLoad && count >= 4 && facts.subpassTypes.count(w[1]) != 0) subpassImages.insert(w[2]);
        if (op == spv::OpImageRead && count >= 5 && subpassImages.count(w[3]) != 0) {
            appendFetch(w, facts, bound, out);
            continue;
        }
        const size_t start = out.size();
        out.insert(out.end(), w.words, w.words + count);
        if (op == spv::OpTypeImage && facts.subpassTypes.count(w[1]) != 0) {
            out[start + 3] = spv::Dim2D;
            out[start + 7] = 1; // sampled
        }
        if (op == spv::OpDecorate && !decorated) {
            out.insert(out.end(), {opcodeWord(spv::OpDecorate, 4), facts.fragCoord, spv::DecorationBuiltIn,
                                   spv::BuiltInFragCoord});
            decorated = true;
        }
    }
    if (!globalsPlaced || !decorated) return false;
    out[spirv::ID_BOUND_WORD] = bound;
    words = std::move(out);
    return true;
}

} // namespace ox::gfx::mu
