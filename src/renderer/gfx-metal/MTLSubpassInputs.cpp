// The Metal layer draws each subpass as a render pass of its own, so a shader cannot read an
// earlier subpass's result by framebuffer fetch. Its SPIR-V reads the attachment as a texture
// instead, at the fragment's own position: subpassLoad(input) becomes
// texelFetch(input, ivec2(gl_FragCoord.xy), 0).

#include "base/Log.h"
#include "renderer/gfx-metal/MTLShader.h"

#include <unordered_set>

namespace ox::gfx::mu {

namespace {

enum Op : uint32_t {
    OP_CAPABILITY = 17,
    OP_DECORATE = 71,
    OP_ENTRY_POINT = 15,
    OP_TYPE_INT = 21,
    OP_TYPE_FLOAT = 22,
    OP_TYPE_VECTOR = 23,
    OP_TYPE_IMAGE = 25,
    OP_TYPE_POINTER = 32,
    OP_CONSTANT = 43,
    OP_FUNCTION = 54,
    OP_VARIABLE = 59,
    OP_LOAD = 61,
    OP_VECTOR_SHUFFLE = 79,
    OP_IMAGE_FETCH = 95,
    OP_IMAGE_READ = 98,
    OP_CONVERT_F_TO_S = 110,
    OP_I_ADD = 128,
};
constexpr uint32_t CAPABILITY_INPUT_ATTACHMENT = 40;
constexpr uint32_t DECORATION_BUILT_IN = 11;
constexpr uint32_t DECORATION_INPUT_ATTACHMENT_INDEX = 43;
constexpr uint32_t BUILT_IN_FRAG_COORD = 15;
constexpr uint32_t STORAGE_INPUT = 1;
constexpr uint32_t DIM_2D = 1;
constexpr uint32_t DIM_SUBPASS_DATA = 6;
constexpr uint32_t IMAGE_OPERANDS_LOD = 2;
constexpr size_t HEADER_WORDS = 5;

uint32_t instruction(uint32_t op, uint32_t words) { return words << 16 | op; }

} // namespace

bool subpassInputsToTextures(std::vector<uint32_t> &words) {
    if (words.size() < HEADER_WORDS) return false;
    // Pass 1: the types and variables the rewrite needs, and which images are subpass inputs.
    std::unordered_set<uint32_t> subpassTypes;
    uint32_t floatType = 0, intType = 0, v2float = 0, v4float = 0, v2int = 0, inputPointer = 0, fragCoord = 0, zero = 0;
    std::unordered_set<uint32_t> fragCoordCandidates;
    for (size_t i = HEADER_WORDS; i < words.size();) {
        const uint32_t count = words[i] >> 16, op = words[i] & 0xFFFF;
        if (count == 0 || i + count > words.size()) return false;
        const uint32_t *w = &words[i];
        if (op == OP_TYPE_IMAGE && count >= 9 && w[3] == DIM_SUBPASS_DATA) {
            if (w[6] != 0) {
                OX_LOGE("Multisampled subpass inputs cannot be read as textures");
                return false;
            }
            subpassTypes.insert(w[1]);
        } else if (op == OP_TYPE_FLOAT && count == 3 && w[2] == 32) {
            floatType = w[1];
        } else if (op == OP_TYPE_INT && count == 4 && w[2] == 32 && w[3] == 1) {
            intType = w[1];
        } else if (op == OP_DECORATE && count == 4 && w[2] == DECORATION_BUILT_IN && w[3] == BUILT_IN_FRAG_COORD) {
            fragCoordCandidates.insert(w[1]);
        }
        i += count;
    }
    if (subpassTypes.empty()) return true;
    for (size_t i = HEADER_WORDS; i < words.size(); i += words[i] >> 16) {
        const uint32_t count = words[i] >> 16, op = words[i] & 0xFFFF;
        const uint32_t *w = &words[i];
        if (op == OP_TYPE_VECTOR && count == 4) {
            if (w[2] == floatType && w[3] == 2) v2float = w[1];
            if (w[2] == floatType && w[3] == 4) v4float = w[1];
            if (w[2] == intType && w[3] == 2) v2int = w[1];
        } else if (op == OP_CONSTANT && count == 4 && w[1] == intType && w[3] == 0 && intType != 0) {
            zero = w[2];
        }
    }
    for (size_t i = HEADER_WORDS; i < words.size(); i += words[i] >> 16) {
        const uint32_t count = words[i] >> 16, op = words[i] & 0xFFFF;
        const uint32_t *w = &words[i];
        if (op == OP_TYPE_POINTER && count == 4 && w[2] == STORAGE_INPUT && w[3] == v4float && v4float != 0) {
            inputPointer = w[1];
        } else if (op == OP_VARIABLE && count >= 4 && fragCoordCandidates.count(w[2]) != 0) {
            fragCoord = w[2];
        }
    }

    uint32_t bound = words[3];
    std::vector<uint32_t> globals; // new types, constants and variables, placed before the first function
    auto newId = [&] { return bound++; };
    auto declare = [&](uint32_t &id, std::initializer_list<uint32_t> body, uint32_t op) {
        if (id != 0) return;
        id = newId();
        globals.push_back(instruction(op, static_cast<uint32_t>(body.size()) + 2));
        globals.push_back(id);
        globals.insert(globals.end(), body);
    };
    const bool newFragCoord = fragCoord == 0;
    declare(floatType, {32}, OP_TYPE_FLOAT);
    declare(intType, {32, 1}, OP_TYPE_INT);
    declare(v2float, {floatType, 2}, OP_TYPE_VECTOR);
    declare(v4float, {floatType, 4}, OP_TYPE_VECTOR);
    declare(v2int, {intType, 2}, OP_TYPE_VECTOR);
    if (zero == 0) {
        zero = newId();
        globals.insert(globals.end(), {instruction(OP_CONSTANT, 4), intType, zero, 0});
    }
    if (newFragCoord) {
        if (inputPointer == 0) {
            inputPointer = newId();
            globals.insert(globals.end(), {instruction(OP_TYPE_POINTER, 4), inputPointer, STORAGE_INPUT, v4float});
        }
        fragCoord = newId();
        globals.insert(globals.end(), {instruction(OP_VARIABLE, 4), inputPointer, fragCoord, STORAGE_INPUT});
    }

    // Pass 2: rewrite.
    std::vector<uint32_t> out(words.begin(), words.begin() + HEADER_WORDS);
    out.reserve(words.size() + globals.size() + 64);
    std::unordered_set<uint32_t> subpassImages; // loads of subpass-input images
    bool decorated = !newFragCoord, globalsPlaced = false;
    for (size_t i = HEADER_WORDS; i < words.size();) {
        const uint32_t count = words[i] >> 16, op = words[i] & 0xFFFF;
        const uint32_t *w = &words[i];
        i += count;
        if (op == OP_DECORATE && count >= 3 && w[2] == DECORATION_INPUT_ATTACHMENT_INDEX) continue;
        // Vulkan refuses the capability in pipelines without a render pass object.
        if (op == OP_CAPABILITY && count == 2 && w[1] == CAPABILITY_INPUT_ATTACHMENT) continue;
        if (op == OP_FUNCTION && !globalsPlaced) {
            out.insert(out.end(), globals.begin(), globals.end());
            globalsPlaced = true;
        }
        if (op == OP_ENTRY_POINT && newFragCoord) {
            out.push_back(instruction(op, count + 1));
            out.insert(out.end(), w + 1, w + count);
            out.push_back(fragCoord);
            continue;
        }
        if (op == OP_LOAD && count >= 4 && subpassTypes.count(w[1]) != 0) subpassImages.insert(w[2]);
        if (op == OP_IMAGE_READ && count >= 5 && subpassImages.count(w[3]) != 0) {
            const uint32_t position = newId(), xy = newId(), pixel = newId(), coordinate = newId();
            out.insert(out.end(), {instruction(OP_LOAD, 4), v4float, position, fragCoord});
            out.insert(out.end(), {instruction(OP_VECTOR_SHUFFLE, 7), v2float, xy, position, position, 0, 1});
            out.insert(out.end(), {instruction(OP_CONVERT_F_TO_S, 4), v2int, pixel, xy});
            out.insert(out.end(), {instruction(OP_I_ADD, 5), v2int, coordinate, pixel, w[4]});
            out.insert(out.end(), {instruction(OP_IMAGE_FETCH, 7), w[1], w[2], w[3], coordinate, IMAGE_OPERANDS_LOD, zero});
            continue;
        }
        const size_t start = out.size();
        out.insert(out.end(), w, w + count);
        if (op == OP_TYPE_IMAGE && subpassTypes.count(w[1]) != 0) {
            out[start + 3] = DIM_2D;
            out[start + 7] = 1; // sampled
        }
        if (op == OP_DECORATE && !decorated) {
            out.insert(out.end(), {instruction(OP_DECORATE, 4), fragCoord, DECORATION_BUILT_IN, BUILT_IN_FRAG_COORD});
            decorated = true;
        }
    }
    if (!globalsPlaced || !decorated) return false;
    out[3] = bound;
    words = std::move(out);
    return true;
}

} // namespace ox::gfx::mu
