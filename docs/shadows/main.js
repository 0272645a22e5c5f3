// The bundle of docs/shadows.md: a cube over a floor under a sun whose shadow map the forward
// pipeline draws; the cube casts, the floor receives. Options: --off settings|light|caster|receiver
// (turns off one of the four things a shadow needs), --frames N (end after N frames).
(function (global) {
    'use strict';

    var argv = jsb.process.argv;
    var off = argv.indexOf('--off') > 0 ? argv[argv.indexOf('--off') + 1] : '';
    var at = argv.indexOf('--frames');
    var frameLimit = at > 0 ? parseInt(argv[at + 1], 10) : 0;

    // The numbers the engine's settings take (see the tables in docs/shadows.md and docs/effects.md).
    var PERSPECTIVE = 1;                          // CameraProjection
    var CLEAR_COLOR = 1, CLEAR_DEPTH = 2, CLEAR_STENCIL = 4; // the camera's clearFlag bits
    var SHADOW_MAP = 1;                           // ShadowType: PLANAR 0, SHADOW_MAP 1
    var FLOAT3 = 32, FLOAT2 = 21;                 // Format RGB32F and RG32F: vertex attributes
    var VERTEX = 0x1, FRAGMENT = 0x10;            // ShaderStageFlagBit

    var device = gfx.DeviceManager.create();
    var root = jsb.Root.getInstance();
    if (!root) {
        root = new jsb.Root(device);
        root._initialize(null);
    }
    var pipeline = new nr.ForwardPipeline();
    pipeline.initialize({});
    root.setRenderPipeline(pipeline);
    var scene = root.createScene({ name: 'shadows' });

    // The engine blocks the programs read: the camera with the main light, the shadow map's
    // light matrices, the cascades and the shadow map itself, and the model's world matrix.
    var CAMERA = 'layout(set = 0, binding = 1) uniform OXCamera {\n' +
        '  mat4 ox_matView; mat4 ox_matViewInv; mat4 ox_matProj; mat4 ox_matProjInv; mat4 ox_matViewProj;\n' +
        '  mat4 ox_matViewProjInv; vec4 ox_cameraPos; vec4 ox_surfaceTransform; vec4 ox_screenScale; vec4 ox_exposure;\n' +
        '  vec4 ox_mainLitDir; vec4 ox_mainLitColor; vec4 ox_ambientSky; vec4 ox_ambientGround; vec4 ox_fogColor;\n' +
        '  vec4 ox_fogBase; vec4 ox_fogAdd; vec4 ox_nearFar; vec4 ox_viewPort;\n};\n';
    var SHADOW = 'layout(set = 0, binding = 2) uniform OXShadow {\n' +
        '  mat4 ox_matLightView; mat4 ox_matLightViewProj; vec4 ox_shadowInvProjDepthInfo; vec4 ox_shadowProjDepthInfo;\n' +
        '  vec4 ox_shadowProjInfo; vec4 ox_shadowNFLSInfo; vec4 ox_shadowWHPBInfo; vec4 ox_shadowLPNNInfo;\n' +
        '  vec4 ox_shadowColor; vec4 ox_planarNDInfo;\n};\n';
    var CSM = 'layout(set = 0, binding = 3) uniform OXCSM {\n' +
        '  vec4 ox_csmViewDir0[4]; vec4 ox_csmViewDir1[4]; vec4 ox_csmViewDir2[4]; vec4 ox_csmAtlas[4];\n' +
        '  mat4 ox_matCSMViewProj[4]; vec4 ox_csmProjDepthInfo[4]; vec4 ox_csmProjInfo[4]; vec4 ox_csmSplitsInfo;\n};\n' +
        'layout(set = 0, binding = 4) uniform sampler2D ox_shadowMap;\n';
    var LOCAL = 'layout(set = 2, binding = 0) uniform OXLocal {\n' +
        '  mat4 ox_matWorld; mat4 ox_matWorldIT; vec4 ox_lightingMapUVParam; vec4 ox_localShadowBias;\n' +
        '  vec4 ox_reflectionProbeData1; vec4 ox_reflectionProbeData2; vec4 ox_reflectionProbeBlendData1;\n' +
        '  vec4 ox_reflectionProbeBlendData2;\n};\n';
    var INPUTS = 'layout(location = 0) in vec3 a_position;\nlayout(location = 1) in vec3 a_normal;\n' +
        'layout(location = 2) in vec2 a_texCoord;\n';

    // The lit pass: the sun, darkened where the shadow map says something nearer the sun is.
    // ox_shadowWHPBInfo holds the map's width and height (0 while no shadow map is drawn), the
    // light's shadowPcf and shadowBias; OX_RECEIVE_SHADOW is the model's receiveShadow.
    var LIT_VERT = CAMERA + LOCAL + INPUTS +
        'layout(location = 0) out vec3 v_world;\nlayout(location = 1) out vec3 v_normal;\n' +
        'void main() {\n' +
        '  vec4 world = ox_matWorld * vec4(a_position, 1.0);\n' +
        '  v_world = world.xyz;\n' +
        '  v_normal = (ox_matWorldIT * vec4(a_normal, 0.0)).xyz;\n' +
        '  gl_Position = ox_matViewProj * world;\n' +
        '}\n';
    var LIT_FRAG = CAMERA + SHADOW + CSM +
        'layout(location = 0) in vec3 v_world;\nlayout(location = 1) in vec3 v_normal;\n' +
        'layout(location = 0) out vec4 fragColor;\n' +
        'float lit(vec3 world) {\n' +
        '#if !OX_RECEIVE_SHADOW\n' +
        '  return 1.0;\n' +
        '#endif\n' +
        '  if (ox_shadowWHPBInfo.x <= 0.0) return 1.0;\n' +
        '  for (int i = 0; i < 4; ++i) {\n' +
        '    vec4 clip = ox_matCSMViewProj[i] * vec4(world, 1.0);\n' +
        '    vec3 ndc = clip.xyz / clip.w;\n' +
        '    if (any(greaterThan(abs(ndc.xy), vec2(0.98))) || ndc.z < 0.0 || ndc.z > 1.0) continue;\n' +
        '    vec2 tile = ndc.xy * ox_csmAtlas[i].xy + ox_csmAtlas[i].zw;\n' +
        '    vec2 uv = vec2(tile.x * 0.5 + 0.5, 0.5 - tile.y * 0.5);\n' +
        '    return ndc.z - ox_shadowWHPBInfo.w <= texture(ox_shadowMap, uv).r ? 1.0 : 0.0;\n' +
        '  }\n' +
        '  return 1.0;\n' +
        '}\n' +
        'void main() {\n' +
        '  float nDotL = max(dot(normalize(v_normal), -normalize(ox_mainLitDir.xyz)), 0.0);\n' +
        '  fragColor = vec4(vec3(0.9, 0.85, 0.75) * (0.2 + 0.8 * nDotL * lit(v_world)), 1.0);\n' +
        '}\n';
    // The caster pass, drawn into the shadow map from the sun: its depth.
    var CASTER_VERT = SHADOW + LOCAL + INPUTS +
        'void main() { gl_Position = ox_matLightViewProj * ox_matWorld * vec4(a_position, 1.0); }\n';
    var CASTER_FRAG = 'layout(location = 0) out vec4 fragColor;\n' +
        'void main() { fragColor = vec4(gl_FragCoord.z, 0.0, 0.0, 1.0); }\n';

    var ATTRIBUTES = [{ name: 'a_position', format: FLOAT3, location: 0 }, { name: 'a_normal', format: FLOAT3, location: 1 },
        { name: 'a_texCoord', format: FLOAT2, location: 2 }];
    var UNBOUND = 0xFFFFFFFF; // the model's blocks take the bindings the engine gives them
    function program(name, hash, vert, frag, globals, defines) {
        return { name: name, hash: hash, glsl4: { vert: vert, frag: frag }, attributes: ATTRIBUTES, defines: defines || [],
            builtins: { globals: { blocks: globals.blocks, samplerTextures: globals.samplers },
                locals: { blocks: [{ name: 'OXLocal' }], samplerTextures: [] } },
            blocks: [], samplerTextures: [],
            descriptors: [{ rate: 0, blocks: [{ binding: UNBOUND, name: 'OXLocal', members: [], stageFlags: VERTEX | FRAGMENT }],
                samplerTextures: [] }, { rate: 1, blocks: [], samplerTextures: [] }] };
    }
    var LIT = 'shadows-lit|lit-vs:vert|lit-fs:frag', CASTER = 'shadows-caster|caster-vs:vert|caster-fs:frag';
    var effect = new jsb.EffectAsset();
    effect.name = 'shadows/surface';
    effect.shaders = [
        program(LIT, 9201, LIT_VERT, LIT_FRAG, { blocks: [{ name: 'OXCamera' }, { name: 'OXShadow' }, { name: 'OXCSM' }],
            samplers: [{ name: 'ox_shadowMap' }] }, [{ name: 'OX_RECEIVE_SHADOW', type: 'boolean' }]),
        program(CASTER, 9202, CASTER_VERT, CASTER_FRAG, { blocks: [{ name: 'OXShadow' }], samplers: [] }),
    ];
    // The phase names say which pass of the pipeline draws each program.
    effect.techniques = [{ name: 'opaque', passes: [{ program: LIT, phase: 'default' }, { program: CASTER, phase: 'shadow-caster' }] }];
    effect.onLoaded();
    var material = new jsb.Material();
    material.initialize({ effectAsset: effect, technique: 0 });

    function box(hx, hy, hz) {
        var faces = [[[1, 0, 0], [0, 0, -1], [0, 1, 0]], [[-1, 0, 0], [0, 0, 1], [0, 1, 0]], [[0, 1, 0], [1, 0, 0], [0, 0, -1]],
            [[0, -1, 0], [1, 0, 0], [0, 0, 1]], [[0, 0, 1], [1, 0, 0], [0, 1, 0]], [[0, 0, -1], [-1, 0, 0], [0, 1, 0]]];
        var h = [hx, hy, hz], p = [], n = [], uv = [], idx = [];
        faces.forEach(function (f, i) {
            [[-1, -1], [1, -1], [1, 1], [-1, 1]].forEach(function (c) {
                for (var k = 0; k < 3; ++k) p.push((f[0][k] + f[1][k] * c[0] + f[2][k] * c[1]) * h[k]);
                n.push(f[0][0], f[0][1], f[0][2]);
                uv.push((c[0] + 1) / 2, (1 - c[1]) / 2);
            });
            idx.push(i * 4, i * 4 + 1, i * 4 + 2, i * 4, i * 4 + 2, i * 4 + 3);
        });
        var min = { x: -hx, y: -hy, z: -hz }, max = { x: hx, y: hy, z: hz };
        return { mesh: jsb.MeshUtils.createMesh({ positions: p, normals: n, uvs: uv, indices: idx, minPos: min, maxPos: max }),
            min: min, max: max };
    }
    function model(name, x, y, z, shape, casts, receives) {
        var node = new jsb.Node(name);
        node.setWorldPosition(x, y, z);
        var m = new jsb.Model();
        m.initialize();
        m.node = node;
        m.transform = node;
        m.initSubModel(0, shape.mesh.renderingSubMeshes[0], material);
        m.createBoundingShape(shape.min, shape.max);
        m.castShadow = casts;       // drawn into the shadow map
        m.receiveShadow = receives; // the model's programs get the shadow map
        m.enabled = true;
        scene.addModel(m);
        return m;
    }
    model('floor', 0, -0.05, 0, box(3, 0.05, 3), false, off !== 'receiver');
    model('cube', 0, 0.6, 0, box(0.5, 0.5, 0.5), off !== 'caster', true);

    var cameraNode = new jsb.Node('camera');
    cameraNode.setWorldPosition(0, 3.2, 5);
    cameraNode.setEulerAngles({ x: -32, y: 0, z: 0 });
    var camera = root.createCamera();
    camera.initialize({ name: 'main', node: cameraNode, projection: PERSPECTIVE, window: root.mainWindow, priority: 0 });
    camera.attachToScene(scene);
    root.mainWindow.attachCamera(camera);
    camera.fov = Math.PI / 3;
    camera.nearClip = 0.1;
    camera.farClip = 30;
    camera.clearFlag = CLEAR_COLOR | CLEAR_DEPTH | CLEAR_STENCIL;
    camera.clearColor = { x: 0.16, y: 0.2, z: 0.28, w: 1 };
    camera.enabled = true;

    // The sun shines along its node's forward direction: down at 50 degrees, towards -x and the
    // camera.
    var sunNode = new jsb.Node('sun');
    sunNode.setEulerAngles({ x: -50, y: 135, z: 0 });
    var sun = new jsb.DirectionalLight();
    sun.initialize();
    sun.node = sunNode;
    sun.color = new jsb.Vec3(1, 1, 1);
    sun.illuminance = 65000;
    sun.shadowEnabled = off !== 'light'; // this light draws a shadow map
    sun.shadowDistance = 8;   // how far from the camera its cascades reach
    sun.shadowBias = 0.003;   // what the lit pass takes off the depth before it compares
    sun.attachToScene(scene);
    scene.setMainLight(sun);

    // The scene's shadow settings belong to the pipeline: made here, handed to it with activate.
    var shadowsInfo = new jsb.ShadowsInfo();
    shadowsInfo.enabled = off !== 'settings';
    shadowsInfo.type = SHADOW_MAP;
    shadowsInfo.shadowMapSize = 1024;
    shadowsInfo.activate(root.pipeline.pipelineSceneData.shadows);
    console.info('shadows: ' + (off ? off + ' off' : 'on') + ', sun with ' + sun.csmLevel + ' cascades');

    var frames = 0;
    global.gameTick = function () {
        frames += 1;
        camera.update(true);
        sun.update();
        root.frameMove(1 / 60, frames);
        if (frames === 30) console.info('shadows: frame 30');
        if (frameLimit > 0 && frames >= frameLimit) __exit(0);
    };
    jsb.onClose = function () { __exit(0); };
})(this);
