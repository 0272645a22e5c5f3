// The first bundle of docs/first-bundle.md: a lit, textured cube turning under a camera and a
// light, a sprite and a text label beside it, a click on the space key, a counter of the game's
// starts kept in local storage, and a line fetched over HTTP. Options: --url URL (the address the
// label's line is fetched from), --frames N (end after N frames).
(function (global) {
    'use strict';

    // Step 1: the command line and the device.
    var argv = jsb.process.argv;
    var url = null, frameLimit = 0;
    for (var i = 1; i < argv.length; ++i) {
        if (argv[i] === '--url' && i + 1 < argv.length) url = argv[++i];
        else if (argv[i] === '--frames' && i + 1 < argv.length) frameLimit = parseInt(argv[++i], 10);
    }
    var device = gfx.DeviceManager.create();

    // Step 2: the root, with the forward pipeline, drawing into the program's window.
    var root = jsb.Root.getInstance();
    if (!root) {
        root = new jsb.Root(device);
        root._initialize(null);
    }
    var pipeline = new nr.ForwardPipeline();
    pipeline.initialize({});
    root.setRenderPipeline(pipeline);
    var scene = root.createScene({ name: 'first' });

    // Step 3: the effect every object is drawn with, from shader text: technique 0 lit by the
    // main light, technique 1 as its texture is (for the sprite and the label).
    var CAMERA = 'layout(set = 0, binding = 1) uniform OXCamera {\n' +
        '  mat4 ox_matView; mat4 ox_matViewInv; mat4 ox_matProj; mat4 ox_matProjInv; mat4 ox_matViewProj;\n' +
        '  mat4 ox_matViewProjInv; vec4 ox_cameraPos; vec4 ox_surfaceTransform; vec4 ox_screenScale; vec4 ox_exposure;\n' +
        '  vec4 ox_mainLitDir; vec4 ox_mainLitColor; vec4 ox_ambientSky; vec4 ox_ambientGround; vec4 ox_fogColor;\n' +
        '  vec4 ox_fogBase; vec4 ox_fogAdd; vec4 ox_nearFar; vec4 ox_viewPort;\n};\n';
    var LOCAL = 'layout(set = 2, binding = 0) uniform OXLocal {\n' +
        '  mat4 ox_matWorld; mat4 ox_matWorldIT; vec4 ox_lightingMapUVParam; vec4 ox_localShadowBias;\n' +
        '  vec4 ox_reflectionProbeData1; vec4 ox_reflectionProbeData2; vec4 ox_reflectionProbeBlendData1;\n' +
        '  vec4 ox_reflectionProbeBlendData2;\n};\n';
    var VERT = CAMERA + LOCAL +
        'layout(location = 0) in vec3 a_position;\n' +
        'layout(location = 1) in vec3 a_normal;\n' +
        'layout(location = 2) in vec2 a_texCoord;\n' +
        'layout(location = 0) out vec3 v_normal;\n' +
        'layout(location = 1) out vec2 v_uv;\n' +
        'void main() {\n' +
        '  v_normal = (ox_matWorldIT * vec4(a_normal, 0.0)).xyz;\n' +
        '  v_uv = a_texCoord;\n' +
        '  gl_Position = ox_matViewProj * ox_matWorld * vec4(a_position, 1.0);\n' +
        '}\n';
    var FRAG_IN = 'layout(set = 1, binding = 1) uniform sampler2D mainTexture;\n' +
        'layout(location = 0) in vec3 v_normal;\n' +
        'layout(location = 1) in vec2 v_uv;\n' +
        'layout(location = 0) out vec4 fragColor;\n';
    var LIT_FRAG = CAMERA + FRAG_IN +
        'void main() {\n' +
        '  float light = max(dot(normalize(v_normal), -normalize(ox_mainLitDir.xyz)), 0.0);\n' +
        '  fragColor = vec4(texture(mainTexture, v_uv).rgb * (0.25 + 0.75 * light), 1.0);\n' +
        '}\n';
    var UNLIT_FRAG = FRAG_IN + 'void main() { fragColor = vec4(texture(mainTexture, v_uv).rgb, 1.0); }\n';

    // Format RGB32F and RG32F (vertex attributes), Type SAMPLER2D, ShaderStageFlagBit VERTEX and
    // FRAGMENT: the tables of docs/effects.md.
    var RGB32F = 32, RG32F = 21, SAMPLER2D = 28, VERTEX = 0x1, FRAGMENT = 0x10;
    var ATTRIBUTES = [{ name: 'a_position', format: RGB32F, location: 0 }, { name: 'a_normal', format: RGB32F, location: 1 },
        { name: 'a_texCoord', format: RG32F, location: 2 }];
    var TEXTURE = { binding: 1, name: 'mainTexture', type: SAMPLER2D, count: 1, stageFlags: FRAGMENT };
    function program(name, hash, frag, globals) {
        return { name: name, hash: hash, glsl4: { vert: VERT, frag: frag }, attributes: ATTRIBUTES, defines: [],
            builtins: { globals: { blocks: [{ name: 'OXCamera' }], samplerTextures: [] },
                locals: { blocks: [{ name: 'OXLocal' }], samplerTextures: [] } },
            blocks: [], samplerTextures: [TEXTURE],
            descriptors: [{ rate: 0, blocks: [{ binding: 0xFFFFFFFF, name: 'OXLocal', members: [], stageFlags: VERTEX | FRAGMENT }],
                samplerTextures: [] }, { rate: 1, blocks: [], samplerTextures: [TEXTURE] }] };
    }
    var LIT = 'first-lit|first-vs:vert|first-lit-fs:frag', UNLIT = 'first-unlit|first-vs:vert|first-unlit-fs:frag';
    var effect = new jsb.EffectAsset();
    effect.name = 'first/textured';
    effect.shaders = [program(LIT, 9101, LIT_FRAG), program(UNLIT, 9102, UNLIT_FRAG)];
    var PROPERTIES = { mainTexture: { type: SAMPLER2D, samplerHash: 0 } };
    effect.techniques = [{ name: 'lit', passes: [{ program: LIT, phase: 'default', properties: PROPERTIES }] },
        { name: 'unlit', passes: [{ program: UNLIT, phase: 'default', properties: PROPERTIES }] }];
    effect.onLoaded();
    function material(technique, texture) {
        var m = new jsb.Material();
        m.initialize({ effectAsset: effect, technique: technique });
        m.setPropertyTextureBase('mainTexture', texture);
        return m;
    }

    // Step 4: meshes from positions, normals, texture coordinates and indices.
    function mesh(positions, normals, uvs, indices, half) {
        var min = { x: -half[0], y: -half[1], z: -half[2] }, max = { x: half[0], y: half[1], z: half[2] };
        return { mesh: jsb.MeshUtils.createMesh({ positions: positions, normals: normals, uvs: uvs, indices: indices,
            minPos: min, maxPos: max }), min: min, max: max };
    }
    function cube(h) {
        var faces = [[[1, 0, 0], [0, 0, -1], [0, 1, 0]], [[-1, 0, 0], [0, 0, 1], [0, 1, 0]], [[0, 1, 0], [1, 0, 0], [0, 0, -1]],
            [[0, -1, 0], [1, 0, 0], [0, 0, 1]], [[0, 0, 1], [1, 0, 0], [0, 1, 0]], [[0, 0, -1], [-1, 0, 0], [0, 1, 0]]];
        var p = [], n = [], uv = [], idx = [];
        faces.forEach(function (f, i) {
            [[-1, -1], [1, -1], [1, 1], [-1, 1]].forEach(function (c) {
                for (var k = 0; k < 3; ++k) p.push((f[0][k] + f[1][k] * c[0] + f[2][k] * c[1]) * h);
                n.push(f[0][0], f[0][1], f[0][2]);
                uv.push((c[0] + 1) / 2, (1 - c[1]) / 2);
            });
            idx.push(i * 4, i * 4 + 1, i * 4 + 2, i * 4, i * 4 + 2, i * 4 + 3);
        });
        return mesh(p, n, uv, idx, [h, h, h]);
    }
    function quad(w, h) { // facing +z
        return mesh([-w, -h, 0, w, -h, 0, w, h, 0, -w, h, 0], [0, 0, 1, 0, 0, 1, 0, 0, 1, 0, 0, 1],
            [0, 1, 1, 1, 1, 0, 0, 0], [0, 1, 2, 0, 2, 3], [w, h, 0.01]);
    }

    // Step 5: nodes place things; a model draws a mesh with a material at its node.
    function node(name, x, y, z) {
        var n = new jsb.Node(name);
        n.setWorldPosition(x, y, z);
        return n;
    }
    function model(at, shape, mat) {
        var m = new jsb.Model();
        m.initialize();
        m.node = at;
        m.transform = at;
        m.initSubModel(0, shape.mesh.renderingSubMeshes[0], mat);
        m.createBoundingShape(shape.min, shape.max);
        m.enabled = true;
        scene.addModel(m);
        return m;
    }

    // Step 6: a camera drawing into the program's window, and a light.
    var cameraNode = node('camera', 0, 0.6, 4);
    cameraNode.setEulerAngles({ x: -8, y: 0, z: 0 }); // degrees about x, y and z
    var camera = root.createCamera();
    camera.initialize({ name: 'main', node: cameraNode, projection: 1 /* PERSPECTIVE */, window: root.mainWindow, priority: 0 });
    camera.attachToScene(scene);
    root.mainWindow.attachCamera(camera);
    camera.fov = Math.PI / 3;
    camera.nearClip = 0.1;
    camera.farClip = 50;
    camera.clearFlag = 7; // colour 1, depth 2 and stencil 4 (docs/cameras.md)
    camera.clearColor = { x: 0.16, y: 0.2, z: 0.28, w: 1 };
    camera.enabled = true;
    var sunNode = node('sun', 0, 0, 0);
    sunNode.setEulerAngles({ x: -50, y: 35, z: 0 });
    var sun = new jsb.DirectionalLight();
    sun.initialize();
    sun.node = sunNode;
    sun.color = new jsb.Vec3(1, 0.96, 0.9);
    sun.illuminance = 65000;
    sun.attachToScene(scene);
    scene.setMainLight(sun);

    // Step 7: the text label, drawn by the text canvas into a texture.
    function labelTexture(lines) {
        var canvas = new jsb.CanvasRenderingContext2D(256, 64);
        var pixels = null;
        canvas._setCanvasBufferUpdatedCallback(function (bytes) { pixels = new Uint8Array(bytes); });
        canvas.fillRect(0, 0, 256, 64, { fillStyle: '#203040' });
        lines.forEach(function (text, k) {
            canvas.fillText(text, 8, 6 + k * 28, undefined, { font: '22px sans-serif', fillStyle: '#ffffff',
                textAlign: 'left', textBaseline: 'top' });
        });
        canvas.fetchData();
        var texture = new jsb.Texture2D();
        texture.create(256, 64);
        if (pixels) texture.uploadData(pixels);
        return texture;
    }

    // Step 8: a counter of the game's starts, kept in local storage; a store that cannot keep it
    // throws.
    var starts = parseInt(sys.localStorage.getItem('starts') || '0', 10) + 1;
    try {
        sys.localStorage.setItem('starts', starts);
    } catch (e) {
        console.error('first-bundle: the counter was not kept: ' + e.message);
    }
    console.info('first-bundle: start ' + starts);

    var world = null;
    var labelLines = ['start ' + starts, url ? 'fetching...' : 'no --url given'];
    function showLabel() {
        if (world) world.label.setSubModelMaterial(0, material(1, labelTexture(labelLines)));
    }

    // Step 9: the texture of the cube and the sprite, loaded from the bundle; then the world.
    // A load that started gives true and calls back once (with nothing when the image did not
    // come: the log says why); a file that is not there gives undefined and never calls back.
    function noCrate() {
        console.error('first-bundle: cannot load textures/crate.png');
        global.exitGame(1);
    }
    var loading = jsb.loadImage('textures/crate.png', function (info) {
        if (!info || !info.data) {
            noCrate();
            return;
        }
        var crate = new jsb.Texture2D();
        crate.create(info.width, info.height, info.format);
        crate.uploadData(info.data);
        var cubeNode = node('cube', 0, 0.4, 0);
        var spriteNode = node('sprite', -1.9, 0.9, 0.5);
        var labelNode = node('label', 1.5, 1.4, 0.5);
        world = { cube: cubeNode, label: model(labelNode, quad(0.8, 0.2), material(1, labelTexture(labelLines))) };
        model(cubeNode, cube(0.6), material(0, crate));
        model(spriteNode, quad(0.45, 0.45), material(1, crate));
        console.info('first-bundle: ready');
    });
    if (loading !== true) noCrate();

    // Step 10: a line fetched over HTTP shown on the label.
    if (url) {
        var xhr = new jsb.XMLHttpRequest();
        xhr.onreadystatechange = function () {
            if (xhr.readyState !== 4) return;
            labelLines[1] = xhr.status === 200 ? xhr.responseText.slice(0, 20) : 'fetch failed (' + xhr.status + ')';
            console.info('first-bundle: fetched ' + xhr.status + ' ' + labelLines[1]);
            showLabel();
        };
        xhr.open('GET', url);
        xhr.send();
    }

    // Step 11: input, closing and the frame.
    global.addEventListener('keydown', function (ev) {
        if (ev.keyCode === 32) console.info('first-bundle: click ' + jsb.AudioEngine.play2d('sounds/click.wav', false, 0.8));
        if (ev.keyCode === 27) global.exitGame();
    });
    global.addEventListener('close', function () { global.exitGame(); });

    var frames = 0;
    global.gameTick = function (ms) {
        frames += 1;
        if (world) world.cube.setEulerAngles({ x: 20, y: ms * 0.05, z: 0 });
        camera.update(true);
        sun.update();
        root.frameMove(1 / 60, frames);
        if (frames === 1) console.info('first-bundle: first frame');
        if (frameLimit > 0 && frames >= frameLimit) global.exitGame();
    };
})(this);
