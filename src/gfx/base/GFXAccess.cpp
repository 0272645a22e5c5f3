#include "gfx/base/GFXAccess.h"

#include <array>

namespace ox::gfx {

namespace {

// A row matches a key when every required bit and no excluded bit survives the mask.
struct AccessRow {
    uint32_t mask;
    uint32_t required;
    uint32_t access;
    uint32_t excluded;
};

constexpr AccessRow ACCESS_TABLE[] = {
    {0x180000, 0, 0, 0},
    {0x60000, 0, 0, 0},
    {0x181FF, 0x8080, 0x1, 0},
    {0x181FF, 0x8020, 0x2, 0},
    {0x181FF, 0x88040, 0x4, 0},
    {0xFFF9FFFF, 0x88208, 0x8, 0},
    {0xFFF9FFFF, 0x90208, 0x10, 0},
    {0xFFF87FFF, 0x180210, 0x20, 0},
    {0xFFF9FFFF, 0x8A008, 0x40, 0},
    {0x19FFFF, 0x92008, 0x80, 0x40},
    {0xFFF9FFFF, 0x920A0, 0x100, 0},
    {0xFFF9FFFF, 0x920C0, 0x200, 0},
    {0xFFF87FFF, 0x182010, 0x400, 0x100},
    {0x19FFFF, 0x90048, 0x1000, 0},
    {0xFFF9FFFF, 0x8C008, 0x2000, 0},
    {0xFFF9FFFF, 0x94008, 0x4000, 0x40},
    {0x187FFF, 0x184010, 0x8000, 0x8},
    {0x1801FF, 0x80002, 0x10000, 0},
    {0x1E0000, 0xC0000, 0x20000, 0},
    {0x187FFF, 0x82100, 0x8000000, 0},
    {0x187FFF, 0x100210, 0x80000, 0},
    {0x187FFF, 0x102010, 0x100000, 0},
    {0xFFF9FFFF, 0x112020, 0x200000, 0},
    {0xFFFFFFFF, 0x132040, 0x400000, 0},
    {0x187FFF, 0x104010, 0x800000, 0},
    {0x1801FF, 0x100004, 0x1000000, 0},
    {0x1E0000, 0x140000, 0x4000000, 0},
};

constexpr uint32_t KEY_ALWAYS = 0xFFE00000U | 1U << 16; // bits 16 and 21 to 31
constexpr uint32_t KEY_DEVICE = 1U << 17;
constexpr uint32_t KEY_HOST = 1U << 18;

uint32_t stageKey(ShaderStageFlagBit visibility) { return (toNumber(visibility) & 0x3FU) << 9; }
uint32_t accessKey(MemoryAccessBit access) { return (toNumber(access) & 0x3U) << 19; }

AccessFlagBit scanTable(uint32_t key) {
    uint32_t result = 0;
    for (const AccessRow &row : ACCESS_TABLE) {
        const uint32_t s = key & row.mask;
        if ((s & row.required) == row.required && (s & row.excluded) == 0) result |= row.access;
    }
    return static_cast<AccessFlagBit>(result);
}

// A frame's analysis asks for the same few keys for every view of every pass, and a scan reads
// the whole table: each thread keeps its latest answers, one per slot the key picks. No key is 0
// (KEY_ALWAYS is in every key), so a slot never written matches none.
AccessFlagBit lookup(uint32_t key) {
    struct Answer {
        uint32_t key;
        AccessFlagBit access;
    };
    constexpr uint32_t SLOTS = 16;
    thread_local std::array<Answer, SLOTS> answers{};
    Answer &slot = answers[(key ^ (key >> 5U) ^ (key >> 11U) ^ (key >> 17U)) % SLOTS];
    if (slot.key != key) slot = {key, scanTable(key)};
    return slot.access;
}

bool canRead(MemoryAccessBit access) { return hasFlag(access, MemoryAccessBit::READ_ONLY); }
bool canWrite(MemoryAccessBit access) { return hasFlag(access, MemoryAccessBit::WRITE_ONLY); }

bool bufferUsageRejected(BufferUsageBit usage, MemoryAccessBit access, ShaderStageFlagBit visibility) {
    using B = BufferUsageBit;
    const bool index = hasFlag(usage, B::INDEX);
    const bool vertex = hasFlag(usage, B::VERTEX);
    const bool indirect = hasFlag(usage, B::INDIRECT);
    const bool src = hasFlag(usage, B::TRANSFER_SRC);
    const bool dst = hasFlag(usage, B::TRANSFER_DST);
    return ((index || vertex) && !hasFlag(visibility, ShaderStageFlagBit::VERTEX)) ||
           (hasFlag(usage, B::UNIFORM) && canWrite(access)) ||
           (hasFlag(usage, B::UNIFORM) && hasFlag(usage, B::STORAGE)) ||
           (src && !canWrite(access)) ||  // NONE or READ_ONLY
           (dst && !canRead(access)) ||   // NONE or WRITE_ONLY
           (src && dst) ||
           (vertex && (index || indirect)) || (index && indirect);
}

} // namespace

AccessFlagBit getAccessFlags(BufferUsageBit usage, MemoryUsageBit memUsage, MemoryAccessBit access,
                             ShaderStageFlagBit visibility) {
    if (bufferUsageRejected(usage, access, visibility)) return INVALID_ACCESS_FLAGS;

    // Usage bits in key order: transfer source, transfer destination, uniform, storage, index,
    // vertex, indirect.
    constexpr BufferUsageBit USAGE_KEY_ORDER[] = {
        BufferUsageBit::TRANSFER_SRC, BufferUsageBit::TRANSFER_DST, BufferUsageBit::UNIFORM, BufferUsageBit::STORAGE,
        BufferUsageBit::INDEX,        BufferUsageBit::VERTEX,       BufferUsageBit::INDIRECT,
    };
    uint32_t key = KEY_ALWAYS | stageKey(visibility) | accessKey(access);
    for (uint32_t i = 0; i < std::size(USAGE_KEY_ORDER); ++i) {
        if (hasFlag(usage, USAGE_KEY_ORDER[i])) key |= 1U << (i + 1);
    }
    if (hasFlag(memUsage, MemoryUsageBit::DEVICE)) key |= KEY_DEVICE;
    if (hasFlag(memUsage, MemoryUsageBit::HOST)) key |= KEY_HOST;
    return lookup(key);
}

AccessFlagBit getAccessFlags(TextureUsageBit usage, MemoryAccessBit access, ShaderStageFlagBit visibility) {
    using T = TextureUsageBit;
    const bool attachment = hasFlag(usage, T::COLOR_ATTACHMENT) || hasFlag(usage, T::DEPTH_STENCIL_ATTACHMENT);
    if ((hasFlag(usage, T::INPUT_ATTACHMENT) && !canRead(access)) ||
        (hasFlag(usage, T::STORAGE) && hasFlag(usage, T::COLOR_ATTACHMENT)) ||
        (hasFlag(usage, T::TRANSFER_SRC) && canWrite(access)) ||
        (hasFlag(usage, T::TRANSFER_DST) && canRead(access)) ||
        (hasFlag(usage, T::INPUT_ATTACHMENT) && !attachment) ||
        (hasFlag(usage, T::TRANSFER_SRC) && hasFlag(usage, T::TRANSFER_DST))) {
        return INVALID_ACCESS_FLAGS;
    }
    if (usage == T::NONE) return NO_USAGE_ACCESS_FLAGS;
    const uint32_t key = KEY_ALWAYS | KEY_DEVICE | ((toNumber(usage) & 0xFFU) << 1) | stageKey(visibility) | accessKey(access);
    return lookup(key);
}

AccessFlagBit getDeviceAccessFlags(TextureUsageBit usage, MemoryAccessBit access, ShaderStageFlagBit visibility) {
    using T = TextureUsageBit;
    using S = ShaderStageFlagBit;
    if (usage == T::NONE) return NO_USAGE_ACCESS_FLAGS;
    const bool attachment = hasFlag(usage, T::COLOR_ATTACHMENT) || hasFlag(usage, T::DEPTH_STENCIL_ATTACHMENT);
    if (access == MemoryAccessBit::NONE || (hasFlag(usage, T::INPUT_ATTACHMENT) && !attachment)) {
        return INVALID_ACCESS_FLAGS;
    }
    const bool write = canWrite(access);
    const bool read = canRead(access);
    if (write) {
        const int written = int{hasFlag(usage, T::TRANSFER_DST)} + int{hasFlag(usage, T::STORAGE)} +
                            int{hasFlag(usage, T::COLOR_ATTACHMENT)} + int{hasFlag(usage, T::DEPTH_STENCIL_ATTACHMENT)};
        if (hasFlag(usage, T::TRANSFER_SRC) || hasFlag(usage, T::SAMPLED) || written != 1) return INVALID_ACCESS_FLAGS;
    }

    uint32_t a = 0;
    // Colour and depth-stencil attachments differ only in their bits.
    struct AttachmentBits {
        T usage;
        uint32_t write;
        uint32_t read;
        uint32_t input;
    };
    constexpr AttachmentBits ATTACHMENTS[] = {
        {T::COLOR_ATTACHMENT, 0x200000, 0x800, 0x100},
        {T::DEPTH_STENCIL_ATTACHMENT, 0x400000, 0x1000, 0x200},
    };
    const AttachmentBits *attached = nullptr;
    for (const AttachmentBits &bits : ATTACHMENTS) {
        if (hasFlag(usage, bits.usage)) {
            attached = &bits;
            break;
        }
    }
    if (attached) {
        if ((visibility & ~S::FRAGMENT) != S::NONE) return INVALID_ACCESS_FLAGS;
        a = write ? attached->write : 0;
        if (read) {
            a |= attached->read | (hasFlag(usage, T::INPUT_ATTACHMENT) ? attached->input : 0);
        } else if (hasFlag(usage, T::INPUT_ATTACHMENT)) {
            return INVALID_ACCESS_FLAGS;
        }
        if (write) return static_cast<AccessFlagBit>(a);
    } else if (write) {
        const bool storage = hasFlag(usage, T::STORAGE);
        const bool dst = hasFlag(usage, T::TRANSFER_DST);
        if (hasFlag(usage, T::SAMPLED) || storage == dst) return INVALID_ACCESS_FLAGS;
        if (dst) {
            return read || hasFlag(usage, T::TRANSFER_SRC) ? INVALID_ACCESS_FLAGS : static_cast<AccessFlagBit>(0x1000000);
        }
        if (hasFlag(visibility, S::VERTEX)) return static_cast<AccessFlagBit>(0x80000 | (read ? 0x10 : 0));
        if (hasFlag(visibility, S::FRAGMENT)) return static_cast<AccessFlagBit>(0x100000 | (read ? 0x80 : 0));
        if (hasFlag(visibility, S::COMPUTE)) return static_cast<AccessFlagBit>(0x800000 | (read ? 0x4000 : 0));
        return AccessFlagBit::NONE;
    }

    if (hasFlag(usage, T::TRANSFER_SRC)) a |= 0x10000;
    if (hasFlag(usage, T::SAMPLED) || hasFlag(usage, T::STORAGE)) {
        a |= (hasFlag(visibility, S::VERTEX) ? 0x10 : 0) | (hasFlag(visibility, S::FRAGMENT) ? 0x80 : 0) |
             (hasFlag(visibility, S::COMPUTE) ? 0x4000 : 0);
    }
    return static_cast<AccessFlagBit>(a);
}

} // namespace ox::gfx
