// The 3D scene as the engine holds and draws it: the root with a render scene and the forward
// pipeline (or the deferred one with bloom, or the render graph the bundle builds) made here, a
// perspective camera drawing into an off-screen window, a sun (directional light with four shadow
// cascades), an orbiting point light, exponential fog and the engine's skybox, the box, sphere and
// ground as engine models with a textured material on the bundle's surface effect, and a column
// skinned to a chain of joints that script sways each frame.
'use strict';
var graph = requireModule('src/scenegraph');
var meshes = requireModule('src/meshes');
var effects = requireModule('src/effects');
var bake = requireModule('src/bake');
var meshFiles = requireModule('src/meshfiles');
var renderGraph = requireModule('src/rendergraph');
var G = requireModule('src/gfxconst');

var PERSPECTIVE = 1;
var SHADOW_MAP = 1; // the shadow type drawn into a map, the one cascades use
var CLEAR_ALL = 7;   // colour, depth and stencil
var SKYBOX_CLEAR = 8 | 6; // the skybox behind, depth and stencil cleared

// Builds the pipelines script can hand the root: the forward one, and the deferred one whose
// post-process stage carries the bloom.
function makePipelines() {
    var forward = new nr.ForwardPipeline();
    var deferred = new nr.DeferredPipeline();
    // Without flows of their own they make their standard ones: shadows, probes and the forward
    // pass; or shadows, the G-buffer with lighting, and post-processing with bloom.
    forward.initialize({});
    deferred.initialize({});
    // The picture stays in display range: the brightest parts (sky, sunlit tops) glow.
    var bloom = deferred.getRenderstageByName('BloomStage');
    if (bloom) {
        bloom.threshold = 0.8;
        bloom.intensity = 1.2;
        bloom.iterations = 3;
    }
    return { forward: forward, deferred: deferred };
}

// An engine mesh from the bundle's interleaved geometry (position, normal, uv a vertex).
function engineMesh(g) {
    var positions = [], normals = [], uvs = [];
    var min = [Infinity, Infinity, Infinity], max = [-Infinity, -Infinity, -Infinity];
    for (var i = 0; i < g.vertices.length; i += 8) {
        for (var k = 0; k < 3; ++k) {
            var p = g.vertices[i + k];
            positions.push(p);
            normals.push(g.vertices[i + 3 + k]);
            min[k] = Math.min(min[k], p);
            max[k] = Math.max(max[k], p);
        }
        uvs.push(g.vertices[i + 6], g.vertices[i + 7]);
    }
    var minPos = { x: min[0], y: min[1], z: min[2] }, maxPos = { x: max[0], y: max[1], z: max[2] };
    var mesh = jsb.MeshUtils.createMesh({ positions: positions, normals: normals, uvs: uvs, indices: Array.prototype.slice.call(g.indices),
        minPos: minPos, maxPos: maxPos });
    return { mesh: mesh, minPos: minPos, maxPos: maxPos };
}

// Columns bent by a chain of joints, on the engine's two kinds of skinning model: one whose
// joints are nodes under the column's root, turned by script each frame (real time), and one
// that plays a swing baked into a joint texture, the frame chosen by script. The column's mesh
// and skeleton are asset files the build wrote; each model loads its own mesh.
var BAKED_FRAMES = 60, BAKED_WIDTH = 64;

function columnParts() {
    var mesh = meshFiles.loadMesh('meshes/column.mesh.json');
    var skeleton = meshFiles.loadSkeleton('meshes/column.skeleton.json');
    if (!mesh || !skeleton) return null;
    var min = mesh.getMinPosition(), max = mesh.getMaxPosition();
    var box = { min: { x: min.x, y: min.y, z: min.z }, max: { x: max.x, y: max.y, z: max.z } };
    // The chain stands along y: a bind pose undoes its joint's rest height, and each joint
    // rests that far above the one below.
    var poses = skeleton._getBindposes().map(function (m) { return Array.from(new Float32Array(m.underlyingData())); });
    var offsets = poses.map(function (m, i) { return (i === 0 ? 0 : poses[i - 1][13]) - m[13]; });
    return { mesh: mesh, skeleton: skeleton, box: box, bindposes: poses, offsets: offsets };
}

function addSkinned(scene, m, parts, material) {
    m.initSubModel(0, parts.mesh.renderingSubMeshes[0], material);
    m.createBoundingShape(parts.box.min, parts.box.max);
    m.castShadow = true;
    m.receiveShadow = true;
    m.enabled = true;
    scene.addModel(m);
}

