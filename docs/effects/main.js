// The bundle of docs/effects.md: one effect drawn by three materials (its default colour, a colour
// set from script, and a define turned on) and an effect whose shader has a mistake, on quads an
// orthographic camera shows in window pixels. Options: --frames N (end after N frames).
(function (global) {
    'use strict';

    var argv = jsb.process.argv;
    var at = argv.indexOf('--frames');
    var frameLimit = at > 0 ? parseInt(argv[at + 1], 10) : 0;

    // The enumerators an effect's description takes (the tables of docs/effects.md).
    var Format = { RG32F: 21, RGB32F: 32 };
    var Type = { FLOAT4: 16, SAMPLER2D: 28 };
    var Stage = { VERTEX: 0x1, FRAGMENT: 0x10 };
    var ORTHO = 0, CLEAR_ALL = 7;

    var device = gfx.DeviceManager.create();
    var root = jsb.Root.getInstance();
    if (!root) {
        root = new jsb.Root(device);
        root._initialize(null);
    }
    var pipeline = new nr.ForwardPipeline();
    pipeline.initialize({});
    root.setRenderPipeline(pipeline);
    var scene = root.createScene({ name: 'effects' });
    var window = root.mainWindow;
    var WIDTH = window.width, HEIGHT = window.height;

    // The engine's blocks a program reads: the camera (set 0, binding 1) and the model (set 2,
    // binding 0). The material's own inputs are in set 1: here the block Surface at binding 0.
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
        'layout(location = 0) in vec3 a_position;\nlayout(location = 1) in vec2 a_texCoord;\n' +
        'layout(location = 0) out vec2 v_uv;\n' +
        'void main() { v_uv = a_texCoord; gl_Position = ox_matViewProj * ox_matWorld * vec4(a_position, 1.0); }\n';
    // STRIPES, a define of the effect: the material that turns it on draws dark stripes.
    var FRAG = 'layout(set = 1, binding = 0) uniform Surface { vec4 mainColor; };\n' +
        'layout(location = 0) in vec2 v_uv;\nlayout(location = 0) out vec4 fragColor;\n' +
        'void main() {\n' +
        '  fragColor = mainColor;\n' +
        '#if STRIPES\n' +
        '  if (fract(v_uv.x * 5.0) < 0.5) fragColor.rgb *= 0.25;\n' +
        '#endif\n' +
        '}\n';
    var BROKEN_FRAG = 'layout(location = 0) out vec4 fragColor;\nvoid main() { fragColor = nll; }\n';

    var ATTRIBUTES = [{ name: 'a_position', format: Format.RGB32F, location: 0 }, { name: 'a_texCoord', format: Format.RG32F, location: 1 }];
    var SURFACE = { binding: 0, name: 'Surface', stageFlags: Stage.FRAGMENT, members: [{ name: 'mainColor', type: Type.FLOAT4, count: 1 }] };
    function program(name, hash, frag, blocks, defines) {
        return { name: name, hash: hash, glsl4: { vert: VERT, frag: frag }, attributes: ATTRIBUTES, defines: defines,
            builtins: { globals: { blocks: [{ name: 'OXCamera' }], samplerTextures: [] },
                locals: { blocks: [{ name: 'OXLocal' }], samplerTextures: [] } },
            blocks: blocks, samplerTextures: [],
            descriptors: [{ rate: 0, blocks: [{ binding: 0xFFFFFFFF, name: 'OXLocal', members: [], stageFlags: Stage.VERTEX | Stage.FRAGMENT }],
                samplerTextures: [] }, { rate: 1, blocks: blocks, samplerTextures: [] }] };
    }
    function effect(name, shader, properties) {
        var fx = new jsb.EffectAsset();
        fx.name = name;
        fx.shaders = [shader];
        fx.techniques = [{ name: 'opaque', passes: [{ program: shader.name, phase: 'default', properties: properties,
            rasterizerState: { cullMode: 0 } }] }];
        fx.onLoaded();
        return fx;
    }
    var flat = effect('effects/flat', program('effects-flat|flat-vs:vert|flat-fs:frag', 9501, FRAG, [SURFACE],
        [{ name: 'STRIPES', type: 'boolean' }]), { mainColor: { type: Type.FLOAT4, value: [0.2, 0.5, 1, 1] } });
    var broken = effect('effects/broken', program('effects-broken|flat-vs:vert|broken-fs:frag', 9502, BROKEN_FRAG, [], []), {});

    function material(fx, defines) {
        var m = new jsb.Material();
        m.initialize({ effectAsset: fx, technique: 0, defines: defines || {} });
        return m;
    }
    var plain = material(flat);                       // the property's default: blue
    var red = material(flat);
    red.setPropertyVec4('mainColor', { x: 1, y: 0.2, z: 0.2, w: 1 });
    var striped = material(flat, { STRIPES: true });
    striped.setPropertyVec4('mainColor', { x: 1, y: 1, z: 0.2, w: 1 });
    var mistaken = material(broken);

    // A 160 x 160 quad whose top-left corner is (x, y) in window pixels.
    function quad(x, y, mat) {
        var positions = [0, 0, 0, 160, 0, 0, 160, 160, 0, 0, 160, 0], uvs = [0, 1, 1, 1, 1, 0, 0, 0];
        var normals = [0, 0, 1, 0, 0, 1, 0, 0, 1, 0, 0, 1];
        var min = { x: 0, y: 0, z: -1 }, max = { x: 160, y: 160, z: 1 };
        var mesh = jsb.MeshUtils.createMesh({ positions: positions, normals: normals, uvs: uvs, indices: [0, 1, 2, 0, 2, 3],
            minPos: min, maxPos: max });
        var node = new jsb.Node('quad');
        node.setWorldPosition(x, HEIGHT - y - 160, 0);
        var m = new jsb.Model();
        m.initialize();
        m.node = node;
        m.transform = node;
        m.initSubModel(0, mesh.renderingSubMeshes[0], mat);
        m.createBoundingShape(min, max);
        m.enabled = true;
        scene.addModel(m);
        return m;
    }
    quad(40, 220, plain);
    quad(230, 220, red);
    quad(420, 220, striped);
    quad(610, 220, mistaken);

    var cameraNode = new jsb.Node('camera');
    cameraNode.setWorldPosition(WIDTH / 2, HEIGHT / 2, 500);
    var camera = root.createCamera();
    camera.initialize({ name: 'main', node: cameraNode, projection: ORTHO, window: window, priority: 0 });
    camera.attachToScene(scene);
    camera.orthoHeight = HEIGHT / 2;
    camera.nearClip = 1;
    camera.farClip = 1000;
    camera.clearFlag = CLEAR_ALL;
    camera.clearColor = { x: 0.16, y: 0.2, z: 0.28, w: 1 };
    camera.enabled = true;
    console.info('effects: ready');

    var frames = 0;
    global.gameTick = function () {
        frames += 1;
        camera.update(true);
        root.frameMove(1 / 60, frames);
        if (frames === 30) console.info('effects: frame 30');
        if (frameLimit > 0 && frames >= frameLimit) __exit(0);
    };
    jsb.onClose = function () { __exit(0); };
})(this);
