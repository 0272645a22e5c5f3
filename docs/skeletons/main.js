// The bundle of docs/skeletons.md: a Spine skeleton and a DragonBones armature animating in the
// engine's 2D layer (layer.js, the one of docs/2d.md) in the program's window. Options: --frames N
// (end after N frames).
(function (global) {
    'use strict';

    var argv = jsb.process.argv;
    var at = argv.indexOf('--frames');
    var frameLimit = at > 0 ? parseInt(argv[at + 1], 10) : 0;
    var CLEAR_ALL = 7; // colour, depth and stencil
    var STEP = 1 / 60;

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
    var layer = new layers.Layer(root, root.mainWindow, 4, CLEAR_ALL, 0);
    var files = jsb.FileUtils.getInstance();

    // The runtimes take their page images as middleware textures over a loaded texture asset.
    function page(image) {
        var asset = new jsb.Texture2D();
        asset.create(image.width, image.height, image.format);
        asset.uploadData(image.data);
        var texture = new middleware.Texture2D();
        texture.setRealTexture(asset);
        texture.setPixelsWide(image.width);
        texture.setPixelsHigh(image.height);
        return { asset: asset, texture: texture };
    }

    // Spine: the skeleton data is registered under a name from the exported JSON and atlas (whose
    // page names map to textures), then a SkeletonAnimation is made from it.
    function spineSkeleton(image) {
        var pages = { 'waver.png': page(image).texture };
        spine.initSkeletonData('waver', files.getStringFromFile('skeletons/waver.json'),
            files.getStringFromFile('skeletons/waver.atlas'), pages, 1);
        var anim = new spine.SkeletonAnimation();
        spine.initSkeletonRenderer(anim, 'waver');
        var node = layer.node('spine waver');
        anim.setRenderEntity(layer.entity(node));
        anim.setMaterial(layer.materials.skeleton);
        anim.setBatchEnabled(true); // vertices in world space, as the layer's program takes them
        anim.setStartListener(function (entry) { console.info('skeletons: spine start ' + entry.animation.name); });
        anim.setCompleteListenerNative(function (entry) { console.info('skeletons: spine complete ' + entry.animation.name); });
        anim.setEventListener(function (entry, ev) { console.info('skeletons: spine event ' + ev.data.name); });
        anim.setAnimation(0, 'wave', true);
        anim.beginSchedule();
        node.setPositionForJS(200, 200, 0);
        return { node: node, anim: anim, pages: pages };
    }

    // DragonBones: the factory parses the skeleton and the atlas, then builds the armature's
    // display, which draws through its own render entity.
    function dragonBonesArmature(image) {
        var pageTexture = page(image).texture;
        var factory = dragonBones.OXFactory.getFactory();
        factory.parseDragonBonesData(files.getStringFromFile('skeletons/pendulum_ske.json'));
        factory.parseTextureAtlasData(files.getStringFromFile('skeletons/pendulum_tex.json'), pageTexture);
        var display = factory.buildArmatureDisplay('pendulum', 'pendulum');
        if (!display) {
            console.error('skeletons: no armature pendulum');
            return null;
        }
        var node = layer.node('dragonbones pendulum');
        display.setRenderEntity(layer.entity(node));
        display.setMaterial(layer.materials.skeleton);
        display.setDBEventCallback(function (e) { console.info('skeletons: dragonbones ' + e.type + ' ' + e.animationState.name); });
        ['start', 'loopComplete'].forEach(function (type) { display.addDBEventListener(type, function () {}); });
        var armature = display.armature();
        factory.add(armature);
        armature.getAnimation().play('swing', 0); // 0: loop for ever
        node.setPositionForJS(560, 500, 0);
        return { node: node, display: display, armature: armature, page: pageTexture };
    }

    var world = null;
    var images = {}, wanted = ['skeletons/waver.png', 'skeletons/pendulum.png'];
    wanted.forEach(function (path) {
        var started = jsb.loadImage(path, function (image) {
            if (!image || !image.data) {
                console.error('skeletons: cannot load ' + path + ' (the log says why)');
                __exit(1);
                return;
            }
            images[path] = image;
            if (Object.keys(images).length < wanted.length) return;
            world = { spine: spineSkeleton(images[wanted[0]]), dragonBones: dragonBonesArmature(images[wanted[1]]) };
            console.info('skeletons: ready');
        });
        if (started !== true) {
            console.error('skeletons: cannot load ' + path);
            __exit(1);
        }
    });

    // Each frame the middleware manager advances every skeleton and writes its vertices; the root's
    // frame then batches and draws them.
    var manager = middleware.MiddlewareManager.getInstance();
    var frames = 0;
    global.gameTick = function () {
        frames += 1;
        if (world) {
            manager.update(STEP);
            manager.render(STEP);
            layer.commit();
        }
        root.frameMove(STEP, frames);
        if (frames === 90) console.info('skeletons: frame 90');
        if (frameLimit > 0 && frames >= frameLimit) __exit(0);
    };
    jsb.onClose = function () {
        if (world) {
            world.spine.anim.stopSchedule();
            if (world.dragonBones) world.dragonBones.armature.dispose();
        }
        __exit(0);
    };
})(this);
