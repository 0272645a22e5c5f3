#pragma once

// The world of the native forward tests made by script alone on the Metal device (over Vulkan,
// lavapipe in CI) with validation on: script makes the forward pipeline and hands it to the root,
// builds the lit cube on its checkered quad, the lights and the camera through the scene and assets
// modules; `frame(n)` runs the root's frame and reads the window back into `pixels`. The native
// side only starts what the engine starts (the program library with the lit effects built in).

#include <memory>
#include <string>
#include <vector>

#include "bindings/auto/GfxScriptTest.h"
#include "bindings/auto/NoBatcher.h"
#include "core/RenderServices.h"
#include "layers/metal/LayerValidation.h"
#include "shading/programs/ProgramLib.h"
#include "shading/layouts/Define.h"
#include "shading/layouts/GlobalDSManager.h"
#include "renderer/pipeline/classic/InstancedBuffer.h"
#include "renderer/pipeline/forward/ForwardEffects.h"
#include "renderer/pipeline/forward/GoldenImage.h"
#include "scene/SceneServices.h"

namespace ox::test {

inline constexpr uint32_t FORWARD_WORLD_SIZE = 256;

// The pipelines' four sets, as script hands them to the device it makes (the engine makes its
// device with them).
inline std::string mappingLiteral(const gfx::BindingMappingInfo &m) {
    const auto list = [](const std::vector<uint32_t> &values) {
        std::string text = "[";
        for (uint32_t v : values) text += std::to_string(v) + ",";
        return text + "]";
    };
    return "{maxBlockCounts: " + list(m.maxBlockCounts) + ", maxSamplerTextureCounts: " + list(m.maxSamplerTextureCounts) +
           ", maxSamplerCounts: " + list(m.maxSamplerCounts) + ", maxTextureCounts: " + list(m.maxTextureCounts) +
           ", maxBufferCounts: " + list(m.maxBufferCounts) + ", maxImageCounts: " + list(m.maxImageCounts) +
           ", maxSubpassInputCounts: " + list(m.maxSubpassInputCounts) + ", setIndices: " + list(m.setIndices) + "}";
}

// The world of the native forward tests, made by script.
inline constexpr const char *FORWARD_WORLD = R"(
    var fp = new nr.ForwardPipeline(); fp.initialize({});
    var root = new jsb.Root(device); root._initialize(null);
    var picked = root.setRenderPipeline(fp);
    fp.pipelineSceneData.isHDR = false;
    var win = root.createWindow({title: 'frame', width: 256, height: 256, renderPassInfo: {
        colorAttachments: [{format: FORMAT.RGBA8}], depthStencilAttachment: {format: FORMAT.DEPTH_STENCIL}}});
    var rs = root.createScene({name: 'forward'}); rs.activate();

    function texture(w, h, texels) {
        const t = new jsb.Texture2D(); t.create(w, h); t.setFilters(1, 1); t.uploadData(new Uint8Array(texels)); return t;
    }
    function material(tex, color) {
        const m = new jsb.Material(); m.initialize({effectName: 'test/lit'});
        m.setPropertyVec4('mainColor', color); m.setPropertyTextureBase('mainTexture', tex); return m;
    }
    // Interleaved position, normal, uv per vertex.
    function subMesh(vertices, indices) {
        const g = {positions: [], normals: [], uvs: [], indices: indices};
        for (let i = 0; i < vertices.length; i += 8) {
            g.positions.push(...vertices.slice(i, i + 3)); g.normals.push(...vertices.slice(i + 3, i + 6));
            g.uvs.push(...vertices.slice(i + 6, i + 8));
        }
        return jsb.MeshUtils.createMesh(g).renderingSubMeshes[0];
    }
    // Side 1 around the origin, faces counter-clockwise from outside.
    function cube() {
        const v = [], idx = [];
        for (const n of [[1, 0, 0], [-1, 0, 0], [0, 1, 0], [0, -1, 0], [0, 0, 1], [0, 0, -1]]) {
            const u = [n[2] * n[2], n[0] * n[0], n[1] * n[1]];
            const w = [n[1] * u[2] - n[2] * u[1], n[2] * u[0] - n[0] * u[2], n[0] * u[1] - n[1] * u[0]];
            const base = v.length / 8;
            for (const c of [[-1, -1], [1, -1], [1, 1], [-1, 1]]) {
                for (let k = 0; k < 3; ++k) v.push(0.5 * (n[k] + c[0] * u[k] + c[1] * w[k]));
                v.push(...n, 0.5 * (c[0] + 1), 0.5 * (c[1] + 1));
            }
            for (const i of [0, 1, 2, 0, 2, 3]) idx.push(base + i);
        }
        return subMesh(v, idx);
    }
    function quad(h) {
        return subMesh([-h, 0, -h, 0, 1, 0, 0, 0, -h, 0, h, 0, 1, 0, 0, 1, h, 0, h, 0, 1, 0, 1, 1, h, 0, -h, 0, 1, 0, 1, 0],
                       [0, 1, 2, 0, 2, 3]);
    }
    function model(sub, mat, at, min, max) {
        const node = new jsb.Node(); node.setPositionInternal(at[0], at[1], at[2], true);
        const m = new jsb.Model(); m.node = node; m.transform = node; m.initialize(); m.initSubModel(0, sub, mat);
        m.createBoundingShape(min, max); rs.addModel(m); return m;
    }
    var white = texture(1, 1, [255, 255, 255, 255]);
    var checker = texture(2, 2, [230, 200, 120, 255, 40, 90, 160, 255, 40, 90, 160, 255, 230, 200, 120, 255]);
    var cubeMat = material(white, {x: 0.9, y: 0.3, z: 0.2, w: 1});
    var box = model(cube(), cubeMat, [0, 0.5, 0], {x: -0.5, y: -0.5, z: -0.5}, {x: 0.5, y: 0.5, z: 0.5});
    box.castShadow = true;
    var floor = model(quad(2), material(checker, {x: 1, y: 1, z: 1, w: 1}), [0, 0, 0], {x: -2, y: -0.01, z: -2},
                      {x: 2, y: 0.01, z: 2});

