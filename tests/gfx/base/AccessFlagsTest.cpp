#include <gtest/gtest.h>

#include "gfx/base/GFXAccess.h"

namespace ox::gfx {
namespace {

using T = TextureUsageBit;
using B = BufferUsageBit;
using A = MemoryAccessBit;
using S = ShaderStageFlagBit;
using M = MemoryUsageBit;

constexpr uint32_t REJECTED = 0xFFFFFFFFU;

TEST(AccessFlags, Textures) {
    struct Case {
        const char *name;
        T usage;
        A access;
        S visibility;
        uint32_t table;  // getAccessFlags
        uint32_t device; // getDeviceAccessFlags
    };
    const Case cases[] = {
        {"sampled in fragment", T::SAMPLED, A::READ_ONLY, S::FRAGMENT, 0x80, 0x80},
        {"sampled in vertex and fragment", T::SAMPLED, A::READ_ONLY, S::VERTEX | S::FRAGMENT, 0x90, 0x90},
        {"sampled in compute", T::SAMPLED, A::READ_ONLY, S::COMPUTE, 0x4000, 0x4000},
        {"colour write", T::COLOR_ATTACHMENT, A::WRITE_ONLY, S::FRAGMENT, 0x200000, 0x200000},
        {"colour read", T::COLOR_ATTACHMENT, A::READ_ONLY, S::FRAGMENT, 0, 0x800}, // no table row reads colour
        {"colour input attachment", T::COLOR_ATTACHMENT | T::INPUT_ATTACHMENT, A::READ_ONLY, S::FRAGMENT, 0x100, 0x900},
        {"depth write", T::DEPTH_STENCIL_ATTACHMENT, A::WRITE_ONLY, S::FRAGMENT, 0x400000, 0x400000},
        {"depth write seen by no stage", T::DEPTH_STENCIL_ATTACHMENT, A::WRITE_ONLY, S::NONE, 0, 0x400000},
        // The table reads depth only for sampled depth textures.
        {"depth read and write", T::DEPTH_STENCIL_ATTACHMENT, A::READ_WRITE, S::FRAGMENT, 0x400000, 0x401000},
        {"sampled depth read", T::DEPTH_STENCIL_ATTACHMENT | T::SAMPLED, A::READ_ONLY, S::FRAGMENT, 0x1000, 0x1080},
        {"transfer source written", T::TRANSFER_SRC, A::WRITE_ONLY, S::NONE, REJECTED, REJECTED},
        {"transfer source read", T::TRANSFER_SRC, A::READ_ONLY, S::NONE, 0x10000, 0x10000},
        {"transfer destination", T::TRANSFER_DST, A::WRITE_ONLY, S::NONE, 0x1000000, 0x1000000},
        {"no usage", T::NONE, A::READ_ONLY, S::FRAGMENT, 0x40000, 0x40000},
        {"no usage, no access", T::NONE, A::NONE, S::NONE, 0x40000, 0x40000},
        {"storage written in compute", T::STORAGE, A::WRITE_ONLY, S::COMPUTE, 0x800000, 0x800000},
        {"storage read-write in compute", T::STORAGE, A::READ_WRITE, S::COMPUTE, 0x808000, 0x804000},
        {"storage written in vertex", T::STORAGE, A::WRITE_ONLY, S::VERTEX, 0x80000, 0x80000},
        {"input attachment without attachment", T::INPUT_ATTACHMENT, A::READ_ONLY, S::FRAGMENT, REJECTED, REJECTED},
        {"storage and colour", T::STORAGE | T::COLOR_ATTACHMENT, A::READ_ONLY, S::FRAGMENT, REJECTED, 0x880},
        {"both transfer directions", T::TRANSFER_SRC | T::TRANSFER_DST, A::NONE, S::NONE, REJECTED, REJECTED},
        {"shading rate", T::SHADING_RATE, A::READ_ONLY, S::FRAGMENT, 0x8000000, 0x0},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(toNumber(getAccessFlags(c.usage, c.access, c.visibility)), c.table) << c.name;
        EXPECT_EQ(toNumber(getDeviceAccessFlags(c.usage, c.access, c.visibility)), c.device) << c.name;
    }
}

TEST(AccessFlags, DeviceTextureRules) {
    struct Case {
        const char *name;
        T usage;
        A access;
        S visibility;
        uint32_t expected;
    };
    const Case cases[] = {
        {"no access", T::SAMPLED, A::NONE, S::FRAGMENT, REJECTED},
        {"colour seen by vertex", T::COLOR_ATTACHMENT, A::WRITE_ONLY, S::VERTEX | S::FRAGMENT, REJECTED},
        {"written and sampled", T::SAMPLED | T::TRANSFER_DST, A::WRITE_ONLY, S::FRAGMENT, REJECTED},
        {"two written usages", T::STORAGE | T::TRANSFER_DST, A::WRITE_ONLY, S::COMPUTE, REJECTED},
        {"transfer destination read back", T::TRANSFER_DST, A::READ_WRITE, S::NONE, REJECTED},
        {"colour input attachment not read", T::COLOR_ATTACHMENT | T::INPUT_ATTACHMENT, A::WRITE_ONLY, S::FRAGMENT, REJECTED},
        {"storage written by no stage", T::STORAGE, A::WRITE_ONLY, S::NONE, 0},
        {"storage read-write in fragment", T::STORAGE, A::READ_WRITE, S::FRAGMENT, 0x100080},
        {"sampled transfer source", T::SAMPLED | T::TRANSFER_SRC, A::READ_ONLY, S::VERTEX, 0x10010},
        {"depth input attachment", T::DEPTH_STENCIL_ATTACHMENT | T::INPUT_ATTACHMENT, A::READ_ONLY, S::FRAGMENT, 0x1200},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(toNumber(getDeviceAccessFlags(c.usage, c.access, c.visibility)), c.expected) << c.name;
    }
}

TEST(AccessFlags, Buffers) {
    struct Case {
        const char *name;
        B usage;
        M memUsage;
        A access;
        S visibility;
        uint32_t expected;
    };
    const Case cases[] = {
        {"uniform read in vertex", B::UNIFORM, M::DEVICE, A::READ_ONLY, S::VERTEX, 0x10},
        {"uniform read in fragment", B::UNIFORM, M::DEVICE, A::READ_ONLY, S::FRAGMENT, 0x80},
        {"uniform written", B::UNIFORM, M::DEVICE, A::WRITE_ONLY, S::VERTEX, REJECTED},
        {"host transfer source read only", B::TRANSFER_SRC, M::HOST, A::READ_ONLY, S::NONE, REJECTED},
        {"host transfer source read-write", B::TRANSFER_SRC, M::HOST, A::READ_WRITE, S::NONE, 0x4030000},
        {"device transfer destination", B::TRANSFER_DST, M::DEVICE, A::READ_WRITE, S::NONE, 0x1000000},
        {"transfer destination write only", B::TRANSFER_DST, M::DEVICE, A::WRITE_ONLY, S::NONE, REJECTED},
        {"both transfers", B::TRANSFER_SRC | B::TRANSFER_DST, M::DEVICE, A::READ_WRITE, S::NONE, REJECTED},
        {"vertex buffer outside the vertex stage", B::VERTEX, M::DEVICE, A::READ_ONLY, S::FRAGMENT, REJECTED},
        {"index buffer outside the vertex stage", B::INDEX, M::DEVICE, A::READ_ONLY, S::NONE, REJECTED},
        {"vertex and index", B::VERTEX | B::INDEX, M::DEVICE, A::READ_ONLY, S::VERTEX, REJECTED},
        {"index and indirect", B::INDEX | B::INDIRECT, M::DEVICE, A::READ_ONLY, S::VERTEX, REJECTED},
        {"uniform and storage", B::UNIFORM | B::STORAGE, M::DEVICE, A::READ_ONLY, S::COMPUTE, REJECTED},
        {"storage read-write in compute", B::STORAGE, M::DEVICE, A::READ_WRITE, S::COMPUTE, 0x808000},
        {"storage written in fragment", B::STORAGE, M::DEVICE, A::WRITE_ONLY, S::FRAGMENT, 0x100000},
        {"host read-back", B::NONE, M::HOST, A::READ_ONLY, S::NONE, 0x20000},
        {"host write", B::NONE, M::HOST, A::WRITE_ONLY, S::NONE, 0x4000000},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(toNumber(getAccessFlags(c.usage, c.memUsage, c.access, c.visibility)), c.expected) << c.name;
    }
}

} // namespace
} // namespace ox::gfx
