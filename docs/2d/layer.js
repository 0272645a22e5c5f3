// A 2D layer through the engine's batcher, drawn by an orthographic camera into a window: nodes
// on the UI layer carry render entities whose draw infos write their quads into one shared mesh
// buffer; each frame the root's batcher walks the nodes, merges the quads that share a texture,
// a material and a hash into one draw, and the camera's pipeline draws them. Positions are window
// pixels from the top-left corner.
'use strict';

var UI_LAYER = 1 << 25;
var ORTHO = 0;                            // CameraProjection
var CLEAR_DEPTH = 2, CLEAR_STENCIL = 4;   // the camera's clearFlag bits
var STRIDE = 9;       // floats a vertex: x, y, z, u, v, r, g, b, a (the batcher's default layout)
var IN_WORLD = 2;     // draw-info flag: the vertices are in world space already
var ENABLED = 1;      // render-entity flag
var RGB32F = 32, RG32F = 21, RGBA32F = 44, RGBA8 = 35; // Format
var FRAGMENT = 0x10, SAMPLER2D = 28;                   // ShaderStageFlagBit, Type
var SRC_ALPHA = 2, ONE_MINUS_SRC_ALPHA = 4, ONE = 1;   // BlendFactor
var CULL_NONE = 0;                                     // CullMode

// The sprite program: the vertex's colour times the texture the batcher binds as ox_spriteTexture.
var VERT = [
    'layout(set = 0, binding = 1) uniform OXCamera {',
    '  mat4 ox_matView; mat4 ox_matViewInv; mat4 ox_matProj; mat4 ox_matProjInv; mat4 ox_matViewProj;',
    '  mat4 ox_matViewProjInv; vec4 ox_cameraPos; vec4 ox_surfaceTransform; vec4 ox_screenScale; vec4 ox_exposure;',
    '  vec4 ox_mainLitDir; vec4 ox_mainLitColor; vec4 ox_ambientSky; vec4 ox_ambientGround; vec4 ox_fogColor;',
    '  vec4 ox_fogBase; vec4 ox_fogAdd; vec4 ox_nearFar; vec4 ox_viewPort;',
    '};',
    'layout(location = 0) in vec3 a_position;',
    'layout(location = 1) in vec2 a_texCoord;',
    'layout(location = 2) in vec4 a_color;',
    'layout(location = 0) out vec2 v_uv;',
    'layout(location = 1) out vec4 v_color;',
    'void main() {',
    '  v_uv = a_texCoord;',
    '  v_color = a_color;',
    '  gl_Position = ox_matViewProj * vec4(a_position, 1.0);',
    '}'].join('\n');
var FRAG = [
    'layout(set = 2, binding = 12) uniform sampler2D ox_spriteTexture;',
    'layout(location = 0) in vec2 v_uv;',
    'layout(location = 1) in vec4 v_color;',
    'layout(location = 0) out vec4 fragColor;',
    'void main() { fragColor = v_color * texture(ox_spriteTexture, v_uv); }'].join('\n');

// colourFormat: RGBA32F for the layer's own quads (colours as floats), RGBA8 for the skeletons'
// (colours as bytes).
function spriteMaterial(name, hash, colourFormat) {
    var program = name + '|sprite-vs:vert|sprite-fs:frag';
    var fx = new jsb.EffectAsset();
    fx.name = name;
    fx.shaders = [{ name: program, hash: hash, glsl4: { vert: VERT, frag: FRAG }, defines: [],
        attributes: [{ name: 'a_position', format: RGB32F, location: 0 }, { name: 'a_texCoord', format: RG32F, location: 1 },
            { name: 'a_color', format: colourFormat, isNormalized: colourFormat === RGBA8, location: 2 }],
        builtins: { globals: { blocks: [{ name: 'OXCamera' }] }, locals: { samplerTextures: [{ name: 'ox_spriteTexture' }] } },
        descriptors: [{ rate: 0, blocks: [], samplerTextures: [{ binding: 0xFFFFFFFF, name: 'ox_spriteTexture', type: SAMPLER2D,
            count: 1, stageFlags: FRAGMENT }] }, { rate: 1, blocks: [], samplerTextures: [] }] }];
    fx.techniques = [{ name: 'default', passes: [{ program: program, phase: 'default',
        depthStencilState: { depthTest: false, depthWrite: false }, rasterizerState: { cullMode: CULL_NONE },
        blendState: { targets: [{ blend: true, blendSrc: SRC_ALPHA, blendDst: ONE_MINUS_SRC_ALPHA, blendSrcAlpha: ONE,
            blendDstAlpha: ONE_MINUS_SRC_ALPHA }] } }] }];
    fx.onLoaded();
    var material = new jsb.Material();
    material.initialize({ effectAsset: fx });
    return material;
}