    var sunNode = new jsb.Node(); sunNode.setEulerAngles({x: -60, y: 30, z: 0});
    var sun = new jsb.DirectionalLight(); sun.initialize(); sun.node = sunNode;
    sun.illuminanceLDR = 0.8; sun.color = {x: 1, y: 1, z: 1};
    rs.addDirectionalLight(sun); rs.setMainLight(sun);
    var lampNode = new jsb.Node(); lampNode.setPositionInternal(1.2, 0.8, 1.2, true);
    var lamp = new jsb.PointLight(); lamp.initialize(); lamp.node = lampNode;
    lamp.range = 3; lamp.luminanceLDR = 1; lamp.color = {x: 0.2, y: 0.6, z: 1};
    rs.addPointLight(lamp);

    var camNode = new jsb.Node(); camNode.setPositionInternal(0, 3.5, 4, true); camNode.lookAt({x: 0, y: 0.3, z: 0});
    var cam = root.createCamera();
    cam.initialize({name: 'main', node: camNode, projection: 1, window: win, priority: 0});
    cam.attachToScene(rs); rs.addCamera(cam); win.attachCamera(cam); cam.enabled = true;
    cam.clearFlag = 7; cam.clearColor = {x: 0.1, y: 0.1, z: 0.15, w: 1};
    cam.fov = 0.8; cam.nearClip = 0.1; cam.farClip = 50;

    var pixels = new Uint8Array(256 * 256 * 4);
    function frame(n) {
        cam.update(true); root.frameMove(1 / 60, n);
        device.copyTextureToBuffers(win.framebuffer.colorTextures[0], [pixels],
            [{texExtent: {width: 256, height: 256, depth: 1}, texSubres: {layerCount: 1}}]);
    }
)";

class ForwardFrameMetal : public GfxScriptTest {
protected:
    void SetUp() override {
        startLayerValidation();
        if (HasFatalFailure()) return;
        useMetal = true;
        detach = throughRenderThread;
        deviceInfo = "{bindingMappingInfo: " + mappingLiteral(pipeline::bindingMappingInfo) + "}";
        GfxScriptTest::SetUp();
        ASSERT_EQ(text("device.deviceName"), "Metal");
        eval(("var FORMAT = {RGBA8: " + std::to_string(static_cast<uint32_t>(gfx::Format::RGBA8)) +
              ", DEPTH_STENCIL: " + std::to_string(static_cast<uint32_t>(gfx::Format::DEPTH_STENCIL)) + "};")
                 .c_str());
        // What the engine starts before script runs, the lit effects standing in for its built-in ones.
        auto &s = services::renderServices();
        saved = s;
        scene::installSceneServices();
        s.newBatcher2d = [](Root *) { return new NoBatcher(); };
        pipeline::InstancedBuffer::installFactory();
        pipeline::GlobalDSManager::setDescriptorSetLayout();
        lib = std::make_unique<ProgramLib>();
        effects = pipeline::test::forwardEffects();
        for (auto &effect : effects) {
            EffectAsset::registerAsset(effect);
            lib->registerEffect(effect);
        }
    }
    void beforeDeviceGoes() override {
        for (auto &effect : effects) EffectAsset::remove(effect);
        effects.clear();
        lib.reset();
        services::renderServices() = saved;
    }
    void TearDown() override {
        eval("if (globalThis.root) root.destroy(); root = null;");
        engine->garbageCollect();
        GfxScriptTest::TearDown();
        EXPECT_EQ(mtl::testing::validationMessageCount(), 0U) << mtl::testing::lastValidationMessage();
    }

    // The bytes script read back.
    pipeline::test::Pixels pixels() {
        se::Value value = eval("pixels");
        uint8_t *data = nullptr;
        size_t length = 0;
        if (!value.isObject() || !value.toObject()->getTypedArrayData(&data, &length)) return {};
        return {data, data + length};
    }

    bool throughRenderThread{false}; // the device agent in front of the Metal device
    services::RenderServices saved;
    std::unique_ptr<ProgramLib> lib;
    std::vector<IntrusivePtr<EffectAsset>> effects;
};

} // namespace ox::test
