// A render-graph frame built by script: the module from a layout-graph file, the lit effect, and
// a frame-building function that declares the camera's window as a colour and depth target and
// draws the camera's opaque scene into it with one raster pass.
'use strict';
(function (global) {
    var RGBA8 = 35, CLEAR = 1, STORE = 0, OPAQUE = 0x1, QUEUE_NONE = 0;

    // Loads the module and the effect (before any material asks for its program); null on failure.
    global.startRenderGraph = function (device, layoutPath, effectName) {
        var blob = jsb.FileUtils.getInstance().getDataFromFile(layoutPath);
        var module = render.Factory.init(device, blob);
        if (!module) return null;
        global.litEffect = makeLitEffect(effectName);
        return module;
    };

    // The root takes the factory's pipeline.
    global.useRenderGraph = function (root) {
        if (!root.setRenderPipeline()) return false;
        root.customPipeline.pipelineSceneData.isHDR = false;
        return true;
    };

    // Every frame the pipeline calls jsb.buildRenderPipeline for its graph.
    global.buildFramesOf = function (pipeline, camera, window, size) {
        jsb.buildRenderPipeline = function () {
            pipeline.beginSetup();
            pipeline.addRenderWindow('main', RGBA8, size, size, window, 'main-depth');
            var pass = pipeline.addRenderPass(size, size, 'default');
            pass.addRenderTarget('main', CLEAR, STORE, camera.clearColor);
            pass.addDepthStencil('main-depth', CLEAR, STORE, 1, 0);
            pass.addQueue(QUEUE_NONE, 'default').addSceneOfCamera(camera, {}, OPAQUE);
            pipeline.endSetup();
        };
    };
})(this);