// root: the engine's root; window: where the layer draws (root.mainWindow for the program's
// window); capacity: the quads its buffers hold; clearFlag and priority: its camera's.
function Layer(root, window, capacity, clearFlag, priority) {
    this.width = window.width;
    this.height = window.height;
    this.batcher = root.getBatcher2D();
    this.materials = { sprite: spriteMaterial('layer-sprite', 9401, RGBA32F), skeleton: spriteMaterial('layer-skeleton', 9402, RGBA8) };
    // The layer's nodes hang under a scene of their own, which the batcher walks.
    this.top = new jsb.Scene('2d');
    this.top._activate(true);
    this.unmarked = [this.top];

    var cameraNode = this.cameraNode = new jsb.Node('2d camera');
    cameraNode.setPositionForJS(this.width / 2, this.height / 2, 500);
    var camera = this.camera = root.createCamera();
    camera.initialize({ name: '2d', node: cameraNode, projection: ORTHO, window: window, priority: priority || 0 });
    camera.attachToScene(this.top.getRenderScene());
    camera.visibility = UI_LAYER;
    camera.clearFlag = clearFlag === undefined ? CLEAR_DEPTH | CLEAR_STENCIL : clearFlag;
    camera.clearColor = { x: 0.16, y: 0.2, z: 0.28, w: 1 };
    camera.orthoHeight = this.height / 2;
    camera.nearClip = 1;
    camera.farClip = 1000;
    camera.enabled = true;

    // One vertex store for every quad of the layer; each quad's draw info holds a view of its own
    // four vertices. The layout array tells the native side how many bytes are in use.
    this.capacity = capacity;
    this.vertices = new Float32Array(capacity * 4 * STRIDE);
    this.meshBuffer = new n2d.UIMeshBuffer();
    this.meshBuffer.initialize(this.batcher.getDefaultAttribute());
    this.meshBuffer.vData = this.vertices;
    this.meshBuffer.iData = new Uint16Array(capacity * 6);
    this.layout = new Uint32Array([this.vertices.byteLength, 0, 0, 1]);
    this.meshBuffer.syncSharedBufferToNative(this.layout);
    this.batcher.syncMeshBuffersToNative(0, [this.meshBuffer]);
    this.batcher.syncRootNodesToNative([this.top]);
    this.used = 0;
}

// A node of the layer under parent (the layer's top when none).
Layer.prototype.node = function (name, parent) {
    var node = new jsb.Node(name);
    node.setLayer(UI_LAYER);
    (parent || this.top).addChild(node);
    this.unmarked.push(node);
    return node;
};

// An enabled render entity on the node: what the batcher draws a node's content through. Its
// shared block: bytes 0-3 the sort priority, 4-7 the colour (red, green, blue, alpha, 0 to 255),
// 8 the mask mode, 9 the colour fill type (0: the batcher writes the colour into the vertices),
// 10 the flags (bit 0 enabled).
Layer.prototype.entity = function (node) {
    var entity = new n2d.RenderEntity(1);
    var block = new Uint8Array(entity.getEntitySharedBufferForJS());
    block[10] = ENABLED;
    entity.node = node;
    entity.block = block;
    return entity;
};

// Tints a quad: colour [r, g, b, a] from 0 to 255, multiplied with its texture.
Layer.prototype.tint = function (q, colour) {
    q.entity.block.set(colour, 4);
};

