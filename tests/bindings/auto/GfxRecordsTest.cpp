// The value records of the graphics module, from script through the real engine.
#include <gmock/gmock.h>

#include "bindings/auto/ModuleScriptTest.h"

namespace ox::test {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

using GfxRecords = ModuleScriptTest;

constexpr const char *RECORDS =
    "Size DeviceCaps DeviceOptions Offset Rect Extent TextureSubresLayers TextureSubresRange TextureCopy "
    "TextureBlit BufferTextureCopy Viewport Color MarkerInfo BindingMappingInfo SwapchainInfo DeviceInfo "
    "BufferInfo BufferViewInfo DrawInfo DispatchInfo IndirectBuffer TextureInfo TextureViewInfo SamplerInfo "
    "Uniform UniformBlock UniformSamplerTexture UniformSampler UniformTexture UniformStorageImage "
    "UniformStorageBuffer UniformInputAttachment ShaderStage Attribute ShaderInfo InputAssemblerInfo "
    "ColorAttachment DepthStencilAttachment SubpassInfo SubpassDependency RenderPassInfo ResourceRange "
    "GeneralBarrierInfo TextureBarrierInfo BufferBarrierInfo FramebufferInfo DescriptorSetLayoutBinding "
    "DescriptorSetLayoutInfo DescriptorSetInfo PipelineLayoutInfo InputState RasterizerState DepthStencilState "
    "BlendTarget BlendState PipelineStateInfo CommandBufferInfo QueueInfo QueryPoolInfo FormatInfo MemoryStatus "
    "DynamicStencilStates DynamicStates";

TEST_F(GfxRecords, EveryRecordIsABoundClass) {
    const std::string script = std::string("'") + RECORDS +
                               "'.split(' ').filter(n => !(gfx[n] && gfx[n].__isJSB === true && "
                               "new gfx[n](1, 2, 3) instanceof gfx[n])).join(',')";
    EXPECT_EQ(text(script.c_str()), "");
    EXPECT_EQ(text("gfx.BufferInfo.__isJSB = 5; gfx.BufferInfo.__isJSB"), "true");
    EXPECT_EQ(text("Object.keys(gfx.BufferInfo).includes('__isJSB')"), "false");
}

// Every field's default and kind: GfxRecordFieldsTest.cpp.
TEST_F(GfxRecords, FieldKinds) {
    expectAll({
        // Unsigned fields read -1 as 2^32-1; enumerations and flags come back signed.
        {"(() => { const b = new gfx.BufferInfo(); b.size = -1; b.usage = 0xffffffff; "
         "return [b.size, b.usage].join(); })()",
         "4294967295,-1"},
        {"(() => { const d = new gfx.DrawInfo(); d.vertexOffset = -7; d.firstIndex = 2.9; "
         "return [d.vertexOffset, d.firstIndex].join(); })()",
         "-7,2"},
        {"(() => { const v = new gfx.Viewport(); v.minDepth = 0.25; v.left = -3; return [v.minDepth, v.left].join(); })()",
         "0.25,-3"},
        {"(() => { const u = new gfx.Uniform(); u.name = 'mvp'; u.count = 4; return u.name + u.count; })()", "mvp4"},
        {"(() => { const o = new gfx.DeviceOptions(); o.enableBarrierDeduce = 0; return o.enableBarrierDeduce; })()", "false"},
        // Arguments of the constructor reach only a script _ctor.
        {"new gfx.Size(4, 5, 6).x", "0"},
    });
}

TEST_F(GfxRecords, MemberRecordsAreLiveViewsThatKeepTheirOwner) {
    expectAll({
        {"(() => { const c = new gfx.TextureCopy(); return c.extent === c.extent; })()", "true"},
        {"(() => { const c = new gfx.TextureCopy(); c.extent.width = 9; return c.extent.width; })()", "9"},
        // A record and its first member share an address and still get objects of their own classes.
        {"(() => { const c = new gfx.TextureCopy(); return [c.srcSubres instanceof gfx.TextureSubresLayers, "
         "c.srcSubres === c].join(); })()",
         "true,false"},
        // Nested views: a view of a view writes through to the outer record.
        {"(() => { const p = new gfx.PipelineStateInfo(); p.blendState.blendColor.z = 0.5; "
         "return p.blendState.blendColor.z; })()",
         "0.5"},
    });
    eval("var view = (() => { const s = new gfx.DynamicStates(); s.viewport.height = 77; return s.viewport; })();");
    engine->garbageCollect();
    engine->garbageCollect();
    eval("for (let i = 0; i < 2000; ++i) new gfx.DynamicStates();");
    engine->garbageCollect();
    EXPECT_EQ(text("view.height"), "77");
}

TEST_F(GfxRecords, RecordFieldsTakePartialLiteralsAndBoundRecords) {
    expectAll({
        // Keys that are absent, undefined or null keep the member's current value.
        {"(() => { const c = new gfx.TextureCopy(); c.extent = {width: 4, height: 5}; "
         "c.extent = {width: 6, height: undefined, depth: null}; return [c.extent.width, c.extent.height, "
         "c.extent.depth].join(); })()",
         "6,5,1"},
        {"(() => { const e = new gfx.Extent(); e.width = 3; const c = new gfx.TextureCopy(); c.extent = e; "
         "e.width = 8; return c.extent.width; })()",
         "3"},
    });
}

// A "_ctor" that throws is reported each time it runs, and the object is made all the same: by a
// view getter, a list copied out and a constructor; the script reading them sees no exception.
TEST_F(GfxRecords, AThrowingCtorLeavesTheObjectMade) {
    eval("var reported = []; __errorHandler = function (where, line, message) { reported.push(message); };"
         "gfx.Extent.prototype._ctor = function () { throw new Error('ctor'); };"
         "gfx.ColorAttachment.prototype._ctor = gfx.Extent.prototype._ctor;");
    EXPECT_EQ(text("var c = new gfx.TextureCopy(), r = new gfx.RenderPassInfo(); r.colorAttachments = [{}]; var got;"
                   "try { got = [c.extent instanceof gfx.Extent, c.extent === c.extent,"
                   " r.colorAttachments[0] instanceof gfx.ColorAttachment, new gfx.Extent() instanceof gfx.Extent].join(); }"
                   " catch (e) { got = 'threw ' + e; } got + ';' + reported.join('|')"),
              "true,true,true,true;Error: ctor\n|Error: ctor\n|Error: ctor\n");
}

TEST_F(GfxRecords, CopyAssignsTheWholeRecordAndReturnsItsReceiver) {
    expectAll({
        {"(() => { const b = new gfx.BufferInfo(); return b.copy({size: 64}) === b && b.size === 64 && "
         "b.stride === 1; })()",
         "true"},
        // Fields that an object lacks return to their defaults.
        {"(() => { const b = new gfx.BufferInfo(); b.size = 5; b.stride = 4; b.copy({}); "
         "return [b.size, b.stride].join(); })()",
         "0,1"},
        {"(() => { const b = new gfx.BufferInfo(); b.size = 5; b.copy(b); return b.size; })()", "5"},
        {"(() => { const a = new gfx.DrawInfo(); a.vertexCount = 3; const b = new gfx.DrawInfo(); b.copy(a); "
         "return b.vertexCount; })()",
         "3"},
        {"(() => { const r = new gfx.Rect(); const out = r.copy({x: 1, y: 2, width: 3, height: 4}); "
         "return [out instanceof gfx.Rect, out.width, r.height].join(); })()",
         "false,3,4"},
    });
}

TEST_F(GfxRecords, ValuesOfTheWrongKindAreRefused) {
    struct Refusal {
        const char *script;
        const char *function;
        const char *after;
        const char *expected;
    };
    const Refusal refusals[] = {
        // Another class's native record is never read as this one.
        {"var t = new gfx.TextureInfo(); t.width = 16; t.copy(new gfx.BufferInfo())", "js_ox_gfx_TextureInfo_copy",
         "t.width", "16"},
        {"var t = new gfx.TextureInfo(); t.width = 16; t.copy(5)", "js_ox_gfx_TextureInfo_copy", "t.width", "16"},
        {"var c = new gfx.TextureCopy(); c.extent = {width: 2}; c.extent = new gfx.Offset()",
         "js_ox_gfx_TextureCopy_extent_set", "c.extent.width", "2"},
        {"var c = new gfx.TextureCopy(); c.extent = {width: 2}; c.extent = 'wide'", "js_ox_gfx_TextureCopy_extent_set",
         "c.extent.width", "2"},
        {"var u = new gfx.Uniform(); u.name = 'a'; u.copy({name: {}})", "js_ox_gfx_Uniform_copy", "u.name", "a"},
    };
    for (const auto &r : refusals) {
        const auto log = logOf(r.script);
        EXPECT_THAT(log, HasSubstr(std::string("Function: ") + r.function)) << r.script;
        EXPECT_THAT(log, HasSubstr("Error processing arguments")) << r.script;
        EXPECT_EQ(text(r.after), r.expected) << r.script;
    }
}

TEST_F(GfxRecords, ListsAreCopiedBothWaysAndBounded) {
    expectAll({
        {"(() => { const b = new gfx.IndirectBuffer(); b.drawInfos = [{vertexCount: 3}, new gfx.DrawInfo()]; "
         "const list = b.drawInfos; list[0].vertexCount = 9; "
         "return [list.length, list[0] instanceof gfx.DrawInfo, b.drawInfos[0].vertexCount].join(); })()",
         "2,true,3"},
        {"(() => { const m = new gfx.BindingMappingInfo(); m.setIndices = [1, 2, 3]; return m.setIndices.join(); })()",
         "1,2,3"},
        {"(() => { const m = new gfx.BindingMappingInfo(); m.setIndices = [1, 2]; m.setIndices = null; "
         "return m.setIndices.length; })()",
         "0"},
        // A typed array gives its bytes as the list's 32-bit words.
        {"(() => { const m = new gfx.BindingMappingInfo(); m.setIndices = new Uint32Array([4, 5, 6]); "
         "m.maxBlockCounts = new Float32Array([1]); return [m.setIndices.join(), m.maxBlockCounts.join()].join('|'); })()",
         "4,5,6|1065353216"},
        // A shorter array drops the rest; an element object lacking a key keeps that field.
        {"(() => { const b = new gfx.IndirectBuffer(); b.drawInfos = [{vertexCount: 3, firstVertex: 1}, {}]; "
         "b.drawInfos = [{vertexCount: 4}]; return [b.drawInfos.length, b.drawInfos[0].firstVertex].join(); })()",
         "1,1"},
        {"(() => { const b = new gfx.IndirectBuffer(); b.drawInfos = new Proxy([{vertexCount: 5}], {}); "
         "return b.drawInfos[0].vertexCount; })()",
         "5"},
    });
    // Not an array, or an array longer than any list script may hand over: refused, list kept.
    for (const char *bad : {"{length: 2}", "(() => { const a = []; a.length = 4e9; return a; })()"}) {
        eval("var keep = new gfx.BindingMappingInfo(); keep.setIndices = [7];");
        const auto log = logOf((std::string("keep.setIndices = ") + bad).c_str());
        EXPECT_THAT(log, HasSubstr("[warn] failed to convert to oxstd::vector")) << bad;
        EXPECT_THAT(log, HasSubstr("js_ox_gfx_BindingMappingInfo_setIndices_set")) << bad;
        EXPECT_EQ(text("keep.setIndices.join()"), "7") << bad;
    }
    // A bad element is named; the others are still taken.
    const auto log = logOf("var ib = new gfx.IndirectBuffer(); ib.drawInfos = [{vertexCount: 1}, 5, {vertexCount: 3}]");
    EXPECT_THAT(log, HasSubstr("convert error at 1"));
    EXPECT_THAT(log, Not(HasSubstr("Error processing")));
    EXPECT_EQ(text("ib.drawInfos.map(d => d.vertexCount).join()"), "1,0,3");
}

TEST_F(GfxRecords, CountsAndMissingReceivers) {
    const auto wrong = logOf("new gfx.Size().copy()");
    EXPECT_THAT(wrong, HasSubstr("[SE_ERROR]"));
    EXPECT_THAT(wrong, HasSubstr("wrong number of arguments: 0, was expecting 1"));
    EXPECT_THAT(wrong, HasSubstr("js_ox_gfx_Size_copy"));
    EXPECT_EQ(logOf("gfx.Size.prototype.copy.call({}, {x: 1})"), "");
    EXPECT_EQ(text("String(gfx.Size.prototype.copy.call({}, {x: 1}))"), "undefined");
    EXPECT_EQ(text("var g = {}; Object.getOwnPropertyDescriptor(gfx.Extent.prototype, 'width').get.call(g)"),
              "undefined");
}

} // namespace
} // namespace ox::test
