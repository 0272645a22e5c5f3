// The 2D layer through the engine: nodes with render entities and draw infos writing their
// vertices into one shared mesh buffer, walked and batched by the root's 2D batcher and drawn by
// the forward pipeline's UI phase into an off-screen window, which the painter lays over its
// picture. Quads that share a texture and material (the atlas sprites) become one batch; a mask
// entity writes the stencil its child is drawn through.
'use strict';
var G = requireModule('src/gfxconst');
var effects = requireModule('src/effects2d');

var UI_LAYER = 1 << 25;
var STRIDE = 9; // x, y, z, u, v, r, g, b, a: the batcher's default vertex layout
var CLEAR_ALL = 7;
var ORTHO = 0;
var IN_WORLD = 2; // draw-info flag: the vertices are already in world space
var ENABLED = 1;  // render-entity flag

function Layer2d(root, device, width, height, capacity) {
    this.root = root;
    this.device = device;
    this.texels = [new Uint8Array(4)];
    this.texelRegion = [{ texExtent: { width: 1, height: 1, depth: 1 }, texSubres: { layerCount: 1 } }];
    this.width = width;
    this.height = height;
    this.batcher = root.getBatcher2D();
    this.materials = effects.materials();
    this.window = root.createWindow({ title: 'showcase 2d', width: width, height: height, renderPassInfo: {
        colorAttachments: [{ format: G.Format.RGBA8 }], depthStencilAttachment: { format: G.Format.DEPTH_STENCIL } } });
    this.top = new jsb.Scene('showcase 2d');
    this.top._activate(true);
    this.unmarked = [this.top];
    this.renderScene = this.top.getRenderScene();

    this.cameraNode = new jsb.Node('2d camera');
    this.cameraNode.setPositionForJS(width / 2, height / 2, 500);
    var camera = this.camera = root.createCamera();
    camera.initialize({ name: '2d', node: this.cameraNode, projection: ORTHO, window: this.window, priority: 0 });
    camera.attachToScene(this.renderScene);
    camera.visibility = UI_LAYER;
    camera.clearFlag = CLEAR_ALL;
    camera.clearColor = { x: 0, y: 0, z: 0, w: 0 };
    camera.orthoHeight = height / 2;
    camera.nearClip = 1;
    camera.farClip = 1000;
    camera.enabled = true;
    // The window keeps its framebuffer: its texture is taken once rather than through a new list
    // every frame.
    this.picture = this.window.framebuffer.colorTextures[0];

    // One vertex store for every quad; each draw info holds a view of its own four vertices.
    this.capacity = capacity;
    this.vertices = new Float32Array(capacity * 4 * STRIDE);
    this.indices = new Uint16Array(capacity * 6);
    this.meshBuffer = new n2d.UIMeshBuffer();
    this.meshBuffer.initialize(this.batcher.getDefaultAttribute());
    this.meshBuffer.vData = this.vertices;
    this.meshBuffer.iData = this.indices;
    this.layout = new Uint32Array([this.vertices.byteLength, 0, 0, 1]);
    this.meshBuffer.syncSharedBufferToNative(this.layout);
    this.batcher.syncMeshBuffersToNative(0, [this.meshBuffer]);
    this.batcher.syncRootNodesToNative([this.top]);
    this.slots = 0;
    this.nodes = [];
}

// The picture the layer draws into, for the painter to lay over the scene.
Layer2d.prototype.colorTexture = function () {
    return this.picture;
};

// A node of the layer under parent (the layer's top when none).
Layer2d.prototype.node = function (name, parent) {
    var node = new jsb.Node(name);
    node.setLayer(UI_LAYER);
    (parent || this.top).addChild(node);
    this.unmarked.push(node);
    return node;
};

// An enabled render entity on node; mask: 0 none, 1 a mask its node's children are drawn through.
Layer2d.prototype.entity = function (node, mask) {
    var entity = new n2d.RenderEntity(1);
    var flags = new Uint8Array(entity.getEntitySharedBufferForJS());
    flags[8] = mask || 0;
    flags[10] = ENABLED;
    entity.node = node;
    return entity;
};

