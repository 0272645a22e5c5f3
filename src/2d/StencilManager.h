#pragma once

#include <cstdint>
#include <memory>
#include <unordered_map>

#include "gfx/base/GFXInfos.h"

namespace ox {

class Material;
class RenderEntity;

enum class StencilStage : uint8_t {
    DISABLED = 0,
    CLEAR = 1,
    ENTER_LEVEL = 2,
    ENABLED = 3,
    ENABLED_ONLY_TEST = 4, // turns the test on and leaves the rest as it was; only script sets it
    CLEAR_INVERTED = 5,
    ENTER_LEVEL_INVERTED = 6,
};

// The state machine behind 2D masks: the current stage and the depth of open mask levels, each
// level owning stencil bit (depth - 1). Turns (stage, material) into a cached depth-stencil state.
// Past 8 levels on an 8-bit stencil, levels share bits. Main thread only.
class StencilManager final {
public:
    static StencilManager *getInstance();

    StencilManager() = default;
    ~StencilManager() = default;

    StencilStage clear(const RenderEntity *entity) const;
    void enterLevel(RenderEntity *entity) const;
    void setDepthStencilStateFromStage(StencilStage stage);
    const gfx::DepthStencilState *getDepthStencilState(StencilStage stage, const Material *material = nullptr);

    StencilStage getStencilStage() const { return _stage; }
    void setStencilStage(StencilStage stage) { _stage = stage; }
    int32_t getMaskStackSize() const { return _maskStackSize; }
    void setMaskStackSize(int32_t size) { _maskStackSize = size; }

    struct StencilPattern {
        uint32_t stencilTest{0};
        gfx::ComparisonFunc func{gfx::ComparisonFunc::ALWAYS};
        uint32_t stencilMask{0};
        uint32_t writeMask{0};
        gfx::StencilOp failOp{gfx::StencilOp::KEEP};
        gfx::StencilOp zFailOp{gfx::StencilOp::KEEP};
        gfx::StencilOp passOp{gfx::StencilOp::KEEP};
        uint32_t ref{0};
    };
    const StencilPattern &getPattern() const { return _pattern; }

private:
    using StateMap = std::unordered_map<uint32_t, std::unique_ptr<gfx::DepthStencilState>>;

    StencilPattern _pattern;
    StencilStage _stage{StencilStage::DISABLED};
    int32_t _maskStackSize{0};
    StateMap _cacheStateMap;
    StateMap _cacheStateMapWithDepth;
};

} // namespace ox
