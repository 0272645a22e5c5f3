// The showcase: a 3D scene drawn by the engine's pipeline under its skybox, a 2D layer the
// engine's batcher draws (atlas sprites, a masked sprite, text, a Spine skeleton and a DragonBones
// armature), looping music and a click on the space key, all through the script modules. The D key
// switches between the forward and the deferred pipeline with bloom, the R key between the forward
// pipeline and the render graph the bundle builds.
// Switches (see src/options.js): --fixed-step, --capture N:path.png, --frames N, --pose-time S,
// --pipeline NAME, --pipeline-at N:NAME, --bare-loop, --help.
(function (global) {
    'use strict';
    var switches = requireModule('src/options');
    var options = switches.parse((jsb.process && jsb.process.argv) || []);
    if (options.help) {
        console.info('showcase: ' + switches.USAGE);
        global.exitGame(0);
        return;
    }
    // A switch the showcase cannot honour ends it before anything is drawn: the usage and exit code 2,
    // as a command-line tool says it was called wrong.
    if (options.errors.length) {
        options.errors.forEach(function (e) { console.error('showcase: ' + e); });
        console.error('showcase: ' + switches.USAGE);
        global.exitGame(2);
        return;
    }
    var scene = requireModule('src/world');
    var textures = requireModule('src/textures');
    var hudModule = requireModule('src/hud');
    var Hud = hudModule.Hud;
    var painting = requireModule('src/painter');
    var quad = painting.quad;
    var capture = requireModule('src/capture');

    var WIDTH = 640, HEIGHT = 360, STEP = 1 / 60;
    var FOG = { color: [158, 189, 230], density: 0.045 };
    var CLEAR = { x: 0, y: 0, z: 0, w: 1 };
    // Drawn before the device is asked for, which waits for the device to start.
    var label = hudModule.drawLabel();
    var device = gfx.DeviceManager.create();
    // The engine keeps a swapchain on the main window and acquires and presents it around every
    // tick: the showcase draws into that one. Only without it (no window made by the engine)
    // does the bundle make and present its own.
    var engineSwapchain = device.getSwapchains()[0] || null;
    var swapchain = engineSwapchain || ownSwapchain();
    var painter = new painting.Painter(device, WIDTH, HEIGHT);
    var cb = device.commandBuffer;
    var world = null;
    var frames = 0, time = 0, lastMs = -1;
    var music = -1;

    function ownSwapchain() {
        var windows = jsb.ISystemWindowManager.getInstance().getWindows();
        var systemWindow = windows[Object.keys(windows)[0]];
        var view = systemWindow.getViewSize();
        return device.createSwapchain({ windowId: systemWindow.getWindowId(), windowHandle: systemWindow.getWindowHandle(),
            width: view.width, height: view.height });
    }

    // The program ends at the next tick boundary: the 2D layer stops its skeletons and lets go of its
    // camera and window first, and no frame is drawn after. code: the exit code, 0 when not given.
    var exitGame = global.exitGame;
    global.exitGame = function (code) {
        if (world) world.hud.destroy();
        world = null;
        exitGame(code);
    };

    global.addEventListener('keydown', function (ev) {
        if (ev.keyCode === 27) global.exitGame();
        if (ev.keyCode === 32) console.info('showcase: click ' + jsb.AudioEngine.play2d('sounds/click.wav', false, 0.8));
        if (ev.keyCode === 68 && world) switchPipeline('deferred');
        if (ev.keyCode === 82 && world) switchPipeline('render-graph');
    });
    // The window manager's close, and the termination signals the engine turns into one.
    global.addEventListener('close', function () {
        console.info('showcase: closing');
        global.exitGame();
    });
    // The window's picture follows its size (the engine resizes its own swapchain); the scene
    // keeps drawing at 640 x 360.
    global.addEventListener('resize', function (ev) {
        if (!engineSwapchain && ev.width >= 1 && ev.height >= 1) swapchain.resize(ev.width, ev.height, 0);
    });

    // To the named pipeline, or back to the forward one from it.
    function switchPipeline(name) {
        scene.usePipeline(world.scene, world.scene.pipelineName === name ? 'forward' : name, world.hud.view());
    }

    function buildWorld(tex) {
        // The 2D layer draws through the same root, into a window of its own laid over the scene.
        // It comes first: activating its scene applies that scene's settings (sky, fog, light) to
        // the pipeline, which the 3D scene's then replace.
        var hud = new Hud(device, WIDTH, HEIGHT, tex, options.poseTime, label);
        var w = { scene: scene.build(device, WIDTH, HEIGHT, FOG, tex.crate.asset, options.pipeline, hud.view()), hud: hud };
        w.picture = painter.makeDraw('sprite', quad(0, 0, WIDTH, HEIGHT), scene.picture(w.scene));
        w.overlay = painter.makeDraw('overlay', quad(0, 0, WIDTH, HEIGHT), w.hud.colorTexture());
        // Both pictures go to the window once the root has drawn them, before the root presents
        // the frame.
        var root = w.scene.root;
        root._onDirectorBeforeCommit = root._onDirectorBeforeRender = root._onDirectorPipelineChanged = function () {};
        root._onDirectorAfterRender = drawFrame;
        root._registerListeners();
        return w;
    }

    function update(t) {
        world.hud.update(t, STEP);
        scene.update(world.scene, t, frames);
    }

    function drawFrame() {
        if (!world) return;
        world.hud.awaitPicture();
        if (!engineSwapchain) device.acquire([swapchain]);
        cb.begin();
        painter.record(cb, [world.picture, world.overlay], CLEAR);
        painter.present(cb, swapchain);
        cb.end();
        device.flushCommands([cb]);
        device.queue.submit([cb]);
        if (!engineSwapchain) device.present();
    }

    textures.loadAll({ atlas: 'textures/atlas.png', crate: 'textures/crate.png', mask: 'textures/mask.png',
        waver: 'skeletons/waver.png', pendulum: 'skeletons/pendulum.png' },
        function (tex) {
            world = buildWorld(tex);
            // Played once it is loaded: a file that does not decode is known only then.
            jsb.AudioEngine.preload('sounds/music.ogg', function (loaded) {
                music = loaded ? jsb.AudioEngine.play2d('sounds/music.ogg', true, 0.5) : -1;
                var looping = music >= 0 && jsb.AudioEngine.isLoop(music);
                if (music >= 0) console.info('showcase: ready, music playing' + (looping ? ', looping' : ''));
                else console.warn('showcase: ready, music unavailable: sounds/music.ogg could not be played');
            });
        });

    global.gameTick = function (ms) {
        if (!world) return;
        // The clock: a fixed step for reproducible frames, else the engine's milliseconds.
        if (options.fixedStep || lastMs < 0) time += STEP;
        else time += Math.min(Math.max((ms - lastMs) / 1000, 0), 0.25);
        lastMs = ms;
        frames += 1;
        options.switches.forEach(function (s) {
            if (s.frame === frames) scene.usePipeline(world.scene, s.pipeline, world.hud.view());
        });
        // The benchmark's baseline: the root still updates and draws its frame, nothing moves.
        if (options.bareLoop) scene.drawOnly(world.scene, frames);
        else update(time);
        if (frames === 1) console.info('showcase: first frame');
        // Frame 60 marks where the benchmark starts counting, past the start-up's first frames.
        if (frames === 60 || frames % 300 === 0) console.info('showcase: frame ' + frames);
        capture.maybeCapture(device, painter.color, WIDTH, HEIGHT, frames, options.captures);
        if (options.frameLimit && frames === options.frameLimit) {
            console.info('showcase: ' + frames + ' frames, exiting');
            global.exitGame();
        }
    };

    console.info('showcase: main.js loaded');
})(this);
