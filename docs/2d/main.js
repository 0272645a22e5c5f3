// The bundle of docs/2d.md: sprites and a text label drawn by the engine's 2D batcher into the
// program's window: a crate sprite, a row of three tinted crates (one batch), a turning crate and
// a label. Options: --frames N (end after N frames).
(function (global) {
    'use strict';

    var argv = jsb.process.argv;
    var at = argv.indexOf('--frames');
    var frameLimit = at > 0 ? parseInt(argv[at + 1], 10) : 0;
    var CLEAR_ALL = 7; // colour, depth and stencil

    var layers = requireModule('layer');
    var device = gfx.DeviceManager.create();
    var root = jsb.Root.getInstance();
    if (!root) {
        root = new jsb.Root(device);
        root._initialize(null);
    }
    var pipeline = new nr.ForwardPipeline();
    pipeline.initialize({});
    root.setRenderPipeline(pipeline);

    // The only camera of the window: it clears it first.
    var layer = new layers.Layer(root, root.mainWindow, 16, CLEAR_ALL, 0);
    var label = layers.textTexture(256, 64, [{ text: 'score 1200', x: 8, y: 12, font: 'bold 32px sans-serif', color: '#ffffff' }]);
    var world = null;

    // A load that starts gives true and calls back once; a missing file gives undefined and never
    // calls back.
    function fail() {
        console.error('2d: cannot load textures/crate.png');
        __exit(1);
    }
    var started = jsb.loadImage('textures/crate.png', function (info) {
        if (!info || !info.data) {
            fail();
            return;
        }
        var crate = new jsb.Texture2D();
        crate.create(info.width, info.height, info.format);
        crate.uploadData(info.data);
        world = { big: layer.quad('big crate', crate, 1), row: [], turning: layer.quad('turning crate', crate, 2),
            label: label ? layer.quad('label', label, 3) : null };
        for (var i = 0; i < 3; ++i) world.row.push(layer.quad('row ' + i, crate, 4));
        layer.place(world.big, 150, 150, [200, 200]);
        // Tinted red, green and blue: the entity's colour times the texture.
        var tints = [[255, 80, 80, 255], [80, 255, 80, 255], [80, 80, 255, 255]];
        world.row.forEach(function (q, k) {
            layer.place(q, 100 + k * 120, 450, [100, 100]);
            layer.tint(q, tints[k]);
        });
        if (world.label) layer.place(world.label, 600, 80, [256, 64]);
        console.info('2d: ready' + (world.label ? '' : ', no label: the text canvas gave no pixels'));
    });
    if (started !== true) fail();

    var frames = 0;
    global.gameTick = function (ms) {
        frames += 1;
        if (world) {
            layer.place(world.turning, 600, 300, [120, 120], ms * 0.001);
            layer.commit();
        }
        root.frameMove(1 / 60, frames);
        if (frames === 30) console.info('2d: frame 30');
        if (frameLimit > 0 && frames >= frameLimit) __exit(0);
    };
    jsb.onClose = function () { __exit(0); };
})(this);
