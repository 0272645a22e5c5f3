#include "2d/RenderEntity.h"
#include "2d/StencilManager.h"
#include "TwoDFixture.h"

namespace ox::twod::test {
namespace {

using gfx::ComparisonFunc;
using gfx::StencilOp;

class StencilManagerTest : public TwoDFixture {};

TEST_F(StencilManagerTest, StagesWriteTheLevelsBitAndTestAllOpenLevels) {
    struct Case {
        StencilStage stage;
        int32_t depth;
        uint32_t test;
        ComparisonFunc func;
        StencilOp fail;
        uint32_t readMask;
        uint32_t writeMask;
        uint32_t ref;
    };
    const Case cases[] = {
        {StencilStage::CLEAR, 1, 1, ComparisonFunc::NEVER, StencilOp::ZERO, 1, 1, 1},
        {StencilStage::ENTER_LEVEL, 1, 1, ComparisonFunc::NEVER, StencilOp::REPLACE, 1, 1, 1},
        {StencilStage::ENABLED, 1, 1, ComparisonFunc::EQUAL, StencilOp::KEEP, 1, 1, 1},
        {StencilStage::ENABLED, 3, 1, ComparisonFunc::EQUAL, StencilOp::KEEP, 7, 4, 7},
        {StencilStage::CLEAR_INVERTED, 3, 1, ComparisonFunc::NEVER, StencilOp::REPLACE, 4, 4, 4},
        {StencilStage::ENTER_LEVEL_INVERTED, 3, 1, ComparisonFunc::NEVER, StencilOp::ZERO, 4, 4, 4},
        {StencilStage::DISABLED, 2, 0, ComparisonFunc::ALWAYS, StencilOp::KEEP, 0xffff, 0xffff, 1},
        {StencilStage::ENABLED, 9, 1, ComparisonFunc::EQUAL, StencilOp::KEEP, 0x1ff, 0x100, 0x1ff},
    };
    for (const Case &c : cases) {
        StencilManager manager;
        manager.setMaskStackSize(c.depth);
        const gfx::DepthStencilState *s = manager.getDepthStencilState(c.stage);
        const std::string name = std::to_string(static_cast<int>(c.stage)) + " at depth " + std::to_string(c.depth);
        EXPECT_EQ(s->stencilTestFront, c.test) << name;
        EXPECT_EQ(s->stencilFuncFront, c.func) << name;
        EXPECT_EQ(s->stencilFailOpFront, c.fail) << name;
        EXPECT_EQ(s->stencilReadMaskFront, c.readMask) << name;
        EXPECT_EQ(s->stencilWriteMaskFront, c.writeMask) << name;
        EXPECT_EQ(s->stencilRefFront, c.ref) << name;
        EXPECT_EQ(s->stencilZFailOpFront, StencilOp::KEEP) << name;
        EXPECT_EQ(s->stencilPassOpFront, StencilOp::KEEP) << name;
        EXPECT_EQ(s->stencilFuncBack, s->stencilFuncFront) << name;
        EXPECT_EQ(s->stencilFailOpBack, s->stencilFailOpFront) << name;
        EXPECT_EQ(s->stencilReadMaskBack, s->stencilReadMaskFront) << name;
        EXPECT_EQ(s->stencilRefBack, s->stencilRefFront) << name;
        EXPECT_EQ(s->depthTest + s->depthWrite, 0U) << name;
    }
}

TEST_F(StencilManagerTest, StatesAreCachedPerStageDepthAndFirstPassDepthValues) {
    StencilManager manager;
    manager.setMaskStackSize(1);
    const gfx::DepthStencilState *plain = manager.getDepthStencilState(StencilStage::ENABLED, nullptr);
    EXPECT_EQ(manager.getDepthStencilState(StencilStage::ENABLED, nullptr), plain) << "same object twice";

    IntrusivePtr<Material> noPasses(new Material());
    EXPECT_EQ(manager.getDepthStencilState(StencilStage::ENABLED, noPasses), plain)
        << "a material without passes counts as none";

    IntrusivePtr<Material> withPass = material();
    const gfx::DepthStencilState *fromPass = manager.getDepthStencilState(StencilStage::ENABLED, withPass);
    EXPECT_NE(fromPass, plain);
    const gfx::DepthStencilState *first = (*withPass->getPasses())[0]->getDepthStencilState();
    EXPECT_EQ(fromPass->depthTest, first->depthTest != 0 ? 1U : 0U);
    EXPECT_EQ(fromPass->depthFunc, first->depthFunc);
    EXPECT_EQ(manager.getDepthStencilState(StencilStage::ENABLED, material()), fromPass)
        << "another material with the same depth values shares the state";

    manager.setMaskStackSize(2);
    const gfx::DepthStencilState *deeper = manager.getDepthStencilState(StencilStage::ENABLED, nullptr);
    EXPECT_NE(deeper, plain);
    EXPECT_EQ(deeper->stencilReadMaskFront, 3U);
    EXPECT_EQ(plain->stencilReadMaskFront, 1U) << "a cached state is never rewritten";
}

TEST_F(StencilManagerTest, ClearAndEnterFollowTheEntitysInversion) {
    StencilManager manager;
    IntrusivePtr<RenderEntity> entity(new RenderEntity(RenderEntityType::DYNAMIC));
    for (uint8_t mode : {1, 2, 3, 4}) {
        entity->block().maskMode = mode;
        const bool inverted = mode == 2 || mode == 4;
        EXPECT_EQ(manager.clear(entity), inverted ? StencilStage::CLEAR_INVERTED : StencilStage::CLEAR) << int(mode);
        manager.enterLevel(entity);
        EXPECT_EQ(entity->getStencilStage(),
                  static_cast<uint8_t>(inverted ? StencilStage::ENTER_LEVEL_INVERTED : StencilStage::ENTER_LEVEL))
            << int(mode);
    }
    EXPECT_EQ(manager.getStencilStage(), StencilStage::DISABLED) << "clear leaves the manager's stage alone";
}

} // namespace
} // namespace ox::twod::test
