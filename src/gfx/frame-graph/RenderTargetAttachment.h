#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "gfx/frame-graph/Resource.h"
#include "gfx/base/GFXDef.h"
#include "gfx/base/GFXInfos.h"

namespace ox::framegraph {

// One render-target use of a texture version by a pass.
struct RenderTargetAttachment {
    // Any non-colour usage is a depth or stencil target; its slot is the usage + 12.
    enum class Usage : uint8_t {
        COLOR = 0,
        DEPTH_STENCIL = 3,
    };

    static constexpr uint8_t AUTO_SLOT = 0xFF;    // ask for the lowest free colour slot
    static constexpr uint8_t COLOR_SLOT_COUNT = 13;
    static constexpr uint8_t NON_COLOR_SLOT_BASE = 12;
    static constexpr uint8_t MAX_USAGE = 3;
    static constexpr uint16_t COLOR_SLOTS = (1U << COLOR_SLOT_COUNT) - 1; // mask bits 0 to 12

    struct Descriptor {
        Usage usage{Usage::COLOR};
        uint8_t slot{AUTO_SLOT};
        uint8_t writeMask{0xFF};
        gfx::LoadOp loadOp{gfx::LoadOp::DISCARD};
        gfx::Color clearColor;
        float clearDepth{1.F};
        uint8_t clearStencil{0};
        gfx::AccessFlagBit beginAccesses{gfx::AccessFlagBit::NONE};
        gfx::AccessFlagBit endAccesses{gfx::AccessFlagBit::NONE};
    };

    bool isColor() const { return desc.usage == Usage::COLOR; }

    TextureHandle textureHandle;
    Descriptor desc;
    uint8_t level{0};
    uint8_t layer{0};
    uint8_t index{0};
    gfx::StoreOp storeOp{gfx::StoreOp::DISCARD};
};

// Orders attachments by usage, then slot, keeping the order of equal ones. Lists are short, and an
// insertion sort needs no buffer where std::stable_sort would allocate one.
inline void sortByUsageAndSlot(std::vector<RenderTargetAttachment> &attachments) {
    const auto before = [](const RenderTargetAttachment &a, const RenderTargetAttachment &b) {
        return a.desc.usage != b.desc.usage ? a.desc.usage < b.desc.usage : a.desc.slot < b.desc.slot;
    };
    for (size_t i = 1; i < attachments.size(); ++i) {
        for (size_t j = i; j > 0 && before(attachments[j], attachments[j - 1]); --j) {
            std::swap(attachments[j], attachments[j - 1]);
        }
    }
}

} // namespace ox::framegraph
