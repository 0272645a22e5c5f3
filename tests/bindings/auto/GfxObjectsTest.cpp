// The device's remaining factories, the objects they make and the records naming objects and
// native handles, on the no-op device.
#include <gmock/gmock.h>

#include "bindings/auto/GfxScriptTest.h"
#include "bindings/auto/jsb_native_handles.h"

namespace ox::test {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

using GfxObjects = GfxScriptTest;

TEST_F(GfxObjects, FactoriesTakeRecordsNamingObjects) {
    eval("var layout = device.createDescriptorSetLayout({bindings: [{binding: 0, descriptorType: 1, count: 2}]});"
         "var rp = device.createRenderPass({colorAttachments: [{format: 35}]});"
         "var tex = device.createTexture({width: 4, height: 4, format: 35}, false);"
         "var buf = device.createBuffer({size: 64}, false);");
    expectAll({
        {"(() => { const f = device.createFramebuffer({renderPass: rp, colorTextures: [tex]}); "
         "return [f instanceof gfx.Framebuffer, f.renderPass === rp, f.colorTextures[0] === tex, "
         "f.depthStencilTexture].join(); })()",
         "true,true,true,"},
        {"(() => { const pl = device.createPipelineLayout({setLayouts: [layout]}); "
         "const ps = device.createPipelineState({shader: device.createShader({name: 's'}), pipelineLayout: pl, "
         "renderPass: rp, primitive: 5}); "
         "return [ps.primitive, ps.renderPass === rp, ps.getPipelineLayout() === pl, pl.getSetLayouts()[0] === layout, "
         "ps.blendState.targets.length].join(); })()",
         "5,true,true,true,1"},
        {"(() => { const ds = device.createDescriptorSet({layout}); ds.bindBuffer(0, buf, 1); "
         "return [ds.layout === layout, ds.getBuffer(0, 1) === buf, ds.getBuffer(0), ds.getBuffer(9, 0), "
         "ds.bindBufferJSB(0, buf, 1), layout.getDescriptorCount()].join(); })()",
         "true,true,,,true,2"},
        {"(() => { const ia = device.createInputAssembler({vertexBuffers: [buf], indexBuffer: buf}); "
         "ia.vertexOffset = -1; ia.drawInfo = {vertexCount: 3}; ia.firstInstance = 2; "
         "return [ia.vertexBuffers[0] === buf, ia.indexBuffer === buf, ia.indirectBuffer, ia.vertexCount, "
         "ia.vertexOffset, ia.drawInfo.firstInstance].join(); })()",
         "true,true,,3,0,2"},
        {"(() => { const v = new gfx.BufferViewInfo(); v.buffer = buf; const w = new gfx.BufferViewInfo(); w.copy(v); "
         "return [v.buffer === buf, w.buffer === buf, new gfx.TextureViewInfo().texture].join(); })()",
         "true,true,"},
        // A set made without a layout has no bindings: binding to it and updating it do nothing.
        {"(() => { const sets = [device.createDescriptorSet({}), device.createDescriptorSet({layout: null})]; "
         "sets.forEach(ds => { ds.bindBuffer(0, buf, 0); ds.update(); }); "
         "return sets.map(ds => [ds instanceof gfx.DescriptorSet, ds.layout, ds.getBuffer(0, 0)].join()).join(); })()",
         "true,,,true,,"},
    });
    // Pointer fields take only objects of their class.
    for (const char *bad : {"device.createDescriptorSet({layout: rp})",
                            "device.createFramebuffer({renderPass: tex})", "device.createPipelineState({shader: 3})"}) {
        const auto log = logOf((std::string("var made = ") + bad).c_str());
        EXPECT_THAT(log, HasSubstr("js_ox_gfx_Device_create")) << bad;
        EXPECT_EQ(text("String(made)"), "undefined") << bad;
    }
    EXPECT_EQ(text("(() => { const v = new gfx.BufferViewInfo(); v.buffer = buf; v.buffer = tex; "
                   "return v.buffer === buf; })()"),
              "true");
    // A list element of another class is left out (null) and logged.
    EXPECT_THAT(logOf("var fi = new gfx.FramebufferInfo(); fi.colorTextures = [tex, buf];"), HasSubstr("convert error at 1"));
    EXPECT_EQ(text("fi.colorTextures.map(t => t === tex).join()"), "true,false");
}

// A record keeps what its fields name alive (a hidden property per field); once script takes that
// away and the object is freed, the record reads null there and is refused by every call, so a
// freed object never reaches the device.
TEST_F(GfxObjects, RecordsKeepWhatTheyNameAndAreRefusedOnceItIsFreed) {
    eval("var view = new gfx.BufferViewInfo(); var fi = new gfx.FramebufferInfo();"
         "var ps = new gfx.PipelineStateInfo(); var rp = device.createRenderPass({colorAttachments: [{format: 35}]});"
         "(() => { view.buffer = device.createBuffer({size: 16}, 0);"
         "  fi.renderPass = rp; fi.colorTextures = [device.createTexture({width: 2, height: 2, format: 35}, 0)];"
         "  ps.copy({shader: device.createShader({name: 'kept'}), renderPass: rp}); })();");
    engine->garbageCollect();
    engine->garbageCollect();
    expectAll({
        {"[view.buffer.size, fi.colorTextures[0].width, fi.renderPass === rp, ps.shader.name].join()", "16,2,true,kept"},
        {"Object.keys(fi).some(k => k.startsWith('__held'))", "false"},
    });
    EXPECT_EQ(text("device.createFramebuffer(fi).colorTextures[0].width"), "2");
    eval("view.__held_buffer = null; fi.__held_colorTextures = null; ps.__held_shader = null;");
    engine->garbageCollect();
    engine->garbageCollect();
    expectAll({
        {"[view.buffer, fi.colorTextures[0], fi.renderPass === rp, ps.shader].join()", ",,true,"},
    });
    // Checked before anything new is made, so no new object can take a freed one's place.
    for (const char *bad : {"new gfx.BufferViewInfo().copy(view)", "device.createBuffer(view, true)",
                            "device.createFramebuffer(fi)", "device.createPipelineState(ps)"}) {
        const auto log = logOf((std::string("var made = ") + bad).c_str());
        EXPECT_THAT(log, HasSubstr("names an object that no longer exists")) << bad;
    }
    // Named objects that live are taken as before.
    EXPECT_EQ(text("fi.colorTextures = []; device.createFramebuffer(fi) instanceof gfx.Framebuffer"), "true");
}

TEST_F(GfxObjects, ObjectsDescribeThemselves) {
    expectAll({
        {"(() => { const a = new gfx.GeneralBarrier({prevAccesses: 1}); const b = new gfx.GeneralBarrier({prevAccesses: 1}); "
         "return [a.objectID !== b.objectID, a.hash === b.hash, a.hash === gfx.GeneralBarrier.computeHash({prevAccesses: 1}), "
         "a.info.prevAccesses].join(); })()",
         "true,true,true,1"},
        {"(() => { const o = new gfx.GFXObject(2); return [o.objectType, o.typedID, o.objectID > 0, "
         "gfx.GFXObject.getObjectID(o) === o.objectID].join(); })()",
         "2,0,true,true"},
        {"(() => { const s = new gfx.Sampler({minFilter: 1}); return [s.info.minFilter, "
         "gfx.Sampler.unpackFromHash(s.hash).minFilter, s.hash === gfx.Sampler.computeHash({minFilter: 1})].join(); })()",
         "1,1,true"},
        {"(() => { const b = device.getBufferBarrier({size: 8}); return [b.getInfo().size, "
         "b.getHash() === gfx.BufferBarrier.computeHash({size: 8})].join(); })()",
         "8,true"},
        {"(() => { const p = device.createQueryPool({maxQueryObjects: 4}); "
         "return [p.hasResult(7), typeof p.getResult(7), p.hasResult(7), p.getMaxQueryObjects()].join(); })()",
         "false,bigint,true,4"},
        {"(() => { const rp = device.createRenderPass({colorAttachments: [{format: 35}], depthStencilAttachment: {format: 40}}); "
         "rp.getColorAttachments()[0].format = 1; rp.getDepthStencilAttachment().format = 1; "
         "return [rp.getColorAttachments()[0].format, rp.getDepthStencilAttachment().format, "
         "typeof rp.hash].join(); })()",
         "35,40,number"},
        {"(() => { const q = device.createQueue({}); q.submit([]); q.submit(null, 0); return q.type; })()", "0"},
    });
    // An entry holding no command buffer (a plain object, null) is passed over.
    EXPECT_THAT(logOf("device.queue.submit([{}, null]); device.flushCommands([{}]); device.acquire([{}]);"),
                Not(HasSubstr("Failed to invoke")));
    for (const char *bad : {"device.queue.submit(null, 3)", "device.queue.submit(5, 0)",
                            "device.queue.submit([device.queue])", "new gfx.GeneralBarrier()",
                            "new gfx.TextureBarrier(new gfx.BufferInfo())"}) {
        EXPECT_THAT(logOf(bad), HasSubstr("Failed to invoke")) << bad;
    }
}

// A barrier's or sampler's info is a view of the object's own record: the same object while it
// lives, written in place (the hash stays as it was made). A view keeps an object script made
// alive; the views into the device's cached objects end when the device lets go of them.
TEST_F(GfxObjects, InfosAreViewsOfTheirObject) {
    expectAll({
        {"var g = new gfx.GeneralBarrier({prevAccesses: 1}); var gh = g.hash; g.info.prevAccesses = 7;"
         "[g.info === g.info, g.info.prevAccesses, g.hash === gh].join()",
         "true,7,true"},
        {"var t = new gfx.TextureBarrier({}); t.info.type = 1; [t.info.type, t.info === t.info].join()", "1,true"},
        {"var s = new gfx.Sampler({minFilter: 1}); var sh = s.hash; s.info.minFilter = 2; [s.info.minFilter, s.hash === sh].join()",
         "2,true"},
        {"var bb = device.getBufferBarrier({size: 8}); bb.getInfo().size = 4;"
         "[bb.getInfo() === bb.getInfo(), bb.getInfo().size, device.getBufferBarrier({size: 8}).getInfo().size].join()",
         "true,4,4"},
        {"var cached = device.getGeneralBarrier({prevAccesses: 2}); cached.info.nextAccesses = 5;"
         "device.getGeneralBarrier({prevAccesses: 2}).info.nextAccesses",
         "5"},
    });
    eval("var kept = (() => new gfx.TextureBarrier({type: 1}).info)(); var cachedInfo = cached.info;");
    engine->garbageCollect();
    engine->garbageCollect();
    EXPECT_EQ(text("kept.type"), "1");
    eval("__endDevice(); __restartDevice();");
    EXPECT_EQ(text("[cachedInfo.nextAccesses, kept.type].join()"), ",1");
}

TEST_F(GfxObjects, StateRecordsResetAndGrowTheirTargets) {
    expectAll({
        {"(() => { const v = new gfx.Viewport(); v.left = 3; v.maxDepth = 0; v.reset(); "
         "return [v.left, v.maxDepth].join(); })()",
         "0,1"},
        {"(() => { const r = new gfx.RasterizerState(); r.cullMode = 0; r.lineWidth = 3; r.reset(); "
         "return [r.cullMode, r.lineWidth].join(); })()",
         "2,1"},
        {"(() => { const b = new gfx.BlendState(); b.setTarget(3, {blend: 1}); "
         "return [b.targets.length, b.targets[0].blendColorMask, b.targets[3].blend, b.targets[3].blendSrc].join(); })()",
         "4,15,1,1"},
        {"(() => { const b = new gfx.BlendState(); b.setTarget(1, {}); b.isA2C = 1; b.destroy(); const n = b.targets.length; "
         "b.reset(); return [n, b.targets.length, b.isA2C].join(); })()",
         "2,1,0"},
    });
    // The list grows to an index below the longest list a record takes, as `targets` does.
    EXPECT_EQ(text("var grown = new gfx.BlendState(); grown.setTarget(64, {blend: 1}); var n = grown.targets.length;"
                   " grown.targets = new Array(200).fill({}); [n, grown.targets.length].join()"),
              "65,200");
    EXPECT_THAT(logOf("grown.setTarget(1048575, {})"), Not(HasSubstr("Failed to invoke")));
    // Indices past it are refused; the list is left as it was.
    for (const char *bad : {"bs.setTarget(-1, {})", "bs.setTarget(2147483647, {})", "bs.setTarget(1048576, {})",
                            "bs.setTarget(0, new gfx.BufferInfo())", "bs.setTarget(0)", "bs.reset(1)"}) {
        eval("var bs = new gfx.BlendState();");
        EXPECT_THAT(logOf(bad), HasSubstr("Failed to invoke js_ox_gfx_BlendState_")) << bad;
        EXPECT_EQ(text("bs.targets.length"), "1") << bad;
    }
}

// Swapchains and query pools script makes belong to the device: collecting their script objects
// deletes nothing the device still names, and destroying the device leaves them inert.
TEST_F(GfxObjects, SwapchainsAndQueryPoolsBelongToTheDevice) {
    eval("var first = device.createSwapchain({windowId: 1, width: 8, height: 8});"
         "for (let i = 0; i < 20; ++i) device.createSwapchain({windowId: 2}); device.createQueryPool({});"
         "var pool = device.createQueryPool({maxQueryObjects: 2});");
    engine->garbageCollect();
    engine->garbageCollect();
    expectAll({
        {"device.getSwapchains().length", "21"},
        {"device.getSwapchains()[0] === first", "true"},
        {"device.getSwapchains().map(s => s.getWindowId()).slice(0, 3).join()", "1,2,2"},
        {"typeof first.width", "number"},
    });
    EXPECT_THAT(logOf("device.acquire(device.getSwapchains()); device.acquire(null, 0); device.flushCommands([]);"
                      "device.flushCommands(null, 0); device.getQueryPoolResults(pool);"),
                Not(HasSubstr("ERROR")));
    for (const char *bad : {"device.acquire(null, 1)", "device.acquire([first, pool])", "device.acquire(5, 0)",
                            "device.flushCommands(null, 4294967295)", "device.flushCommands([first])",
                            "device.flushCommands(1, 2, 3)"}) {
        EXPECT_THAT(logOf(bad), HasSubstr("wrong number of arguments")) << bad;
    }
    eval("__endDevice()");
    EXPECT_EQ(text("[first.getWindowId(), first.width, pool.getMaxQueryObjects(), device.getSwapchains().length].join()"),
              ",,,0");
}

// The device's own queue, command buffer and query pool go with it: script objects kept across
// the device's destruction name nothing, so neither a call nor their collection reaches freed memory.
TEST_F(GfxObjects, TheDevicesOwnObjectsLeaveScriptWithIt) {
    eval("var q = device.queue, cmd = device.commandBuffer, pool = device.getQueryPool();");
    EXPECT_EQ(text("[typeof q.type, typeof cmd.type, typeof pool.getMaxQueryObjects()].join()"), "number,number,number");
    eval("__endDevice()");
    EXPECT_EQ(text("[q.type, cmd.type, cmd.numDrawCalls, pool.getMaxQueryObjects()].join()"), ",,,");
    eval("q = cmd = pool = null;");
    engine->garbageCollect();
}

// What script's buffers and textures hold, all told, stays within its device memory budget: a
// large buffer made each frame is refused (null, with the line) once those script still holds fill
// it, and what script destroys or lets go of leaves room again. Sizes each under the device's own
// ceiling; the no-op device allocates none of it.
TEST_F(GfxObjects, ScriptsBuffersAndTexturesStayWithinItsMemoryBudget) {
    const std::string log = logOf(
        "var big = () => device.createBuffer({usage: 0x8, memUsage: 0x1, size: 715827712, stride: 4}, false);"
        "var made = [big(), big()];"
        "var texture = device.createTexture({usage: 0x10, format: 35, width: 16384, height: 8192, layerCount: 2}, false);"
        "var small = device.createBuffer({size: 16}, false); small.resize(715827712);");
    EXPECT_THAT(log, HasSubstr("gfx.Device.createBuffer: 715827712 bytes refused: the buffers and textures script made "
                               "hold 682 MiB of its 1024 MiB device memory budget"));
    EXPECT_THAT(log, HasSubstr("gfx.Device.createTexture: 1073741824 bytes refused"));
    EXPECT_THAT(log, HasSubstr("gfx.Buffer.resize: 715827712 bytes refused"));
    EXPECT_EQ(text("[made[0] !== null, made[1], texture, small.size].join()"), "true,,,16");
    eval("made[0].destroy(); made = [big()]; made.push(null); made = null;");
    engine->garbageCollect();
    engine->garbageCollect();
    EXPECT_EQ(text("big() !== null"), "true");
}

// Handles reach script only as ids native code issued; numbers are never addresses.
TEST_F(GfxObjects, HandlesAreIssuedIdsNotAddresses) {
    int window = 0;
    const uint64_t id = ox::bindgen::issueHandle(&window);
    engine->getGlobalObject()->setProperty("windowId", se::Value(static_cast<double>(id)));
    expectAll({
        {"(() => { const i = new gfx.SwapchainInfo(); i.windowHandle = windowId; "
         "return [typeof i.windowHandle, Number(i.windowHandle) === windowId].join(); })()",
         "bigint,true"},
        {"(() => { const i = new gfx.TextureInfo(); i.externalRes = windowId; i.externalRes = 0; return String(i.externalRes); })()",
         "undefined"},
        {"(() => { const s = device.createSwapchain({windowHandle: windowId}); s.createSurface(windowId); "
         "return [typeof s.getWindowHandle(), Number(s.getWindowHandle()) === windowId].join(); })()",
         "bigint,true"},
    });
    EXPECT_EQ(ox::gfx::Device::getInstance()->getSwapchains().back()->getWindowHandle(), &window);
    const char *refused[] = {
        "new gfx.SwapchainInfo().windowHandle = windowId + 1",
        "new gfx.TextureInfo().externalRes = 140737488355328",
        "new gfx.TextureInfo().externalRes = 2n ** 47n",
        "new gfx.TextureInfo().externalRes = -1",
        "new gfx.TextureInfo().externalRes = 1.5",
        "new gfx.TextureInfo().externalRes = device",
        "new gfx.TextureInfo().externalRes = 'x'",
        "new gfx.TextureInfo().copy({externalRes: 4096})",
        "device.createSwapchain({windowHandle: 4096})",
        "device.getSwapchains()[0].createSurface(4096)",
    };
    for (const char *bad : refused) EXPECT_THAT(logOf(bad), HasSubstr("[warn] failed to convert to void *")) << bad;
    ox::bindgen::revokeHandle(&window);
    EXPECT_THAT(logOf("device.getSwapchains()[0].createSurface(windowId)"), HasSubstr("failed to convert to void *"));
    EXPECT_EQ(ox::gfx::Device::getInstance()->getSwapchains().back()->getWindowHandle(), &window);
}

} // namespace
} // namespace ox::test