// A node carrying one quad showing texture (a jsb.Texture2D); quads with the same hash, texture
// and material are merged into one draw. Returns null when the layer is full.
Layer.prototype.quad = function (name, texture, hash) {
    if (this.used >= this.capacity) {
        console.error('2d: the layer has room for ' + this.capacity + ' quads');
        return null;
    }
    var node = this.node(name);
    var entity = this.entity(node);
    var slot = this.used++;
    var info = new n2d.RenderDrawInfo();
    new Uint8Array(info.getAttrSharedBufferForJS())[2] = IN_WORLD;
    info.stride = STRIDE;
    info.vbCount = 4;
    info.ibCount = 6;
    info.dataHash = hash;
    info.material = this.materials.sprite;
    info.setMeshBuffer(this.meshBuffer);
    info.texture = texture.getGFXTexture();
    info.sampler = texture.getGFXSampler();
    var view = this.vertices.subarray(slot * 4 * STRIDE, (slot + 1) * 4 * STRIDE);
    info.vbBuffer = view;
    var b = slot * 4;
    info.ibBuffer = new Uint16Array([b, b + 1, b + 2, b, b + 2, b + 3]);
    entity.addDynamicRenderDrawInfo(info);
    return { node: node, entity: entity, info: info, vertices: view };
};

// Places a quad: centre (x, y) in window pixels from the top-left corner, size [w, h] in pixels,
// turned by angle (radians), showing the texture's rectangle cell [u0, v0, u1, v1]. The colour
// floats of the vertices are the batcher's to fill (from the entity's colour, see tint).
Layer.prototype.place = function (q, x, y, size, angle, cell) {
    var w = size[0] / 2, h = size[1] / 2, c = Math.cos(angle || 0), s = Math.sin(angle || 0);
    var col = [1, 1, 1, 1], uv = cell || [0, 0, 1, 1];
    var corners = [[-1, -1, uv[0], uv[1]], [1, -1, uv[2], uv[1]], [1, 1, uv[2], uv[3]], [-1, 1, uv[0], uv[3]]];
    var wy = this.height - y;
    for (var j = 0; j < 4; ++j) {
        var k = corners[j], dx = k[0] * w, dy = k[1] * h, o = j * STRIDE;
        // Pixel y runs down, world y up.
        q.vertices.set([x + dx * c - dy * s, wy - (dx * s + dy * c), 0, k[2], k[3], col[0], col[1], col[2], col[3]], o);
    }
};

// The batcher walks only the nodes active in the hierarchy. Script keeps that state in the node's
// shared block (byte 16, bit 0). Taking the block also makes the node call script methods
// (_onChildAdded, ...) when it changes, which these nodes do not have: so the nodes are marked at
// the first commit, and every node of the layer is made before it.
function markActive(node) {
    new Uint8Array(node._initAndReturnSharedBuffer())[16] |= 1;
}

// Hands this frame's quads to the mesh buffer: call after placing them, before root.frameMove.
Layer.prototype.commit = function () {
    this.unmarked.forEach(markActive);
    this.unmarked = [];
    this.layout[0] = this.used * 4 * STRIDE * 4;
    this.layout[3] = 1;
    this.camera.update(true);
};

// A texture with the text drawn by the text canvas: lines of { text, x, y, font, color } in a
// width x height canvas; null when the canvas gave no pixels.
function textTexture(width, height, lines) {
    var canvas = new jsb.CanvasRenderingContext2D(width, height);
    var pixels = null;
    canvas._setCanvasBufferUpdatedCallback(function (bytes) { pixels = new Uint8Array(bytes); });
    canvas.clearRect(0, 0, width, height);
    lines.forEach(function (line) {
        canvas.fillText(line.text, line.x, line.y, undefined,
            { font: line.font, fillStyle: line.color, textAlign: 'left', textBaseline: 'top' });
    });
    canvas.fetchData();
    if (!pixels || pixels.length < width * height * 4) return null;
    var texture = new jsb.Texture2D();
    texture.create(width, height);
    texture.uploadData(pixels);
    return texture;
}

exports.Layer = Layer;
exports.textTexture = textTexture;
exports.UI_LAYER = UI_LAYER;
