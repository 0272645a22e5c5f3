// Hand-written members of the graphics classes, on the no-op device.
#include <gmock/gmock.h>

#include "bindings/auto/GfxScriptTest.h"

namespace ox::test {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

class GfxManual : public GfxScriptTest {
protected:
    void SetUp() override {
        GfxScriptTest::SetUp();
        eval("var tex = device.createTexture({width: 4, height: 4, format: 35}, false);"
             "var region = {texExtent: {width: 4, height: 4}};");
    }
};

TEST_F(GfxManual, BuffersAndTexturesFromEitherDescription) {
    expectAll({
        {"(() => { const b = device.createBuffer({size: 64, stride: 4}, undefined); "
         "return [b instanceof gfx.Buffer, b instanceof gfx.GFXObject].join(); })()",
         "true,true"},
        {"(() => { const b = device.createBuffer({size: 64}, 0); const v = device.createBuffer({buffer: b, range: 16}, 1); "
         "return v instanceof gfx.Buffer; })()",
         "true"},
        {"tex instanceof gfx.Texture", "true"},
        {"(() => { const b = device.createBuffer({size: 8}, false); b.initialize({size: 16}, NaN); "
         "b.initialize({size: 16}, null); return 'ok'; })()",
         "ok"},
    });
    EXPECT_THAT(logOf("device.createBuffer({size: 4})"), HasSubstr("wrong number of arguments: 1"));
    // A description that does not convert makes nothing; a view of itself leaves the buffer as it was.
    for (const char *bad : {"device.createTexture({width: 4, externalRes: 4096}, false)",
                            "device.createBuffer(new gfx.TextureInfo(), false)"}) {
        EXPECT_THAT(logOf((std::string("var made = ") + bad).c_str()), HasSubstr("Error processing arguments")) << bad;
        EXPECT_EQ(text("String(made)"), "undefined") << bad;
    }
    EXPECT_EQ(text("(() => { const b = device.createBuffer({size: 8}, 0); b.initialize({buffer: b, range: 4}, 1); "
                   "return [b.size, b.isBufferView()].join(); })()"),
              "8,false");
}

TEST_F(GfxManual, UpdateNeverReadsPastTheDataGiven) {
    eval("var buf = device.createBuffer({size: 64}, false);");
    EXPECT_THAT(logOf("buf.update(new Float32Array(16)); buf.update(new ArrayBuffer(64), 32)"),
                Not(HasSubstr("js_gfx_GFXBuffer_update")));
    for (const char *bad : {"buf.update(new Uint8Array(8), 64)", "buf.update(new Uint8Array(8), -1)", "buf.update(5)",
                            "buf.update({byteLength: 64})"}) {
        EXPECT_THAT(logOf(bad), HasSubstr("js_gfx_GFXBuffer_update")) << bad;
    }
}

TEST_F(GfxManual, CopiesCheckEveryRegionAgainstItsBlock) {
    // 4x4 texels of four bytes: 64 bytes per region.
    EXPECT_EQ(logOf("device.copyBuffersToTexture([new Uint8Array(64)], tex, [region]);"
                    "device.copyTextureToBuffers(tex, [new ArrayBuffer(64)], [region]);"
                    "device.copyTextureToBuffers(tex, [new Uint8Array(80).subarray(16)], [region]);"),
              "");
    struct Refusal {
        const char *script;
        const char *message;
    };
    const Refusal refusals[] = {
        {"device.copyBuffersToTexture([new Uint8Array(63)], tex, [region])", "needs more bytes"},
        {"device.copyBuffersToTexture([new Uint8Array(64)], tex, [{buffOffset: 1, texExtent: {width: 4, height: 4}}])",
         "needs more bytes"},
        {"device.copyTextureToBuffers(tex, [new ArrayBuffer(64)], [{texExtent: {width: 65536, height: 65536}}])",
         "needs more bytes"},
        // Numbers are no addresses, and every region needs a block of its own.
        {"device.copyBuffersToTexture([4096], tex, [region])", "Error processing arguments"},
        {"device.copyBuffersToTexture([new Uint8Array(64)], tex, [region, region])", "Error processing arguments"},
        {"device.copyBuffersToTexture(new Uint8Array(64), tex, [region])", "Buffers must be an array!"},
        {"device.copyBuffersToTexture(new Proxy([new Uint8Array(64)], {}), tex, [region])", "Buffers must be an array!"},
        {"device.copyBuffersToTexture([new DataView(new ArrayBuffer(64))], tex, [region])", "Error processing arguments"},
        // A block whose read throws names the failure too.
        {"device.copyBuffersToTexture(Object.defineProperty([], 0, {get() { throw 1; }}), tex, [region])",
         "Error processing arguments"},
        {"device.copyBuffersToTexture([new Uint8Array(64)], null, [region])", "Error processing arguments"},
        // A buffer is no texture.
        {"device.copyBuffersToTexture([new Uint8Array(64)], device.createBuffer({size: 4}, 0), [region])",
         "Error processing arguments"},
    };
    for (const auto &r : refusals) EXPECT_THAT(logOf(r.script), HasSubstr(r.message)) << r.script;
    // Images that are no object are an argument not processed; an object that is no array is not a list.
    const std::string images = logOf("device.copyTexImagesToTexture(5, tex, [region])");
    EXPECT_THAT(images, HasSubstr("Error processing arguments"));
    EXPECT_THAT(images, Not(HasSubstr("Buffers must be an array!")));
    EXPECT_THAT(logOf("device.copyTexImagesToTexture({}, tex, [region])"), HasSubstr("Buffers must be an array!"));
}

// What buffers, textures and shaders tell about themselves.
TEST_F(GfxManual, ResourceObjectsDescribeThemselves) {
    expectAll({
        {"(() => { const b = device.createBuffer({usage: 0x80000000, size: 64, stride: 16}, 0); "
         "return [b.usage, b.size, b.stride, b.count, b.isBufferView()].join(); })()",
         "-2147483648,64,16,4,false"},
        {"(() => { const b = device.createBuffer({size: 64}, 0); b.resize(128); return b.size; })()", "128"},
        {"[tex.width, tex.height, tex.format, tex.isTextureView(), tex.getGLTextureHandle()].join()", "4,4,35,false,0"},
        {"tex.getRaw() === tex", "true"},
        // The texture's records reach script as copies.
        {"(() => { const i = tex.info; i.width = 99; return [i instanceof gfx.TextureInfo, tex.info.width, "
         "tex.width].join(); })()",
         "true,4,4"},
        {"(() => { const s = device.createShader({name: 'tri', stages: [{stage: 1, source: 'x'}], "
         "attributes: [{name: 'a_position'}]}); const st = s.stages; st[0].source = 'y'; "
         "return [s.name, st.length, s.stages[0].source, s.attributes[0].name, s.getImages().length].join(); })()",
         "tri,1,x,a_position,0"},
        {"[gfx.GFXObject.getObjectID(null), gfx.GFXObject.getObjectID(tex) === tex.objectID].join()", "0,true"},
    });
    // Only gfx objects have an object id: another bound class is refused.
    EXPECT_THAT(logOf("gfx.GFXObject.getObjectID(new gfx.BufferInfo())"),
                HasSubstr("js_ox_gfx_GFXObject_getObjectID_static"));
}

TEST_F(GfxManual, MembersNeedTheirNativeObject) {
    EXPECT_THAT(logOf("gfx.Buffer.prototype.update.call({}, new Uint8Array(4))"), HasSubstr("Invalid Native Object"));
    EXPECT_THAT(logOf("gfx.Device.prototype.createBuffer.call(tex, {}, 0)"), HasSubstr("Invalid Native Object"));
}

} // namespace
} // namespace ox::test