// A node under parent (the layer's top when none) carrying one quad drawn with texture through
// the named material; mask: 0 none, 1 a mask its children are drawn through. hash: quads with
// the same hash, material and texture are merged into one batch.
Layer2d.prototype.quad = function (parent, texture, materialName, hash, mask) {
    if (this.slots >= this.capacity) {
        console.error('showcase: the 2D layer has room for ' + this.capacity + ' quads');
        return null;
    }
    var node = this.node('quad ' + this.slots, parent);
    var entity = this.entity(node, mask);
    var slot = this.slots++;
    var info = new n2d.RenderDrawInfo();
    var head = new Uint8Array(info.getAttrSharedBufferForJS());
    head[2] = IN_WORLD;
    info.stride = STRIDE;
    info.vbCount = 4;
    info.ibCount = 6;
    info.dataHash = hash;
    info.material = this.materials[materialName];
    info.setMeshBuffer(this.meshBuffer);
    info.texture = texture.getGFXTexture();
    info.sampler = texture.getGFXSampler();
    var view = this.vertices.subarray(slot * 4 * STRIDE, (slot + 1) * 4 * STRIDE);
    info.vbBuffer = view;
    var b = slot * 4;
    info.ibBuffer = new Uint16Array([b, b + 1, b + 2, b, b + 2, b + 3]);
    entity.addDynamicRenderDrawInfo(info);
    var q = { node: node, entity: entity, info: info, vertices: view, materialName: materialName };
    this.nodes.push(q);
    return q;
};

// Places a quad: centre (x, y) in pixels from the top left, side or [w, h], turned by angle,
// showing the texture rectangle cell [u0, v0, u1, v1]; colour [r, g, b, a] in 0..1.
Layer2d.prototype.place = function (q, x, y, size, angle, cell, color) {
    var w = (size.length ? size[0] : size) / 2, h = (size.length ? size[1] : size) / 2;
    var c = Math.cos(angle || 0), s = Math.sin(angle || 0);
    var col = color || [1, 1, 1, 1];
    var corners = [[-1, -1, cell[0], cell[1]], [1, -1, cell[2], cell[1]], [1, 1, cell[2], cell[3]], [-1, 1, cell[0], cell[3]]];
    var v = q.vertices;
    var wy = this.height - y;
    for (var j = 0; j < 4; ++j) {
        var k = corners[j], dx = k[0] * w, dy = k[1] * h, o = j * STRIDE;
        // Pixel y runs down, world y up.
        v[o] = x + dx * c - dy * s;
        v[o + 1] = wy - (dx * s + dy * c);
        v[o + 2] = 0;
        v[o + 3] = k[2];
        v[o + 4] = k[3];
        v[o + 5] = col[0];
        v[o + 6] = col[1];
        v[o + 7] = col[2];
        v[o + 8] = col[3];
    }
};

// The batcher walks only nodes active in the hierarchy; script keeps that state in the node's
// shared block (byte 16, bit 0), as the engine's own node activation does. Taking the block also
// has the node forward its events (a child added, ...) to script methods this bundle does not
// have, so the layer marks its nodes once they all have their children, at the first commit.
var STATE_BYTE = 16, ACTIVE_IN_HIERARCHY = 1;
function markActive(node) {
    var block = new Uint8Array(node._initAndReturnSharedBuffer());
    block[STATE_BYTE] |= ACTIVE_IN_HIERARCHY;
}

// Makes the materials again from the program library in use now and hands them to the quads and
// to each of the listeners (the skeletons).
Layer2d.prototype.remakeMaterials = function () {
    var materials = this.materials = effects.materials(true);
    this.nodes.forEach(function (q) { if (q.info) q.info.material = materials[q.materialName]; });
    (this.materialListeners || []).forEach(function (listener) { listener(materials); });
};

// Hands the frame's vertices to the mesh buffer; the root's next frame walks the nodes and
// draws the batches into the layer's window.
Layer2d.prototype.commit = function () {
    this.unmarked.forEach(markActive);
    this.unmarked = [];
    this.layout[0] = this.slots * 4 * STRIDE * 4;
    this.layout[3] = 1;
    this.camera.update(true);
};

// Lets the layer's nodes, camera and window go (a node and its render entity hold each other
// until the entity lets go of the node); the layer draws nothing after.
Layer2d.prototype.destroy = function () {
    this.nodes = [];
    this.batcher.syncRootNodesToNative([]);
    this.camera.destroy();
    this.root.destroyWindow(this.window);
};

// Waits until the root's frame has drawn the layer's picture, by reading one texel of it back.
// Without the wait, the painter's later command buffer was seen to sample the picture without
// what the root's frame wrote into it when the forward pipeline renders to a wider (HDR) target
// and converts it into the window (the layer then missing from the frame).
Layer2d.prototype.awaitPicture = function () {
    this.device.copyTextureToBuffers(this.picture, this.texels, this.texelRegion);
};

exports.Layer2d = Layer2d;
exports.UI_LAYER = UI_LAYER;