function realTimeColumn(scene, root, material) {
    var parts = columnParts(), joints = [], parent = root;
    if (!parts) return null;
    parts.offsets.forEach(function (offset, i) {
        parent = graph.node('joint' + i, parent);
        graph.setPosition(parent, 0, offset, 0);
        joints.push(parent);
    });
    var m = new jsb.SkinningModel();
    m.initialize();
    m.node = root;
    m.bindSkeleton(parts.skeleton, root, parts.mesh);
    addSkinned(scene, m, parts, material);
    return { model: m, parts: parts, joints: joints };
}

// A swing toward the camera and back, each joint a little behind the one below it.
function swing(joints) {
    return function (frame) {
        var angles = [];
        for (var i = 0; i < joints; ++i) angles.push(i === 0 ? 0 : Math.sin((frame / BAKED_FRAMES) * Math.PI * 2 - i * 0.7) * 0.5);
        return angles;
    };
}

function bakedColumn(device, scene, root, material) {
    var parts = columnParts();
    if (!parts) return null;
    var joints = parts.bindposes.length;
    var baked = bake.chain(device, BAKED_FRAMES, parts.offsets, parts.bindposes, BAKED_WIDTH, swing(joints));
    var m = new jsb.BakedSkinningModel();
    m.initialize();
    m.node = root;
    m.bindSkeleton(parts.skeleton, root, parts.mesh);
    var animInfo = new Float32Array(4), dirty = new Uint8Array(1);
    var animBuffer = device.createBuffer({ usage: G.BufferUsage.UNIFORM | G.BufferUsage.TRANSFER_DST,
        memUsage: G.MemoryUsage.HOST | G.MemoryUsage.DEVICE, size: 16, stride: 16 }, false);
    m.syncAnimInfoForJS(animBuffer, animInfo, dirty);
    // The texture's width, the joints a frame, where this model's frames start (a tenth of a
    // texel in, so rounding never falls short) and the inverse width.
    m.syncDataForJS([], null, BAKED_WIDTH, joints, 0.1, 1 / BAKED_WIDTH, baked.texture, animInfo);
    addSkinned(scene, m, parts, material);
    return { model: m, parts: parts, baked: baked, animInfo: animInfo, dirty: dirty, buffer: animBuffer };
}

function model(scene, node, mesh, material) {
    var m = new jsb.Model();
    m.initialize();
    m.node = node;
    m.transform = node;
    m.initSubModel(0, mesh.mesh.renderingSubMeshes[0], material);
    // The world box culling and the shadow cascades go by.
    m.createBoundingShape(mesh.minPos, mesh.maxPos);
    m.castShadow = true;
    m.receiveShadow = true;
    m.enabled = true;
    scene.addModel(m);
    return m;
}

// Settles what the active pipeline draws with: fog, shadows and skybox are the pipeline's own,
// so they are set again whenever another pipeline takes over. The render graph draws no skybox
// (the bundle draws its sky itself): it takes only the skybox's light range, which activating the
// skybox sets on the classic pipelines.
function applyEnvironment(w) {
    var graph = w.pipelineName === 'render-graph';
    var data = (graph ? w.root.customPipeline : w.root.pipeline).pipelineSceneData;
    data.isHDR = false;
    w.fogInfo.activate(data.fog);
    w.shadowsInfo.activate(data.shadows);
    if (graph) data.isHDR = w.skyboxInfo.useHDR;
    else w.skyboxInfo.activate(data.skybox);
}

// The bundle's effects registered with the program library in use, and the textured surface
// material on every model: a material takes its programs from the library active when it is made.
function makeSurface(w) {
    w.effects = effects.register();
    var material = new jsb.Material();
    material.initialize({ effectAsset: w.effects.surface });
    material.setPropertyTextureBase('mainTexture', w.crate);
    w.material = material;
    w.skyMaterial = new jsb.Material();
    w.skyMaterial.initialize({ effectAsset: w.effects.skyQuad });
    if (!w.models) return;
    var m = w.models;
    [m.box, m.sphere, m.ground, m.column && m.column.model, m.bakedColumn && m.bakedColumn.model].forEach(function (model) {
        if (model) model.setSubModelMaterial(0, material);
    });
}

