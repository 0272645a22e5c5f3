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

bool subpassInputsToTextures(std::vector<uint32_t> &words) {
    const spirv::Instructions<const uint32_t> module(words.data(), words.size());
    if (!module.wellFormed()) return false;
    // Pass 1: the types and variables the rewrite needs, and which images are subpass inputs.
    std::unordered_set<uint32_t> subpassTypes;
    uint32_t floatType = 0, intType = 0, v2float = 0, v4float = 0, v2int = 0, inputPointer = 0, fragCoord = 0, zero = 0;
    std::unordered_set<uint32_t> fragCoordCandidates;
    for (const spirv::Instruction<const uint32_t> w : module) {
        if (w.op == spv::OpTypeImage && w.wordCount >= 9 && w[3] == spv::DimSubpassData) {
            OX_FAIL_IF(w[6] != 0, false, "Multisampled subpass inputs cannot be read as textures");
            subpassTypes.insert(w[1]);
        } else if (w.op == spv::OpTypeFloat && w.wordCount == 3 && w[2] == 32) {
            floatType = w[1];
        } else if (w.op == spv::OpTypeInt && w.wordCount == 4 && w[2] == 32 && w[3] == 1) {
            intType = w[1];
        } else if (w.op == spv::OpDecorate && w.wordCount == 4 && w[2] == spv::DecorationBuiltIn &&
                   w[3] == spv::BuiltInFragCoord) {
            fragCoordCandidates.insert(w[1]);
        }
    }
    if (subpassTypes.empty()) return true;
    for (const spirv::Instruction<const uint32_t> w : module) {
        if (w.op == spv::OpTypeVector && w.wordCount == 4) {
            if (w[2] == floatType && w[3] == 2) v2float = w[1];
            if (w[2] == floatType && w[3] == 4) v4float = w[1];
            if (w[2] == intType && w[3] == 2) v2int = w[1];
        } else if (w.op == spv::OpConstant && w.wordCount == 4 && w[1] == intType && w[3] == 0 && intType != 0) {
            zero = w[2];
        }
    }
    for (const spirv::Instruction<const uint32_t> w : module) {
        if (w.op == spv::OpTypePointer && w.wordCount == 4 && w[2] == spv::StorageClassInput && w[3] == v4float &&
            v4float != 0) {
            inputPointer = w[1];
        } else if (w.op == spv::OpVariable && w.wordCount >= 4 && fragCoordCandidates.count(w[2]) != 0) {
            fragCoord = w[2];
        }
    }

    uint32_t bound = words[spirv::ID_BOUND_WORD];
    std::vector<uint32_t> globals; // new types, constants and variables, placed before the first function
    auto newId = [&] { return bound++; };
    auto declare = [&](uint32_t &id, std::initializer_list<uint32_t> body, spv::Op op) {
        if (id != 0) return;
        id = newId();
        globals.push_back(opcodeWord(op, static_cast<uint32_t>(body.size()) + 2));
        globals.push_back(id);
        globals.insert(globals.end(), body);
    };
    const bool newFragCoord = fragCoord == 0;
    declare(floatType, {32}, spv::OpTypeFloat);
    declare(intType, {32, 1}, spv::OpTypeInt);
    declare(v2float, {floatType, 2}, spv::OpTypeVector);
    declare(v4float, {floatType, 4}, spv::OpTypeVector);
    declare(v2int, {intType, 2}, spv::OpTypeVector);
    if (zero == 0) {
        zero = newId();
        globals.insert(globals.end(), {opcodeWord(spv::OpConstant, 4), intType, zero, 0});
    }
    if (newFragCoord) {
        if (inputPointer == 0) {
            inputPointer = newId();
            globals.insert(globals.end(),
                           {opcodeWord(spv::OpTypePointer, 4), inputPointer, spv::StorageClassInput, v4float});
        }
        fragCoord = newId();
        globals.insert(globals.end(),
                       {opcodeWord(spv::OpVariable, 4), inputPointer, fragCoord, spv::StorageClassInput});
    }

    // Pass 2: rewrite.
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
            out.push_back(fragCoord);
            continue;
        }
        if (op == spv::OpLoad && count >= 4 && subpassTypes.count(w[1]) != 0) subpassImages.insert(w[2]);
        if (op == spv::OpImageRead && count >= 5 && subpassImages.count(w[3]) != 0) {
            const uint32_t position = newId(), xy = newId(), pixel = newId(), coordinate = newId();
            out.insert(out.end(), {opcodeWord(spv::OpLoad, 4), v4float, position, fragCoord});
            out.insert(out.end(), {opcodeWord(spv::OpVectorShuffle, 7), v2float, xy, position, position, 0, 1});
            out.insert(out.end(), {opcodeWord(spv::OpConvertFToS, 4), v2int, pixel, xy});
            out.insert(out.end(), {opcodeWord(spv::OpIAdd, 5), v2int, coordinate, pixel, w[4]});
            out.insert(out.end(), {opcodeWord(spv::OpImageFetch, 7), w[1], w[2], w[3], coordinate,
                                   spv::ImageOperandsLodMask, zero});
            continue;
        }
        const size_t start = out.size();
        out.insert(out.end(), w.words, w.words + count);
        if (op == spv::OpTypeImage && subpassTypes.count(w[1]) != 0) {
            out[start + 3] = spv::Dim2D;
            out[start + 7] = 1; // sampled
        }
        if (op == spv::OpDecorate && !decorated) {
            out.insert(out.end(),
                       {opcodeWord(spv::OpDecorate, 4), fragCoord, spv::DecorationBuiltIn, spv::BuiltInFragCoord});
            decorated = true;
        }
    }
    if (!globalsPlaced || !decorated) return false;
    out[spirv::ID_BOUND_WORD] = bound;
    words = std::move(out);
    return true;
}

} // namespace ox::gfx::mu
