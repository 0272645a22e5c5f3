// The bundle of docs/cameras.md: two cameras drawing into the program's window, one after the
// other. The perspective camera draws a turning cube; the orthographic one, after it, lays a
// panel over the picture at a place given in window pixels. Options: --frames N (end after N
// frames).
(function (global) {
    'use strict';

    var argv = jsb.process.argv;
    var at = argv.indexOf('--frames');
    var frameLimit = at > 0 ? parseInt(argv[at + 1], 10) : 0;

    var ORTHO = 0, PERSPECTIVE = 1;                          // CameraProjection
    var CLEAR_COLOR = 1, CLEAR_DEPTH = 2, CLEAR_STENCIL = 4; // the camera's clearFlag bits
    var DEFAULT_LAYER = 1 << 30, UI_LAYER = 1 << 25;         // node layers
    var FLOAT3 = 32, FLOAT2 = 21;                            // Format RGB32F, RG32F
    var VERTEX = 0x1, FRAGMENT = 0x10;                       // ShaderStageFlagBit

    var device = gfx.DeviceManager.create();
    var root = jsb.Root.getInstance();
    if (!root) {
        root = new jsb.Root(device);
        root._initialize(null);
    }
    var pipeline = new nr.ForwardPipeline();
    pipeline.initialize({});
    root.setRenderPipeline(pipeline);
    var scene = root.createScene({ name: 'cameras' });
    var window = root.mainWindow;
    var WIDTH = window.width, HEIGHT = window.height;

    // One program: the cube shaded by the main light, or (with PANEL set) the panel's flat colour.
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
        'layout(location = 0) in vec3 a_position;\nlayout(location = 1) in vec3 a_normal;\n' +
        'layout(location = 2) in vec2 a_texCoord;\nlayout(location = 0) out vec3 v_normal;\n' +
        'void main() {\n' +
        '  v_normal = (ox_matWorldIT * vec4(a_normal, 0.0)).xyz;\n' +
        '  gl_Position = ox_matViewProj * ox_matWorld * vec4(a_position, 1.0);\n' +
        '}\n';
    var FRAG = CAMERA + 'layout(location = 0) in vec3 v_normal;\nlayout(location = 0) out vec4 fragColor;\n' +
        'void main() {\n' +
        '#if PANEL\n' +
        '  fragColor = vec4(0.1, 0.8, 0.3, 1.0);\n' +
        '#else\n' +
        '  float light = max(dot(normalize(v_normal), -normalize(ox_mainLitDir.xyz)), 0.0);\n' +
        '  fragColor = vec4(vec3(0.95, 0.55, 0.2) * (0.3 + 0.7 * light), 1.0);\n' +
        '#endif\n' +
        '}\n';
    var NAME = 'cameras-surface|surface-vs:vert|surface-fs:frag';
    var effect = new jsb.EffectAsset();
    effect.name = 'cameras/surface';
    effect.shaders = [{ name: NAME, hash: 9301, glsl4: { vert: VERT, frag: FRAG }, defines: [{ name: 'PANEL', type: 'boolean' }],
        attributes: [{ name: 'a_position', format: FLOAT3, location: 0 }, { name: 'a_normal', format: FLOAT3, location: 1 },
            { name: 'a_texCoord', format: FLOAT2, location: 2 }],
        builtins: { globals: { blocks: [{ name: 'OXCamera' }], samplerTextures: [] },
            locals: { blocks: [{ name: 'OXLocal' }], samplerTextures: [] } },
        blocks: [], samplerTextures: [],
        descriptors: [{ rate: 0, blocks: [{ binding: 0xFFFFFFFF, name: 'OXLocal', members: [], stageFlags: VERTEX | FRAGMENT }],
            samplerTextures: [] }, { rate: 1, blocks: [], samplerTextures: [] }] }];
    effect.techniques = [{ name: 'opaque', passes: [{ program: NAME, phase: 'default' }] }];
    effect.onLoaded();
    function material(defines) {
        var m = new jsb.Material();
        m.initialize({ effectAsset: effect, technique: 0, defines: defines });
        return m;
    }

    function mesh(positions, normals, indices, half) {
        var uvs = [];
        for (var i = 0; i < positions.length / 3; ++i) uvs.push(0, 0);
        var min = { x: -half[0], y: -half[1], z: -half[2] }, max = { x: half[0], y: half[1], z: half[2] };
        return { mesh: jsb.MeshUtils.createMesh({ positions: positions, normals: normals, uvs: uvs, indices: indices,
            minPos: min, maxPos: max }), min: min, max: max };
    }
    function cube(h) {
        var faces = [[[1, 0, 0], [0, 0, -1], [0, 1, 0]], [[-1, 0, 0], [0, 0, 1], [0, 1, 0]], [[0, 1, 0], [1, 0, 0], [0, 0, -1]],
            [[0, -1, 0], [1, 0, 0], [0, 0, 1]], [[0, 0, 1], [1, 0, 0], [0, 1, 0]], [[0, 0, -1], [-1, 0, 0], [0, 1, 0]]];
        var p = [], n = [], idx = [];
        faces.forEach(function (f, i) {
            [[-1, -1], [1, -1], [1, 1], [-1, 1]].forEach(function (c) {
                for (var k = 0; k < 3; ++k) p.push((f[0][k] + f[1][k] * c[0] + f[2][k] * c[1]) * h);
                n.push(f[0][0], f[0][1], f[0][2]);
            });
            idx.push(i * 4, i * 4 + 1, i * 4 + 2, i * 4, i * 4 + 2, i * 4 + 3);
        });
        return mesh(p, n, idx, [h, h, h]);
    }
    // A w x h rectangle in the xy plane, facing +z (the orthographic camera looks down -z).
    function rectangle(w, h) {
        return mesh([0, 0, 0, w, 0, 0, w, h, 0, 0, h, 0], [0, 0, 1, 0, 0, 1, 0, 0, 1, 0, 0, 1], [0, 1, 2, 0, 2, 3],
            [w, h, 0.01]);
    }
    function model(node, shape, mat) {
        var m = new jsb.Model();
        m.initialize();
        m.node = node;
        m.transform = node;
        m.initSubModel(0, shape.mesh.renderingSubMeshes[0], mat);
        m.createBoundingShape(shape.min, shape.max);
        m.enabled = true;
        scene.addModel(m);
        return m;
    }

    // The world: a cube on the default layer, seen by the perspective camera.
    var cubeNode = new jsb.Node('cube');
    cubeNode.setLayer(DEFAULT_LAYER);
    model(cubeNode, cube(0.8), material({}));

    var worldCameraNode = new jsb.Node('world camera');
    worldCameraNode.setWorldPosition(0, 0, 4);
    var worldCamera = root.createCamera();
    worldCamera.initialize({ name: 'world', node: worldCameraNode, projection: PERSPECTIVE, window: window, priority: 0 });
    worldCamera.attachToScene(scene);
    worldCamera.fov = Math.PI / 3;
    worldCamera.nearClip = 0.1;
    worldCamera.farClip = 50;
    worldCamera.clearFlag = CLEAR_COLOR | CLEAR_DEPTH | CLEAR_STENCIL;
    worldCamera.clearColor = { x: 0.16, y: 0.2, z: 0.28, w: 1 };
    worldCamera.visibility = DEFAULT_LAYER;
    worldCamera.enabled = true;

    // The overlay: a camera drawing after the world's (a higher priority) into the same window,
    // clearing only depth and stencil so the world's picture stays under it, and seeing only the
    // UI layer. Its view is the window in pixels: x to the right and y up from the bottom-left
    // corner, as its node sits at the window's centre and its orthoHeight is half the height.
    var overlayNode = new jsb.Node('overlay camera');
    overlayNode.setWorldPosition(WIDTH / 2, HEIGHT / 2, 500);
    var overlay = root.createCamera();
    overlay.initialize({ name: 'overlay', node: overlayNode, projection: ORTHO, window: window, priority: 1 });
    overlay.attachToScene(scene);
    overlay.orthoHeight = HEIGHT / 2;
    overlay.nearClip = 1;
    overlay.farClip = 1000;
    overlay.clearFlag = CLEAR_DEPTH | CLEAR_STENCIL;
    overlay.visibility = UI_LAYER;
    overlay.enabled = true;

    // A 400 x 180 panel 20 pixels from the window's top-left corner, over a corner of the cube.
    var panelNode = new jsb.Node('panel');
    panelNode.setLayer(UI_LAYER);
    panelNode.setWorldPosition(20, HEIGHT - 20 - 180, 0);
    model(panelNode, rectangle(400, 180), material({ PANEL: true }));

    var sunNode = new jsb.Node('sun');
    sunNode.setEulerAngles({ x: -40, y: 30, z: 0 });
    var sun = new jsb.DirectionalLight();
    sun.initialize();
    sun.node = sunNode;
    sun.illuminance = 65000;
    sun.attachToScene(scene);
    scene.setMainLight(sun);
    console.info('cameras: window ' + WIDTH + ' x ' + HEIGHT);

    var frames = 0;
    global.gameTick = function (ms) {
        frames += 1;
        cubeNode.setEulerAngles({ x: 25, y: 40 + ms * 0.02, z: 0 });
        worldCamera.update(true);
        overlay.update(true);
        sun.update();
        root.frameMove(1 / 60, frames);
        if (frames === 30) console.info('cameras: frame 30');
        if (frameLimit > 0 && frames >= frameLimit) __exit(0);
    };
    jsb.onClose = function () { __exit(0); };
})(this);