exports.build = function (device, width, height, fog, crate, pipelineName, layer2d) {
    // The engine's root when it made one, else one of the bundle's own.
    var root = jsb.Root.getInstance();
    if (!root) {
        root = new jsb.Root(device);
        root._initialize(null);
    }
    var pipelines = makePipelines();
    // The surface's programs are built against the layout of the pipeline that runs.
    var w = { root: root, device: device, pipelines: pipelines, pipelineName: null, module: null, crate: crate,
              width: width, height: height };
    if (!root.setRenderPipeline(pipelines.forward)) console.error('showcase: the root refused the forward pipeline');
    makeSurface(w);
    var scene = root.createScene({ name: 'showcase' });
    var window3d = root.createWindow({ title: 'showcase 3d', width: width, height: height,
        renderPassInfo: { colorAttachments: [{ format: G.Format.RGBA8 }], depthStencilAttachment: { format: G.Format.DEPTH_STENCIL } } });

    var nodes = { root: graph.node('world') };
    ['camera', 'sun', 'box', 'sphere', 'lamp pivot'].forEach(function (name) { nodes[name] = graph.node(name, nodes.root); });
    nodes.lamp = graph.node('lamp', nodes['lamp pivot']);

    var camera = root.createCamera();
    camera.initialize({ name: 'main', node: nodes.camera, projection: PERSPECTIVE, window: window3d, priority: 0 });
    camera.attachToScene(scene);
    window3d.attachCamera(camera);
    camera.enabled = true;
    camera.fov = Math.PI / 3.2;
    camera.nearClip = 0.1;
    camera.farClip = 50;
    camera.clearFlag = SKYBOX_CLEAR;
    camera.clearColor = { x: 0.62, y: 0.74, z: 0.9, w: 1 };
    graph.setPosition(nodes.camera, 0, 1.6, 5.2);
    // Looking down at (0, 0.3, 0) from the camera's place.
    graph.setEuler(nodes.camera, -Math.atan2(1.3, 5.2), 0, 0);

    var sun = new jsb.DirectionalLight();
    sun.initialize();
    sun.node = nodes.sun;
    sun.color = new jsb.Vec3(1, 0.95, 0.85);
    sun.illuminance = 65000;
    sun.shadowEnabled = true;
    sun.csmLevel = 4;
    sun.shadowDistance = 12;
    sun.attachToScene(scene);
    scene.setMainLight(sun);
    graph.setEuler(nodes.sun, -1.1, 0.67, 0);

    var lamp = new jsb.PointLight();
    lamp.initialize();
    lamp.node = nodes.lamp;
    lamp.color = new jsb.Vec3(1, 0.45, 0.2);
    lamp.range = 4.5;
    lamp.luminance = 2.5;
    lamp.attachToScene(scene);
    scene.addPointLight(lamp);
    graph.setPosition(nodes['lamp pivot'], 0, 0, 0.5);
    graph.setPosition(nodes.lamp, 2.2, 1.2, 0);

    var material = w.material;
    nodes.ground = graph.node('ground', nodes.root);
    graph.setPosition(nodes.ground, 0, -0.62, 0);
    var models = {
        box: model(scene, nodes.box, engineMesh(meshes.box(0.8)), material),
        sphere: model(scene, nodes.sphere, engineMesh(meshes.sphere(0.75, 24, 32)), material),
        ground: model(scene, nodes.ground, engineMesh(meshes.box(4, 0.02, 2.5)), material),
    };
    nodes.column = graph.node('column', nodes.root);
    graph.setPosition(nodes.column, 0.15, -0.6, 0.6);
    models.column = realTimeColumn(scene, nodes.column, material);
    nodes.bakedColumn = graph.node('baked column', nodes.root);
    graph.setPosition(nodes.bakedColumn, -0.35, -0.6, 1.2);
    models.bakedColumn = bakedColumn(device, scene, nodes.bakedColumn, material);

    var fogInfo = new jsb.FogInfo();
    fogInfo.enabled = true;
    fogInfo.type = 1; // exponential
    fogInfo.fogDensity = fog.density;
    fogInfo.fogColor = new jsb.Color(fog.color[0], fog.color[1], fog.color[2], 255);
    var shadowsInfo = new jsb.ShadowsInfo();
    shadowsInfo.enabled = true;
    shadowsInfo.type = SHADOW_MAP;
    shadowsInfo.shadowMapSize = 1024;
    var skyboxInfo = new jsb.SkyboxInfo();
    skyboxInfo.enabled = true;

    Object.assign(w, { scene: scene, window: window3d, nodes: nodes, camera: camera, sun: sun, lamp: lamp,
        models: models, fogInfo: fogInfo, shadowsInfo: shadowsInfo, skyboxInfo: skyboxInfo });
    exports.usePipeline(w, pipelineName || 'forward', layer2d);
    console.info('showcase: scene with a camera, a sun of ' + sun.csmLevel + ' shadow cascades, a point light and fog');
    return w;
};

