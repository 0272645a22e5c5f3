// The showcase: a lit 3D scene under a sky, a 2D layer the engine's batcher draws (atlas
// sprites, a masked sprite, text, a Spine skeleton and a DragonBones armature), looping music and
// a click on the space key, all through the script modules.
// Switches (see src/options.js): --fixed-step, --capture N:path.png, --frames N, --pose-time S.
(function (global) {
    'use strict';
    var options = requireModule('src/options').parse((jsb.process && jsb.process.argv) || []);
    var M = requireModule('src/math3d');
    var meshes = requireModule('src/meshes');
    var scene = requireModule('src/world');
    var textures = requireModule('src/textures');
    var Hud = requireModule('src/hud').Hud;
    var painting = requireModule('src/painter');
    var quad = painting.quad;
    var capture = requireModule('src/capture');
    options.errors.forEach(function (e) { console.error('showcase: ' + e); });

    var WIDTH = 640, HEIGHT = 360, STEP = 1 / 60;
    var FOG = { color: [158, 189, 230], density: 0.045 };
    var SKY_CLEAR = { x: 0.62, y: 0.74, z: 0.9, w: 1 };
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

    // The program ends at the next tick boundary: the 2D layer lets go of what holds itself first,
    // and no frame is drawn after.
    var exitGame = global.exitGame;
    global.exitGame = function () {
        if (world) world.hud.destroy();
        world = null;
        exitGame();
    };

    global.addEventListener('keydown', function (ev) {
        if (ev.keyCode === 27) global.exitGame();
        if (ev.keyCode === 32) console.info('showcase: click ' + jsb.AudioEngine.play2d('sounds/click.wav', false, 0.8));
    });
    global.addEventListener('close', function () { global.exitGame(); });
    // The window's picture follows its size (the engine resizes its own swapchain); the scene
    // keeps drawing at 640 x 360.
    global.addEventListener('resize', function (ev) {
        if (!engineSwapchain && ev.width >= 1 && ev.height >= 1) swapchain.resize(ev.width, ev.height, 0);
    });

    function buildWorld(tex) {
        var hud = new Hud(device, WIDTH, HEIGHT, tex, options.poseTime);
        return {
            scene: scene.build(device, swapchain, FOG),
            sky: painter.makeDraw('sprite', quad(0, 0, WIDTH, HEIGHT), tex.sky.texture),
            box: painter.makeDraw('lit', meshes.box(0.8), tex.crate.texture),
            sphere: painter.makeDraw('lit', meshes.sphere(0.75, 24, 32), tex.crate.texture),
            hud: hud,
            overlay: painter.makeDraw('overlay', quad(0, 0, WIDTH, HEIGHT), hud.colorTexture()),
        };
    }

    function litUniforms(draw, model, viewProj, light) {
        var u = draw.uniforms;
        u.set(viewProj, 0);
        u.set(model, 16);
        var sun = light.sunDirection, lamp = light.lampPosition;
        // The sun's strength is the picture's own (the engine's illuminance is in lux for
        // tone-mapped pipelines); its colour and direction are the light's.
        u.set([sun[0], sun[1], sun[2], 0, light.sunColor[0], light.sunColor[1], light.sunColor[2], 1.1], 32);
        u.set([lamp[0], lamp[1], lamp[2], light.lampRange, light.lampColor[0], light.lampColor[1], light.lampColor[2], light.lampLuminance], 40);
        u.set([light.fogColor[0], light.fogColor[1], light.fogColor[2], light.fogDensity, light.eye[0], light.eye[1], light.eye[2], 1], 48);
    }

    function update(t) {
        world.hud.update(t, STEP);
        scene.update(world.scene, t, frames);
        world.hud.awaitPicture();
        var light = scene.lighting(world.scene);
        var viewProj = M.multiply(M.perspective(light.fov, WIDTH / HEIGHT, light.near, light.far), light.view);
        litUniforms(world.box, scene.worldMatrix(world.scene, 'box'), viewProj, light);
        litUniforms(world.sphere, scene.worldMatrix(world.scene, 'sphere'), viewProj, light);
    }

    function drawFrame() {
        if (!engineSwapchain) device.acquire([swapchain]);
        cb.begin();
        painter.record(cb, [world.sky, world.box, world.sphere, world.overlay],
            SKY_CLEAR);
        painter.present(cb, swapchain);
        cb.end();
        device.flushCommands([cb]);
        device.queue.submit([cb]);
        if (!engineSwapchain) device.present();
    }

    textures.loadAll({ atlas: 'textures/atlas.png', crate: 'textures/crate.png', sky: 'textures/sky.png', mask: 'textures/mask.png',
        waver: 'skeletons/waver.png', pendulum: 'skeletons/pendulum.png' },
        function (tex) {
            world = buildWorld(tex);
            music = jsb.AudioEngine.play2d('sounds/music.ogg', true, 0.5);
            var looping = music >= 0 && jsb.AudioEngine.isLoop(music);
            console.info('showcase: ready, music ' + (music >= 0 ? 'playing' + (looping ? ', looping' : '') : 'unavailable'));
        });

    global.gameTick = function (ms) {
        if (!world) return;
        // The clock: a fixed step for reproducible frames, else the engine's milliseconds.
        if (options.fixedStep || lastMs < 0) time += STEP;
        else time += Math.min(Math.max((ms - lastMs) / 1000, 0), 0.25);
        lastMs = ms;
        frames += 1;
        update(time);
        drawFrame();
        if (frames === 1) console.info('showcase: first frame');
        if (frames % 300 === 0) console.info('showcase: frame ' + frames);
        capture.maybeCapture(device, painter.color, WIDTH, HEIGHT, frames, options.captures);
        if (options.frameLimit && frames === options.frameLimit) {
            console.info('showcase: ' + frames + ' frames, exiting');
            global.exitGame();
        }
    };

    console.info('showcase: main.js loaded');
})(this);
