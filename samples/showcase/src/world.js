// The 3D scene as the engine holds it: the root with a render scene, a perspective camera, a sun
// (directional light with four shadow cascades) and an orbiting point light, each on a node of
// the scene graph, and exponential fog. The painter reads its view, lights and fog from here.
'use strict';
var graph = requireModule('src/scenegraph');

var PERSPECTIVE = 1;

// Components of an engine vector (Vec3 or Vec4), read through its underlying bytes.
function components(v, count) {
    var f = new Float32Array(v.underlyingData());
    return Array.prototype.slice.call(f, 0, count);
}
function vec3(v) { return components(v, 3); }

exports.build = function (device, swapchain, fog) {
    // The engine's root when it made one, else one of the bundle's own. The engine's is left
    // without a window of its own: with no pipeline to draw into it, it would only come between
    // the showcase's picture and the window.
    var root = jsb.Root.getInstance();
    if (!root) {
        root = new jsb.Root(device);
        root._initialize(swapchain);
    }
    var scene = root.createScene({ name: 'showcase' });

    var nodes = { root: graph.node('world') };
    ['camera', 'sun', 'box', 'sphere', 'lamp pivot'].forEach(function (name) { nodes[name] = graph.node(name, nodes.root); });
    nodes.lamp = graph.node('lamp', nodes['lamp pivot']);

    var camera = root.createCamera();
    camera.initialize({ name: 'main', node: nodes.camera, projection: PERSPECTIVE, window: root.mainWindow, priority: 0 });
    camera.attachToScene(scene);
    camera.fov = Math.PI / 3.2;
    camera.nearClip = 0.1;
    camera.farClip = 50;
    graph.setPosition(nodes.camera, 0, 1.6, 5.2);
    // Looking down at (0, 0.3, 0) from the camera's place.
    graph.setEuler(nodes.camera, -Math.atan2(1.3, 5.2), 0, 0);

    var sun = new jsb.DirectionalLight();
    sun.initialize();
    sun.node = nodes.sun;
    sun.color = new jsb.Vec3(1, 0.95, 0.85);
    sun.shadowEnabled = true;
    sun.csmLevel = 4;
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
    graph.setPosition(nodes['lamp pivot'], 0, 0, 0.5);
    graph.setPosition(nodes.lamp, 2.2, 1.2, 0);

    var fogInfo = new jsb.FogInfo();
    fogInfo.fogDensity = fog.density;
    var sceneFog = new jsb.Fog();
    sceneFog.initialize(fogInfo);
    sceneFog.fogColor = new jsb.Color(fog.color[0], fog.color[1], fog.color[2], 255);

    console.info('showcase: scene with a camera, a sun of ' + sun.csmLevel + ' shadow cascades, a point light and fog');
    return { root: root, scene: scene, nodes: nodes, camera: camera, sun: sun, lamp: lamp, fog: sceneFog };
};

// Moves the objects for time t (seconds) and brings the camera and lights up to date.
exports.update = function (w, t, frame) {
    var n = w.nodes;
    graph.setEuler(n.box, 0.4, t * 0.9, 0);
    graph.setPosition(n.box, -1.2, 0.2, 0);
    graph.setEuler(n.sphere, 0, t * 0.5, 0);
    graph.setPosition(n.sphere, 1.3, 0.3, -0.6);
    graph.setEuler(n['lamp pivot'], 0, -t, 0);
    w.camera.update(true);
    w.sun.update();
    w.lamp.update();
    w.root.frameMove(1 / 60, frame);
};

// What the lit program needs to know of the scene, read back from the engine's objects.
exports.lighting = function (w) {
    return {
        view: graph.cameraView(w.camera),
        eye: vec3(w.camera.position),
        sunDirection: vec3(w.sun.direction),
        sunColor: vec3(w.sun.color),
        lampPosition: vec3(w.lamp.position),
        lampRange: w.lamp.range,
        lampColor: vec3(w.lamp.color),
        lampLuminance: w.lamp.luminance,
        // The engine keeps the fog colour linear; the painter works in display values.
        fogColor: vec3(w.fog.colorArray).map(function (c) { return Math.pow(c, 1 / 2.2); }),
        fogDensity: w.fog.fogDensity,
        fov: w.camera.fov,
        near: w.camera.nearClip,
        far: w.camera.farClip,
    };
};

exports.worldMatrix = function (w, name) { return graph.worldMatrix(w.nodes[name]); };
