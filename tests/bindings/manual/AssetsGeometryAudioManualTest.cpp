// Hand-written members of the asset, geometry and audio classes: image bytes from script,
// asset events forwarded to script methods, in-place shape views and PCM access.
#include <gmock/gmock.h>

#include <cstring>
#include <fstream>
#include <vector>

#include "base/Ptr.h"
#include "NativeScriptTest.h"
#include "core/assets/ImageAsset.h"
#include "core/assets/SimpleTexture.h"
#include "core/geometry/AABB.h"
#include "core/geometry/Capsule.h"
#include "core/geometry/Line.h"
#include "core/geometry/Plane.h"
#include "core/geometry/Ray.h"
#include "core/geometry/Sphere.h"
#include "core/geometry/Triangle.h"
#include "scene/Material.h"

namespace ox::test {
namespace {

using ::testing::HasSubstr;

using HandWrittenAssets = NativeScriptTest;

TEST_F(HandWrittenAssets, SetDataTakesTheBytesOfABufferOrViewAndHoldsThem) {
    expectAll({
        {"var img = new jsb.ImageAsset(); var buf = new Uint8Array(32).map((_, i) => i).buffer;"
         "img.setData(new Uint8Array(buf, 16, 16)); Array.from(img.getData()).join()",
         "16,17,18,19,20,21,22,23,24,25,26,27,28,29,30,31"},
        {"img.setData(buf); img.getData().length", "32"},
    });
    // The image holds the script buffer: dropping every script reference to it and collecting
    // leaves the bytes readable.
    eval("img.setData(new Float32Array([1, 2, 3, 4])); buf = null;");
    collect();
    auto *image = nativeOf<ImageAsset>("img");
    ASSERT_TRUE(image && image->getData() && image->getDataLength() == 16);
    const float expected[] = {1, 2, 3, 4};
    EXPECT_EQ(std::memcmp(image->getData(), expected, sizeof(expected)), 0);
    // Numbers and objects without bytes are never taken for an address.
    for (const char *bad : {"img.setData(4096)", "img.setData({byteLength: 64})", "img.setData(new jsb.ImageAsset())"}) {
        EXPECT_THAT(logOf(bad), HasSubstr("Error processing arguments")) << bad;
    }
    EXPECT_THAT(logOf("img.setData()"), HasSubstr("wrong number of arguments: 0, was expecting 1"));
    EXPECT_EQ(text("img.getData().length"), "16") << "a refused call leaves the data as it was";
}

TEST_F(HandWrittenAssets, AssetEventsCallTheRegisteringObjectsMethods) {
    eval("var seen = []; var t = new jsb.Texture2D();"
         "t._onGFXTextureUpdated = tex => seen.push('tex:' + (tex === null ? 'null' : tex instanceof gfx.Texture));"
         "t._onAfterAssignImage = img => seen.push('img:' + (img instanceof jsb.ImageAsset));"
         "t._onGFXSamplerUpdated = s => seen.push('sampler:' + s);"
         "t._registerListeners(); t._registerListeners(); t._registerGFXSamplerUpdatedListener();"
         "var m = new jsb.Material(); m._onPassesUpdated = () => seen.push('passes');"
         "m._registerPassesUpdatedListener();");
    auto *texture = nativeOf<SimpleTexture>("t");
    auto *material = nativeOf<Material>("m");
    ASSERT_TRUE(texture && material);
    const IntrusivePtr<gfx::Texture> made(gfx::Device::getInstance()->createTexture(
        gfx::TextureInfo{gfx::TextureType::TEX2D, gfx::TextureUsageBit::SAMPLED, gfx::Format::RGBA8, 4, 4}));
    texture->emit<SimpleTexture::TextureUpdated>(made.get());
    texture->emit<SimpleTexture::TextureUpdated>(nullptr);
    IntrusivePtr<ImageAsset> image(new ImageAsset());
    texture->emit<SimpleTexture::AfterAssignImage>(image.get());
    texture->emit<TextureBase::SamplerUpdated>(nullptr);
    material->emit<Material::PassesUpdated>();
    // Registering twice attaches twice.
    EXPECT_EQ(text("seen.join()"),
              "tex:true,tex:true,tex:null,tex:null,img:true,img:true,sampler:null,passes");
    // A missing method is reported and the other listeners still run.
    eval("delete m._onPassesUpdated; var other = new jsb.Material(); other._onPassesUpdated = () => seen.push('other');"
         "other._registerPassesUpdatedListener();");
    auto *second = nativeOf<Material>("other");
    EXPECT_THAT(joined(logLines([&] { material->emit<Material::PassesUpdated>(); })), HasSubstr("is not a function"));
    second->emit<Material::PassesUpdated>();
    EXPECT_THAT(text("seen.join()"), HasSubstr("other"));
}

TEST_F(HandWrittenAssets, RegistrationsRefuseReceiversOfOtherClasses) {
    for (const char *bad : {"jsb.SimpleTexture.prototype._registerListeners.call(new jsb.Material())",
                            "jsb.Material.prototype._registerPassesUpdatedListener.call({})",
                            "jsb.TextureBase.prototype._registerGFXSamplerUpdatedListener.call(new ns.Line())",
                            "jsb.ImageAsset.prototype.setData.call(new jsb.Material(), new Uint8Array(4))"}) {
        EXPECT_THAT(logOf(bad), HasSubstr("Invalid Native Object")) << bad;
    }
}

// An asset that outlives its script object (native code still holds it) raises its events into
// nothing: the finalised script object is never called.
TEST_F(HandWrittenAssets, EventsNeverReachAFinalisedScriptObject) {
    eval("var calls = 0; globalThis.tex = new jsb.Texture2D(); tex._onGFXSamplerUpdated = () => ++calls;"
         "tex._registerGFXSamplerUpdatedListener();"
         "globalThis.mat = new jsb.Material(); mat._onPassesUpdated = () => ++calls; mat._registerPassesUpdatedListener();");
    IntrusivePtr<TextureBase> texture(nativeOf<TextureBase>("tex"));
    IntrusivePtr<Material> material(nativeOf<Material>("mat"));
    texture->emit<TextureBase::SamplerUpdated>(nullptr);
    EXPECT_EQ(number("calls"), 1);
    eval("tex = null; mat = null;");
    collect();
    ASSERT_EQ(texture->getScriptObject(), nullptr) << "the script object was not collected";
    ASSERT_EQ(material->getScriptObject(), nullptr) << "the script object was not collected";
    texture->emit<TextureBase::SamplerUpdated>(nullptr);
    material->emit<Material::PassesUpdated>();
    EXPECT_EQ(number("calls"), 1);
}

TEST_F(HandWrittenAssets, ShapeViewsShowTheFieldsInPlaceBehindAHeaderOfTheirOwn) {
    expectAll({
        {"var line = new ns.Line(1, 2, 3, 4, 5, 6); var lv = new Float32Array(line.underlyingData());"
         "[lv.length * 4, lv[4], lv[7]].join()",
         "40,1,4"},
        {"lv[4] = 5; lv[4]", "5"},
        {"line.underlyingData() !== line.underlyingData()", "true"},
        // The header script sees is its own: overwriting it leaves the shape working.
        {"lv.fill(-1, 0, 4); new Float32Array(line.underlyingData())[7]", "4"},
        {"[ns.Sphere.__nativeFields__._radius.fieldOffset, ns.Sphere.__nativeFields__._center.fieldOffset,"
         " ns.Capsule.__nativeFields__.rotation.fieldSize, Object.keys(ns.Capsule.__nativeFields__).length].join()",
         "16,20,16,7"},
        {"JSON.stringify(ns.Plane.__nativeFields__.d)", R"({"fieldName":"d","fieldOffset":28,"fieldSize":4})"},
        {"[typeof ns.Frustum.__nativeFields__, typeof new ns.Frustum().underlyingData].join()", "undefined,undefined"},
    });
    // Every field of every shape lies where its table says: the bytes script writes there are
    // the ones the native field holds.
    eval(R"(var made = {Line: new ns.Line(), Plane: new ns.Plane(), Ray: new ns.Ray(), Triangle: new ns.Triangle(),
                        Sphere: new ns.Sphere(), AABB: new ns.AABB(), Capsule: new ns.Capsule()};
        var lengths = Object.entries(made).map(([cls, shape]) => {
            const view = new DataView(shape.underlyingData());
            for (const f of Object.values(ns[cls].__nativeFields__)) {
                if (f.fieldName === 'axis') { view.setInt32(f.fieldOffset, 2, true); continue; }
                for (let i = 0; i < f.fieldSize / 4; ++i) view.setFloat32(f.fieldOffset + 4 * i, 7 + i, true);
            }
            return view.byteLength;
        }).join();)");
    EXPECT_EQ(nativeOf<geometry::Line>("line")->s.x, 5);
    EXPECT_EQ(text("lengths"), "40,32,40,56,32,48,80");
    const Vec3 v789(7, 8, 9);
    auto *l = nativeOf<geometry::Line>("made.Line");
    auto *p = nativeOf<geometry::Plane>("made.Plane");
    auto *r = nativeOf<geometry::Ray>("made.Ray");
    auto *t = nativeOf<geometry::Triangle>("made.Triangle");
    auto *sp = nativeOf<geometry::Sphere>("made.Sphere");
    auto *box = nativeOf<geometry::AABB>("made.AABB");
    auto *c = nativeOf<geometry::Capsule>("made.Capsule");
    ASSERT_TRUE(l && p && r && t && sp && box && c);
    EXPECT_TRUE(l->s == v789 && l->e == v789);
    EXPECT_TRUE(p->n == v789 && p->d == 7);
    EXPECT_TRUE(r->o == v789 && r->d == v789);
    EXPECT_TRUE(t->a == v789 && t->b == v789 && t->c == v789);
    EXPECT_TRUE(sp->_center == v789 && sp->_radius == 7);
    EXPECT_TRUE(box->center == v789 && box->halfExtents == v789);
    EXPECT_TRUE(c->radius == 7 && c->halfHeight == 7 && c->axis == 2 && c->center == v789 && c->rotation.w == 10 &&
                c->ellipseCenter0 == v789 && c->ellipseCenter1 == v789);
    eval("line = null; lv = null;");
    collect();
}

// The view names its shape where script cannot take the name away, so the shape lives while
// script can reach its bytes.
TEST_F(HandWrittenAssets, AShapeViewKeepsItsShapeAlive) {
    eval("var kept = (() => new ns.Triangle(1, 2, 3, 4, 5, 6, 7, 8, 9).underlyingData())();"
         "var deleted = delete kept.__shape; kept.__shape = null;");
    collect();
    auto *shape = nativeOf<geometry::Triangle>("kept.__shape");
    ASSERT_NE(shape, nullptr);
    EXPECT_EQ(text("deleted"), "false");
    EXPECT_EQ(text("(() => { const f = new Float32Array(kept); f[12] = 1; return Array.from(f.subarray(4, 7)).join(); })()"),
              "1,2,3");
    EXPECT_EQ(shape->c.z, 1);
}

// A 16-bit stereo WAV of 4 frames: left samples 1..4, right samples -1..-4.
std::string stereoWav() {
    std::vector<int16_t> samples;
    for (int16_t i = 1; i <= 4; ++i) {
        samples.push_back(i);
        samples.push_back(static_cast<int16_t>(-i));
    }
    const uint32_t dataBytes = static_cast<uint32_t>(samples.size() * 2);
    std::string wav;
    auto put = [&](const void *p, size_t n) { wav.append(static_cast<const char *>(p), n); };
    auto u32 = [&](uint32_t v) { put(&v, 4); };
    auto u16 = [&](uint16_t v) { put(&v, 2); };
    wav += "RIFF";
    u32(36 + dataBytes);
    wav += "WAVEfmt ";
    u32(16);
    u16(1);
    u16(2);
    u32(8000);
    u32(8000 * 4);
    u16(4);
    u16(16);
    wav += "data";
    u32(dataBytes);
    put(samples.data(), dataBytes);
    return wav;
}

TEST_F(HandWrittenAssets, PcmHeaderAndChannelBytesOfADecodedFile) {
    const std::string file = write("tone.wav", stereoWav());
    eval("var file = '" + file + "';");
    expectAll({
        {"Object.keys(jsb.AudioEngine.getPCMHeader(file)).join()",
         "totalFrames,sampleRate,bytesPerFrame,channelCount,audioFormat"},
        {"const h = jsb.AudioEngine.getPCMHeader(file); [h.totalFrames, h.sampleRate, h.channelCount].join()", "4,8000,2"},
        {"Array.from(new Int16Array(jsb.AudioEngine.getOriginalPCMBuffer(file, 1))).join()", "-1,-2,-3,-4"},
        {"jsb.AudioEngine.getOriginalPCMBuffer('missing.wav', 0).byteLength", "0"},
        {"jsb.AudioEngine.getPCMHeader(42).totalFrames", "0"},
    });
    EXPECT_THAT(logOf("jsb.AudioEngine.getPCMHeader(true)"), HasSubstr("Error processing arguments"));
    EXPECT_THAT(logOf("jsb.AudioEngine.getOriginalPCMBuffer(file)"),
                HasSubstr("wrong number of arguments: 1, was expecting 2"));
}

} // namespace
} // namespace ox::test
