// The hand-written Spine bindings from script through the real engine, over the generated Spine
// module whose classes they extend, both registered as the engine starts.
#include <string>

#include <gmock/gmock.h>

#include "bindings/auto/SpineScriptTest.h"
#include "editor-support/spine/SkeletonDataMgr.h"

namespace ox::test {
namespace {

using ::testing::HasSubstr;

// SKELETON: a region on a bone at (10, 0), a weighted-free mesh, a point and a second skin.
constexpr const char *SPINE_MANUAL_HELPERS = R"(
var SKELETON = JSON.stringify({
  skeleton: {spine: '3.8.99'},
  bones: [{name: 'root'}, {name: 'arm', parent: 'root', x: 10}],
  slots: [{name: 'a', bone: 'arm', attachment: 'quad'}, {name: 'b', bone: 'root', attachment: 'cloth'},
          {name: 'p', bone: 'arm', attachment: 'tip'}, {name: 'empty', bone: 'root'}],
  skins: [{name: 'default', attachments: {
    a: {quad: {width: 16, height: 16}},
    b: {cloth: {type: 'mesh', path: 'quad', width: 16, height: 16, uvs: [0, 0, 1, 0, 1, 1, 0, 1],
                triangles: [0, 1, 2, 2, 3, 0], vertices: [0, 0, 4, 0, 4, 4, 0, 4]}},
    p: {tip: {type: 'point', x: 5, y: 0}}}}]});
function near(a) { return Array.from(a).map(v => Math.round(v * 1000) / 1000).join(); }
var tex = new middleware.Texture2D(); tex.setRealTextureIndex(42); tex.setPixelsWide(64); tex.setPixelsHigh(32);
)";

class SpineManual : public SpineScriptTest {
protected:
    SpineManual() : SpineScriptTest(SPINE_MANUAL_HELPERS) {}
};

TEST_F(SpineManual, SkeletonDataByUuid) {
    std::vector<int32_t> destroyed;
    SkeletonDataMgr::getInstance()->setDestroyCallback([&](int32_t index) { destroyed.push_back(index); });
    expectAll({
        {"var d = spine.initSkeletonData('hero', SKELETON, ATLAS, {'hero.png': tex, 'ignored': tex}, 1);"
         "d instanceof spine.SkeletonData",
         "true"},
        // Registered once: later calls answer with the same object, whatever else they pass.
        {"spine.initSkeletonData('hero', 'not json', 7, null, 'x') === d", "true"},
        {"spine.retainSkeletonData('hero') === d", "true"},
        // A page without its texture (none given, or an object that is no texture) loads all the
        // same, for posing; a value that is not an object fails the textures.
        {"spine.initSkeletonData(5, SKELETON, ATLAS, {}, 1) instanceof spine.SkeletonData", "true"},
        {"spine.initSkeletonData(7, SKELETON, ATLAS, {'hero.png': new spine.Skin('x'), 'b.png': {}}, 1).bones.length",
         "2"},
        {"typeof spine.initSkeletonData(6, SKELETON, ATLAS, {'hero.png': null}, 1)", "undefined"},
        {"typeof spine.retainSkeletonData('5') + typeof spine.retainSkeletonData('6')", "objectundefined"},
        {"typeof spine.initSkeletonData('bad', 'hero.SKEL', ATLAS, {}, 1)", "undefined"},
        {"typeof spine.initSkeletonData('missing', 'missing.skel', ATLAS, {}, 1)", "undefined"},
        {"typeof spine.retainSkeletonData('nobody') + typeof spine.disposeSkeletonData('nobody')", "undefinedundefined"},
    });
    EXPECT_FALSE(SkeletonDataMgr::getInstance()->hasSkeletonData("bad"));
    EXPECT_THAT(logOf("spine.initSkeletonData(true, SKELETON, ATLAS, {}, 1)"), HasSubstr("Invalid uuid content!"));
    EXPECT_THAT(logOf("spine.initSkeletonData('x', SKELETON, ATLAS, 3, 1)"), HasSubstr("Invalid textures!"));
    EXPECT_THAT(logOf("spine.initSkeletonData('y', SKELETON, ATLAS, {'hero.png': null}, 1)"), HasSubstr("Invalid textures!"));
    // Only the textures given are handed back on dispose.
    for (const char *uuid : {"5", "7"}) {
        ASSERT_NE(SkeletonDataMgr::getInstance()->getSkeletonDataInfo(uuid), nullptr) << uuid;
        EXPECT_TRUE(SkeletonDataMgr::getInstance()->getSkeletonDataInfo(uuid)->texturesIndex.empty()) << uuid;
    }

    // The page texture came from the textures object, its index is handed back on dispose.
    SkeletonDataInfo *info = SkeletonDataMgr::getInstance()->getSkeletonDataInfo("hero");
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(info->texturesIndex, (std::vector<int32_t>{42}));
    EXPECT_EQ(text("spine.disposeSkeletonData('hero'); typeof spine.retainSkeletonData('hero')"), "undefined");
    EXPECT_EQ(destroyed, (std::vector<int32_t>{42}));
}

// Freed Spine memory loses its script mapping: data registered again, even at the address of the
// freed one, gets a script object of its own.
TEST_F(SpineManual, FreedDataIsUnmapped) {
    expectAll({
        {"var first = spine.initSkeletonData('hero', SKELETON, ATLAS, {'hero.png': tex}, 1);"
         "spine.disposeSkeletonData('hero');"
         "var second = spine.initSkeletonData('hero', SKELETON, ATLAS, {'hero.png': tex}, 1);"
         "[first === second, second === spine.retainSkeletonData('hero')].join()",
         "false,true"},
    });
}

TEST_F(SpineManual, RenderersAndGeometryHelpers) {
    expectAll({
        {"var r = new spine.SkeletonRenderer(); spine.initSkeletonRenderer(r, 'nobody'); r.getSkeleton()", "null"},
        {"spine.initSkeletonData('hero', SKELETON, ATLAS, {'hero.png': tex}, 1);"
         "spine.initSkeletonRenderer(r, 'hero'); var sk = r.getSkeleton(); sk.updateWorldTransform(); sk !== null",
         "true"},
        {"spine.initSkeletonRenderer(undefined, 'hero')", "undefined"},
        // Region corners into a plain array: elements 0..7.
        {"var slotA = sk.findSlot('a'); var quad = slotA.getAttachment(); var out = [];"
         "quad.computeWorldVertices(slotA.bone, out, 0, 2); out.length + ':' + near(out)",
         "8:2,-8,2,8,18,8,18,-8"},
        // Mesh vertices with offset 2 and stride 4: elements 2, 3, 6, 7, 10, 11, 14, 15.
        {"var slotB = sk.findSlot('b'); var mesh = slotB.getAttachment(); var arr = new Array(16).fill(-1);"
         "mesh.computeWorldVertices(slotB, 0, arr, 8, 2, 4); near(arr)",
         "-1,-1,0,0,-1,-1,4,0,-1,-1,4,4,-1,-1,0,4"},
        // A plain array gets the pairs the mesh has past start, whatever the count; places read
        // as unsigned numbers (null, NaN and text as that conversion reads them).
        {"var big = []; mesh.computeWorldVertices(slotB, 0, big, 1e6, 0, 2); big.length", "8"},
        {"var tail = []; mesh.computeWorldVertices(slotB, 6, tail, 8, 0, 2); near(tail)", "0,4"},
        {"var read = []; mesh.computeWorldVertices(slotB, null, read, '8', NaN, 2); near(read)", "0,0,4,0,4,4,0,4"},
        {"var f = new Float32Array(8); quad.computeWorldVertices(slotA.bone, f, 0, 2); near(f)",
         "2,-8,2,8,18,8,18,-8"},
        {"var p = sk.findSlot('p').getAttachment().computeWorldPosition(sk.findBone('arm')); p.x + ',' + p.y", "15,0"},
        {"var l = sk.findBone('arm').worldToLocal({x: 12, y: 3}); near([l.x, l.y])", "2,3"},
        {"var w = sk.findBone('arm').localToWorld({x: 2, y: 3}); w.x + ',' + w.y", "12,3"},
        {"var o = {}, sz = {}; sk.getBounds(o, sz); near([o.x, o.y, sz.x, sz.y])", "0,-8,18,16"},
        {"spine.retainSkeletonData('hero').defaultSkin.getAttachments().map(e => e.slotIndex).sort().join()",
         "0,1,2"},
        {"var forB = ['keep']; spine.retainSkeletonData('hero').defaultSkin.getAttachmentsForSlot(1, forB);"
         "forB.length + forB[0].attachment.name",
         "1cloth"},
        {"var none = ['keep']; spine.retainSkeletonData('hero').defaultSkin.getAttachmentsForSlot(9, none); none[0]",
         "keep"},
        {"slotA.setAttachment(null); String(slotA.getAttachment())", "null"},
        {"slotA.setAttachment(quad); slotA.getAttachment() === quad", "true"},
    });
    // A short typed array is refused without being written.
    EXPECT_THAT(logOf("var short = new Float32Array(7).fill(9); quad.computeWorldVertices(slotA.bone, short, 0, 2)"),
                HasSubstr("too short"));
    EXPECT_EQ(text("Array.from(short).join()"), "9,9,9,9,9,9,9");
    EXPECT_THAT(logOf("mesh.computeWorldVertices(slotB, 0, [])"), HasSubstr("wrong number of arguments"));
}

TEST_F(SpineManual, EffectsTransformAPointFromTheOrigin) {
    expectAll({
        {"var dg = new spine.VertexEffectDelegate(); var j = dg.initJitter(0, 0); var pt = {x: 5, y: 5};"
         "j.transform(pt); pt.x + ',' + pt.y",
         "0,0"},
    });
}

} // namespace
} // namespace ox::test
