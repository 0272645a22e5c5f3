// The render-graph pipeline as the showcase builds it: a module from the layout graph the build
// wrote, and a frame the pipeline asks script for each time it draws (jsb.buildRenderPipeline):
// the sun's cascades drawn into the tiles of one shadow map (one cascade over the whole map where
// the device cannot sample cascades, as the forward pipeline draws it there), the camera's opaque scene lit by
// the sun with that map, the point light's share added by a second queue, the sky where nothing
// was drawn, and the 2D layer's camera into its own window.
'use strict';
var G = requireModule('src/gfxconst');

var LAYOUT = 'pipeline/showcase.layoutgraph';
var R32F = 11, MANAGED = 0, QUEUE_NONE = 0;
var SCENE = { OPAQUE: 0x1, BLEND: 0x4, SHADOW_CASTER: 0x8, UI: 0x10 };
var MAX_CASCADES = 4; // the tiles of the shadow map

// Loads the layout graph into a new active module: materials made from now on take their programs
// from it. null (logged) when it is missing or cannot be read.
exports.startModule = function (device) {
    var files = jsb.FileUtils.getInstance();
    if (!files.isFileExist(LAYOUT)) {
        console.error('showcase: the layout graph ' + LAYOUT + ' is missing');
        return null;
    }
    var blob = files.getDataFromFile(LAYOUT);
    var module = blob ? render.Factory.init(device, blob) : null;
    if (!module) console.error('showcase: the layout graph ' + LAYOUT + ' could not be loaded');
    return module;
};

// The tile of the shadow map cascade `level` of `cascades` is drawn into: a single one takes the
// whole map; else levels 0 and 1 share a row, 2 and 3 the other, even levels on the left; the
// device's screen-space direction says which row is on top.
function cascadeViewport(level, cascades, size, signY) {
    if (cascades === 1) return { left: 0, top: 0, width: size, height: size, minDepth: 0, maxDepth: 1 };
    var half = size / 2, row = Math.floor(level / 2);
    var rowFromTop = signY > 0 ? 1 - row : row;
    return { left: (level & 1) * half, top: rowFromTop * half, width: half, height: half, minDepth: 0, maxDepth: 1 };
}

// Sets the function the pipeline calls for each frame's graph. scene3d: the 3D scene's camera,
// window, sun and lamp; layer2d: the 2D layer's camera and window (or null). lost: called instead
// of building when the pipeline was destroyed (script can destroy it at any time, even from this
// function); such frames build nothing.
exports.buildFrames = function (device, scene3d, layer2d, width, height, lost) {
    var signY = device.capabilities.screenSpaceSignY;
    var white = { x: 1, y: 1, z: 1, w: 1 };
    jsb.buildRenderPipeline = function () {
        var pipeline = jsb.Root.getInstance().customPipeline;
        if (!pipeline) return;
        // A destroyed pipeline has let its scene data go.
        var data = pipeline.pipelineSceneData;
        if (!data) {
            lost();
            return;
        }
        var camera = scene3d.camera;
        var map = data.shadows.size.x || 1024;
        pipeline.beginSetup();
        pipeline.addRenderTarget('shadow-map', R32F, map, map, MANAGED);
        pipeline.addDepthStencil('shadow-depth', G.Format.DEPTH_STENCIL, map, map, MANAGED);
        var caster = pipeline.addRenderPass(map, map, 'default');
        caster.addRenderTarget('shadow-map', G.LoadOp.CLEAR, G.StoreOp.STORE, white);
        caster.addDepthStencil('shadow-depth', G.LoadOp.CLEAR, G.StoreOp.DISCARD, 1, 0);
        var cascades = data.csmSupported ? Math.min(Math.max(scene3d.sun.csmLevel, 1), MAX_CASCADES) : 1;
        for (var level = 0; level < cascades; ++level) {
            var queue = caster.addQueue(QUEUE_NONE, 'shadow-caster');
            queue.setViewport(cascadeViewport(level, cascades, map, signY));
            queue.addSceneOfCamera(camera, { light: scene3d.sun, level: level, culledByLight: true },
                SCENE.OPAQUE | SCENE.SHADOW_CASTER);
        }

        pipeline.addRenderWindow('scene', G.Format.RGBA8, width, height, scene3d.window, 'scene-depth');
        var lit = pipeline.addRenderPass(width, height, 'default');
        lit.addRenderTarget('scene', G.LoadOp.CLEAR, G.StoreOp.STORE, camera.clearColor);
        lit.addDepthStencil('scene-depth', G.LoadOp.CLEAR, G.StoreOp.STORE, 1, 0);
        lit.addTexture('shadow-map', 'ox_shadowMap');
        lit.addQueue(QUEUE_NONE, 'default').addSceneOfCamera(camera, {}, SCENE.OPAQUE);
        lit.addQueue(QUEUE_NONE, 'forward-add').addScene(camera, SCENE.BLEND, scene3d.lamp);
        lit.addQueue(QUEUE_NONE, 'default').addCameraQuad(camera, scene3d.skyMaterial, 0);

        if (layer2d) {
            var clear = layer2d.camera.clearColor;
            pipeline.addRenderWindow('layer2d', G.Format.RGBA8, width, height, layer2d.window, 'layer2d-depth');
            var flat = pipeline.addRenderPass(width, height, 'default');
            flat.addRenderTarget('layer2d', G.LoadOp.CLEAR, G.StoreOp.STORE, clear);
            flat.addDepthStencil('layer2d-depth', G.LoadOp.CLEAR, G.StoreOp.STORE, 1, 0);
            // The 2D batches through the layer's camera, whose constants the scene request sets.
            flat.addQueue(QUEUE_NONE, 'default').addScene(layer2d.camera, SCENE.UI);
        }
        pipeline.endSetup();
    };
};

// The pipeline no longer asks for frames.
exports.stopFrames = function () {
    jsb.buildRenderPipeline = undefined;
};
