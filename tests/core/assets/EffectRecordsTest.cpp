#include <gtest/gtest.h>

#include "core/assets/EffectRecords.h"

namespace ox {
namespace {

TEST(EffectRecords, DefaultsMarkBindingsAndIdentifiersUnresolved) {
    EXPECT_EQ(IShaderInfo{}.hash, 0xFFFFFFFFU);
    EXPECT_EQ(IBlockInfo{}.binding, 0xFFFFFFFFU);
    EXPECT_EQ(ISamplerTextureInfo{}.binding, 0xFFFFFFFFU);
    EXPECT_EQ(ISamplerInfo{}.binding, 0xFFFFFFFFU);
    EXPECT_EQ(ISamplerInfo{}.set, 0U);
    EXPECT_EQ(ITextureInfo{}.binding, 0xFFFFFFFFU);
    EXPECT_EQ(IBufferInfo{}.binding, 0xFFFFFFFFU);
    EXPECT_EQ(IImageInfo{}.binding, 0xFFFFFFFFU);
    EXPECT_EQ(IInputAttachmentInfo{}.binding, 0xFFFFFFFFU);
    IPassInfoFull pass;
    EXPECT_EQ(pass.passIndex, 0);
    EXPECT_EQ(pass.passID, 0xFFFFFFFFU);
    EXPECT_EQ(pass.subpassID, 0xFFFFFFFFU);
    EXPECT_EQ(pass.phaseID, 0xFFFFFFFFU);
    EXPECT_FALSE(pass.switch_.has_value());
}

TEST(EffectRecords, PassStatesNeverTakeOverThePassName) {
    IPassInfoFull info;
    info.pass = "forward";
    info.phase = "default";
    info.subpass = "main";
    info.priority = 3;
    IPassStates states(info);
    EXPECT_FALSE(states.pass.has_value());
    EXPECT_EQ(states.phase, "default");
    EXPECT_EQ(states.subpass, "main");
    EXPECT_EQ(states.priority, 3);

    IPassStates assigned;
    assigned.pass = "kept";
    assigned.stage = 7;
    assigned = info;
    EXPECT_EQ(assigned.pass, "kept");
    EXPECT_FALSE(assigned.stage.has_value()) << "absent in the source becomes absent";

    IPassInfoFull copy = info; // copies carry `pass` like any other field
    EXPECT_EQ(copy.pass, "forward");
    IPassInfoFull fromStates(states);
    EXPECT_EQ(fromStates.phase, "default");
    EXPECT_EQ(fromStates.phaseID, 0xFFFFFFFFU);
}

TEST(EffectRecords, OverridesReplaceWholeSubRecordsAndSkipAbsentFields) {
    IPassStates states;
    states.blendState.emplace();
    states.blendState->isA2C = true;
    states.blendState->blendColor = gfx::Color{1, 1, 1, 1};
    states.priority = 5;
    const IPassStates before = states;

    states.overrides(IPassInfoFull{});
    EXPECT_EQ(states, before);

    IPassInfoFull info;
    info.blendState.emplace();
    info.blendState->targets = std::vector<BlendTargetInfo>(1);
    info.pass = "ignored";
    states.overrides(info);
    EXPECT_FALSE(states.blendState->isA2C.has_value());
    EXPECT_FALSE(states.blendState->blendColor.has_value());
    EXPECT_EQ(states.blendState->targets->size(), 1U);
    EXPECT_EQ(states.priority, 5);
    EXPECT_FALSE(states.pass.has_value());
}

TEST(EffectRecords, GraphicsStatesRoundTripAndWriteOnlyPresentFields) {
    gfx::RasterizerState rs;
    rs.cullMode = gfx::CullMode::FRONT;
    rs.lineWidth = 2.F;
    RasterizerStateInfo rsInfo;
    rsInfo.fromGFXRasterizerState(rs);
    EXPECT_EQ(rsInfo.isFrontFaceCCW, true);
    EXPECT_EQ(rsInfo.cullMode, gfx::CullMode::FRONT);
    gfx::RasterizerState back;
    back.lineWidth = 9.F;
    rsInfo.assignToGFXRasterizerState(back);
    EXPECT_EQ(back, rs);

    DepthStencilStateInfo dsInfo;
    dsInfo.depthWrite = false;
    gfx::DepthStencilState ds;
    dsInfo.assignToGFXDepthStencilState(ds);
    EXPECT_EQ(ds.depthWrite, 0U);
    EXPECT_EQ(ds.depthTest, 1U) << "absent fields leave the target alone";

    BlendStateInfo bsInfo;
    bsInfo.targets = std::vector<BlendTargetInfo>(3);
    (*bsInfo.targets)[2].blend = true;
    gfx::BlendState bs;
    gfx::BlendState noTargets;
    noTargets.targets.clear();
    bsInfo.fromGFXBlendState(noTargets);
    ASSERT_EQ(bsInfo.targets->size(), 3U) << "no graphics targets keeps the previous list";
    EXPECT_EQ(bsInfo.isA2C, false);
    bsInfo.assignToGFXBlendState(bs);
    ASSERT_EQ(bs.targets.size(), 3U);
    EXPECT_EQ(bs.targets[2].blend, 1U);
    EXPECT_EQ(bs.targets[0].blendSrc, gfx::BlendFactor::ONE);
}

TEST(EffectRecords, GetSourceMatchesExactVersionNames) {
    IShaderInfo info;
    EXPECT_EQ(info.getSource("glsl1"), &info.glsl1);
    EXPECT_EQ(info.getSource("glsl3"), &info.glsl3);
    EXPECT_EQ(info.getSource("glsl4"), &info.glsl4);
    for (const char *other : {"GLSL4", "glsl2", "", "glsl4 "}) {
        EXPECT_EQ(info.getSource(other), nullptr) << other;
    }
}

TEST(EffectRecords, MacroValueAlternativeIsPartOfTheValue) {
    EXPECT_NE(MacroValue{int32_t{0}}, MacroValue{});
    EXPECT_NE(MacroValue{int32_t{0}}, MacroValue{false});
    EXPECT_EQ(MacroValue{}.index(), 0U);
}

} // namespace
} // namespace ox