var PIPELINE_LINES = { forward: 'forward pipeline', deferred: 'deferred pipeline with bloom',
    'render-graph': 'render-graph pipeline built by the bundle' };

// Hands the root the render graph: its module first, so the surface is made again from it; then
// the pipeline, which asks for each frame's graph. layer2d: the 2D layer's camera and window.
function useRenderGraph(w, layer2d) {
    w.module = renderGraph.startModule(w.device);
    if (!w.module) return false;
    makeSurface(w);
    if (layer2d) layer2d.remakeMaterials();
    if (!w.root.setRenderPipeline()) {
        console.error('showcase: the root refused the render-graph pipeline');
        leaveRenderGraph(w, layer2d);
        return false;
    }
    renderGraph.buildFrames(w.device, w, layer2d, w.width, w.height, function () {
        if (w.lostRenderGraph) return;
        console.error('showcase: the render-graph pipeline was destroyed: back to the forward pipeline');
        // Not while the root is drawing: before the next frame.
        w.lostRenderGraph = { layer2d: layer2d };
    });
    return true;
}

// Lets the module go and makes the surface again from the engine's own program library.
function leaveRenderGraph(w, layer2d) {
    renderGraph.stopFrames();
    render.Factory.destroy(w.module);
    w.module = null;
    makeSurface(w);
    if (layer2d) layer2d.remakeMaterials();
}

// Hands the root the forward pipeline, the deferred one with bloom, or the render graph.
exports.usePipeline = function (w, name, layer2d) {
    if (name === w.pipelineName) return true;
    if (name === 'render-graph') {
        if (!useRenderGraph(w, layer2d)) {
            // A root that could not start the render graph has let its pipeline go: it gets the
            // one it had back.
            var back = w.pipelineName || 'forward';
            w.pipelineName = null;
            exports.usePipeline(w, back, layer2d);
            return false;
        }
    } else {
        if (w.pipelineName === 'render-graph') leaveRenderGraph(w, layer2d);
        var next = name === 'deferred' ? w.pipelines.deferred : w.pipelines.forward;
        if (w.root.pipeline !== next && !w.root.setRenderPipeline(next)) {
            console.error('showcase: the root refused the ' + name + ' pipeline');
            return false;
        }
        if (name === 'deferred') next.bloomEnabled = true;
    }
    w.pipelineName = name;
    applyEnvironment(w);
    console.info('showcase: ' + PIPELINE_LINES[name]);
    return true;
};

// Moves the objects for time t (seconds) and lets the root draw the frame.
exports.update = function (w, t, frame) {
    var lost = w.lostRenderGraph;
    if (lost) {
        w.lostRenderGraph = null;
        if (w.pipelineName === 'render-graph') exports.usePipeline(w, 'forward', lost.layer2d);
    }
    var n = w.nodes;
    graph.setEuler(n.box, 0.4, t * 0.9, 0);
    graph.setPosition(n.box, -1.2, 0.2, 0);
    graph.setEuler(n.sphere, 0, t * 0.5, 0);
    graph.setPosition(n.sphere, 1.3, 0.3, -0.6);
    graph.setEuler(n['lamp pivot'], 0, -t, 0);
    // The column sways: each joint turns a little further than the one below it; the baked one
    // plays its swing at 30 frames a second. A column whose files did not load is left out.
    if (w.models.column) {
        w.models.column.joints.forEach(function (joint, i) {
            if (i > 0) graph.setEuler(joint, 0, 0, Math.sin(t * 1.7 - i * 0.6) * 0.45);
        });
    }
    var baked = w.models.bakedColumn;
    if (baked) {
        baked.animInfo[0] = Math.floor(t * 30) % BAKED_FRAMES;
        baked.dirty[0] = 1;
    }
    w.camera.update(true);
    w.sun.update();
    w.lamp.update();
    w.root.frameMove(1 / 60, frame);
};

// Lets the root draw the frame as it stands, moving nothing.
exports.drawOnly = function (w, frame) { w.root.frameMove(1 / 60, frame); };

// The texture the camera's picture is in.
exports.picture = function (w) { return w.window.framebuffer.colorTextures[0]; };
