// The bundle of docs/capture.md: draws a red square near the top-left corner and a blue one near
// the bottom-right corner into an off-screen window and into the program's window, saves frame N
// of the off-screen one as a PNG file in the writable folder and ends. Options: --capture N:name.png
// (default 10:capture.png).
(function (global) {
    'use strict';

    var argv = jsb.process.argv;
    var at = argv.indexOf('--capture');
    var match = /^(\d+):([\w.-]+\.png)$/.exec(at > 0 ? argv[at + 1] : '10:capture.png');
    if (!match) {
        console.error('capture: usage: mireth417-desktop [--capture N:name.png]');
        __exit(2);
        return;
    }
    var captureFrame = parseInt(match[1], 10), captureName = match[2];

    var RGB32F = 32, RG32F = 21, RGBA8 = 35, DEPTH_STENCIL = 55; // Format
    var FLOAT4 = 16;                                            // Type
    var VERTEX = 0x1, FRAGMENT = 0x10;                          // ShaderStageFlagBit
    var ORTHO = 0, CLEAR_ALL = 7;
    var WIDTH = 320, HEIGHT = 240;

    var device = gfx.DeviceManager.create();
    var root = jsb.Root.getInstance();
    if (!root) {
        root = new jsb.Root(device);
        root._initialize(null);
    }
    var pipeline = new nr.ForwardPipeline();
    pipeline.initialize({});
    root.setRenderPipeline(pipeline);
    var scene = root.createScene({ name: 'capture' });

    // An off-screen render window: a colour texture and a depth-stencil one the camera draws into.
    var picture = root.createWindow({ title: 'capture', width: WIDTH, height: HEIGHT, renderPassInfo: {
        colorAttachments: [{ format: RGBA8 }], depthStencilAttachment: { format: DEPTH_STENCIL } } });
    var colour = picture.framebuffer.colorTextures[0];

    var CAMERA = 'layout(set = 0, binding = 1) uniform OXCamera {\n' +
        '  mat4 ox_matView; mat4 ox_matViewInv; mat4 ox_matProj; mat4 ox_matProjInv; mat4 ox_matViewProj;\n' +
        '  mat4 ox_matViewProjInv; vec4 ox_cameraPos; vec4 ox_surfaceTransform; vec4 ox_screenScale; vec4 ox_exposure;\n' +
        '  vec4 ox_mainLitDir; vec4 ox_mainLitColor; vec4 ox_ambientSky; vec4 ox_ambientGround; vec4 ox_fogColor;\n' +
        '  vec4 ox_fogBase; vec4 ox_fogAdd; vec4 ox_nearFar; vec4 ox_viewPort;\n};\n';
    var LOCAL = 'layout(set = 2, binding = 0) uniform OXLocal {\n' +
        '  mat4 ox_matWorld; mat4 ox_matWorldIT; vec4 ox_lightingMapUVParam; vec4 ox_localShadowBias;\n' +
        '  vec4 ox_reflectionProbeData1; vec4 ox_reflectionProbeData2; vec4 ox_reflectionProbeBlendData1;\n' +
        '  vec4 ox_reflectionProbeBlendData2;\n};\n';
    var PROGRAM = 'capture-flat|flat-vs:vert|flat-fs:frag';
    var SURFACE = { binding: 0, name: 'Surface', stageFlags: FRAGMENT, members: [{ name: 'mainColor', type: FLOAT4, count: 1 }] };
    var effect = new jsb.EffectAsset();
    effect.name = 'capture/flat';
    effect.shaders = [{ name: PROGRAM, hash: 9601, defines: [],
        glsl4: { vert: CAMERA + LOCAL + 'layout(location = 0) in vec3 a_position;\n' +
            'void main() { gl_Position = ox_matViewProj * ox_matWorld * vec4(a_position, 1.0); }\n',
            frag: 'layout(set = 1, binding = 0) uniform Surface { vec4 mainColor; };\n' +
                'layout(location = 0) out vec4 fragColor;\nvoid main() { fragColor = mainColor; }\n' },
        attributes: [{ name: 'a_position', format: RGB32F, location: 0 }, { name: 'a_normal', format: RGB32F, location: 1 },
            { name: 'a_texCoord', format: RG32F, location: 2 }],
        builtins: { globals: { blocks: [{ name: 'OXCamera' }], samplerTextures: [] },
            locals: { blocks: [{ name: 'OXLocal' }], samplerTextures: [] } },
        blocks: [SURFACE], samplerTextures: [],
        descriptors: [{ rate: 0, blocks: [{ binding: 0xFFFFFFFF, name: 'OXLocal', members: [], stageFlags: VERTEX | FRAGMENT }],
            samplerTextures: [] }, { rate: 1, blocks: [SURFACE], samplerTextures: [] }] }];
    effect.techniques = [{ name: 'opaque', passes: [{ program: PROGRAM, phase: 'default',
        properties: { mainColor: { type: FLOAT4, value: [1, 1, 1, 1] } }, rasterizerState: { cullMode: 0 } }] }];
    effect.onLoaded();

    // A side x side square whose top-left corner is (x, y) pixels from the picture's top-left.
    function square(x, y, side, rgba) {
        var mat = new jsb.Material();
        mat.initialize({ effectAsset: effect, technique: 0 });
        mat.setPropertyVec4('mainColor', { x: rgba[0], y: rgba[1], z: rgba[2], w: rgba[3] });
        var min = { x: 0, y: 0, z: -1 }, max = { x: side, y: side, z: 1 };
        var mesh = jsb.MeshUtils.createMesh({ positions: [0, 0, 0, side, 0, 0, side, side, 0, 0, side, 0],
            normals: [0, 0, 1, 0, 0, 1, 0, 0, 1, 0, 0, 1], uvs: [0, 0, 0, 0, 0, 0, 0, 0], indices: [0, 1, 2, 0, 2, 3],
            minPos: min, maxPos: max });
        var node = new jsb.Node('square');
        node.setWorldPosition(x, HEIGHT - y - side, 0);
        var m = new jsb.Model();
        m.initialize();
        m.node = node;
        m.transform = node;
        m.initSubModel(0, mesh.renderingSubMeshes[0], mat);
        m.createBoundingShape(min, max);
        m.enabled = true;
        scene.addModel(m);
    }
    square(20, 20, 60, [1, 0, 0, 1]);
    square(WIDTH - 20 - 60, HEIGHT - 20 - 60, 60, [0, 0, 1, 1]);

    // The same picture twice: an orthographic camera for each window, one unit a picture pixel.
    function camera(name, window, priority) {
        var node = new jsb.Node(name);
        node.setWorldPosition(WIDTH / 2, HEIGHT / 2, 500);
        var c = root.createCamera();
        c.initialize({ name: name, node: node, projection: ORTHO, window: window, priority: priority });
        c.attachToScene(scene);
        c.orthoHeight = HEIGHT / 2;
        c.nearClip = 1;
        c.farClip = 1000;
        c.clearFlag = CLEAR_ALL;
        c.clearColor = { x: 0.16, y: 0.2, z: 0.28, w: 1 };
        c.enabled = true;
        return c;
    }
    var cameras = [camera('capture', picture, 0), camera('screen', root.mainWindow, 1)];

    // Reads the off-screen picture back (rows top first, 4 bytes a pixel) and saves it in the
    // writable folder; ends with 0 once it is written, 1 when it could not be.
    function capture() {
        var pixels = new Uint8Array(WIDTH * HEIGHT * 4);
        device.copyTextureToBuffers(colour, [pixels],
            [{ texExtent: { width: WIDTH, height: HEIGHT, depth: 1 }, texSubres: { layerCount: 1 } }]);
        var path = jsb.FileUtils.getInstance().getWritablePath() + captureName;
        jsb.saveImageData(pixels, WIDTH, HEIGHT, path, function (ok) {
            if (ok) console.info('capture: saved ' + path);
            else console.error('capture: could not save ' + path);
            __exit(ok ? 0 : 1);
        });
    }

    var frames = 0;
    global.gameTick = function () {
        frames += 1;
        cameras.forEach(function (c) { c.update(true); });
        root.frameMove(1 / 60, frames);
        // After the root has drawn the frame.
        if (frames === captureFrame) capture();
    };
    jsb.onClose = function () { __exit(0); };
})(this);
