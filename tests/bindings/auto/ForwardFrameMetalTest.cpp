// A forward frame driven from script alone on the Metal device, held against the golden image of
// the same world drawn natively.
#include <gmock/gmock.h>

#include "bindings/auto/ForwardWorldScript.h"

namespace ox::test {
namespace {

constexpr uint32_t SIZE = FORWARD_WORLD_SIZE;

TEST_F(ForwardFrameMetal, AScriptBuiltWorldMatchesTheNativeGoldenImage) {
    eval(FORWARD_WORLD);
    EXPECT_EQ(text("[picked, root.pipeline === fp, rs.models.length, rs.pointLights.length].join()"), "true,true,2,1");
    eval("frame(1);");
    pipeline::test::expectGolden(pixels(), SIZE, SIZE, OX_FORWARD_GOLDEN_DIR, "forward-lit");

    // Asked twice with the cube's pass and shader, the window's render pass and the cube's input
    // assembler, the cache gives one pipeline state; another pass of the cube gives another.
    expectAll({
        {"var pass = cubeMat.getPasses()[0], sub = box.subModels[0];"
         "var pso = nr.PipelineStateManager.getOrCreatePipelineState(pass, sub.shaders[0],"
         " win.framebuffer.renderPass, sub.inputAssembler); pso instanceof gfx.PipelineState",
         "true"},
        {"pso === nr.PipelineStateManager.getOrCreatePipelineState(pass, sub.shaders[0], win.framebuffer.renderPass,"
         " sub.inputAssembler)",
         "true"},
        // The cube's additive pass is another state.
        {"var addPass = cubeMat.getPasses()[1]; pso === nr.PipelineStateManager.getOrCreatePipelineState(addPass,"
         " sub.shaders[1], win.framebuffer.renderPass, sub.inputAssembler)",
         "false"},
    });
}

} // namespace
} // namespace ox::test
