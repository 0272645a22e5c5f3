// The members of the graphics object classes as script sees them: nothing missing, nothing extra.
#include "bindings/auto/GfxScriptTest.h"

namespace ox::test {
namespace {

using GfxObjectMembers = GfxScriptTest;

struct Members {
    const char *cls;
    const char *properties; // in registration order
    const char *methods;    // sorted; the hand-written gfx bindings add Buffer's initialize and update
    const char *statics;    // sorted
};

const Members OBJECTS[] = {
    {"GFXObject", "objectType,objectID,typedID", "", "getObjectID"},
    {"Buffer", "usage,memUsage,stride,count,size,flags", "destroy,initialize,isBufferView,resize,update", "computeHash"},
    {"Texture", "info,viewInfo,width,height,format,size,hash",
     "destroy,getGLTextureHandle,getRaw,initialize,isTextureView,resize", "computeHash"},
    {"Sampler", "info,hash", "", "computeHash,unpackFromHash"},
    {"Shader", "name,stages,attributes,blocks,samplers",
     "destroy,getBuffers,getImages,getSamplerTextures,getSubpassInputs,getTextures,initialize", ""},
    {"InputAssembler",
     "vertexBuffers,attributes,indexBuffer,indirectBuffer,attributesHash,drawInfo,vertexCount,firstVertex,indexCount,"
     "firstIndex,vertexOffset,instanceCount,firstInstance",
     "destroy,initialize", ""},
    {"Swapchain", "width,height,surfaceTransform,colorTexture,depthStencilTexture",
     "createSurface,destroy,destroySurface,getGeneration,getVSyncMode,getWindowHandle,getWindowId,initialize,resize", ""},
    {"RenderPass", "hash",
     "destroy,getColorAttachments,getDependencies,getDepthStencilAttachment,getDepthStencilResolveAttachment,"
     "getSubpasses,initialize",
     "computeHash"},
    {"Framebuffer", "renderPass,colorTextures,depthStencilTexture", "destroy,getDepthStencilResolveTexture,initialize",
     "computeHash"},
    {"DescriptorSetLayout", "bindings", "destroy,getDescriptorCount,getDynamicBindings,initialize", ""},
    {"DescriptorSet", "layout",
     "bindBuffer,bindBufferJSB,bindSampler,bindSamplerJSB,bindTexture,bindTextureJSB,destroy,getBuffer,getSampler,"
     "getTexture,initialize,update",
     ""},
    {"PipelineLayout", "", "destroy,getSetLayouts,initialize", ""},
    {"PipelineState", "shader,primitive,bindPoint,inputState,rasterizerState,depthStencilState,blendState,renderPass",
     "destroy,getDynamicStates,getPipelineLayout,initialize", ""},
    {"Queue", "type", "destroy,initialize,submit", ""},
    {"QueryPool", "", "destroy,getForceWait,getMaxQueryObjects,getResult,getType,hasResult,initialize", ""},
    {"GeneralBarrier", "hash,info", "", "computeHash"},
    {"TextureBarrier", "hash,info", "", "computeHash"},
    {"BufferBarrier", "", "getHash,getInfo", "computeHash"},
};

std::string namesOf(const std::string &target, const std::string &filter, bool sorted) {
    return "Object.getOwnPropertyNames(" + target + ").filter(n => " + filter + ")" + (sorted ? ".sort()" : "") + ".join()";
}

TEST_F(GfxObjectMembers, EveryObjectClassHasExactlyItsMembers) {
    for (const auto &c : OBJECTS) {
        const std::string cls = std::string("gfx.") + c.cls, proto = cls + ".prototype";
        const std::string descriptor = "Object.getOwnPropertyDescriptor(" + proto + ", n)";
        EXPECT_EQ(text(namesOf(proto, descriptor + ".get", false)), c.properties) << c.cls;
        EXPECT_EQ(text(namesOf(proto, "n !== 'constructor' && typeof " + descriptor + ".value === 'function'", true)),
                  c.methods)
            << c.cls;
        EXPECT_EQ(text(namesOf(cls, "typeof " + cls + "[n] === 'function'", true)), c.statics) << c.cls;
    }
}

TEST_F(GfxObjectMembers, ShaderInitializeTakesAShaderInfo) {
    expectAll({
        {"(() => { const s = device.createShader({name: 'a'}); "
         "s.initialize({name: 'b', stages: [{stage: 1, source: 'void main() {}'}], blocks: [{name: 'u'}, {name: 'v'}]}); "
         "return [s.name, s.stages.length, s.stages[0].source, s.blocks.map(b => b.name).join('+')].join(); })()",
         "b,1,void main() {},u+v"},
        // A bound record converts whole; anything else is refused and leaves the shader as it was.
        {"(() => { const s = device.createShader({name: 'a'}); const info = new gfx.ShaderInfo(); info.name = 'c'; "
         "s.initialize(info); s.initialize(5); s.initialize(); return s.name; })()",
         "c"},
    });
}

} // namespace
} // namespace ox::test
