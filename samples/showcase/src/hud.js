// What the 2D layer shows: eight atlas sprites bobbing along the bottom (one batch), a crate
// sprite seen through a disc-shaped mask, a label the text canvas draws, and a Spine skeleton and
// a DragonBones armature animating.
'use strict';
var layers = requireModule('src/layer2d');
var sprites = requireModule('src/sprites');
var Skeletons = requireModule('src/skeletons').Skeletons;

var HASH = { atlas: 1, mask: 2, masked: 3, label: 4 };
var ROOM = 64; // quads the layer's buffers hold

// The engine's root, with the forward pipeline (made here when nothing has set one yet).
function engineRoot(device) {
    var root = jsb.Root.getInstance() || new jsb.Root(device);
    if (!root.pipeline) {
        // A pipeline made from script has its flows only once initialised.
        var forward = new nr.ForwardPipeline();
        forward.initialize({});
        if (!root.setRenderPipeline(forward)) console.error('showcase: the root refused the forward pipeline');
    }
    return root;
}

// Draws the lines into a canvas: its pixels, or null when the canvas gave none. It needs no device,
// so the bundle draws its label while the device still starts: the first canvas loads the text
// library and the system's font configuration, which would otherwise fall in the first frame.
function drawText(width, height, lines) {
    var canvas = new jsb.CanvasRenderingContext2D(width, height);
    var pixels = null;
    canvas._setCanvasBufferUpdatedCallback(function (bytes) { pixels = new Uint8Array(bytes); });
    canvas.clearRect(0, 0, width, height);
    lines.forEach(function (line) {
        canvas.fillText(line.text, line.x, line.y, undefined,
            { font: line.font, fillStyle: line.color, textAlign: 'left', textBaseline: 'top' });
    });
    canvas.fetchData();
    return { canvas: canvas, width: width, height: height, pixels: pixels };
}

// A texture asset with the drawn text's pixels.
function textTexture(drawn) {
    var texture = new jsb.Texture2D();
    texture.create(drawn.width, drawn.height);
    var whole = drawn.pixels && drawn.pixels.length >= drawn.width * drawn.height * 4;
    if (!whole) console.error('showcase: the text canvas gave no pixels');
    else texture.uploadData(drawn.pixels);
    return { texture: texture, canvas: drawn.canvas };
}

// The label the 2D layer shows, drawn ahead of the Hud that shows it.
function drawLabel() {
    return drawText(256, 64, [
        { text: 'mireth417', font: 'bold 26px sans-serif', color: '#ffffff', x: 8, y: 4 },
        { text: 'showcase', font: '20px sans-serif', color: '#ffd23f', x: 8, y: 36 },
    ]);
}

// pose: a time in seconds the skeletal animations are held at, 0 to let them play; label: what
// drawLabel drew.
function Hud(device, width, height, tex, pose, label) {
    this.layer = new layers.Layer2d(engineRoot(device), device, width, height, ROOM);
    this.tex = tex;
    var layer = this.layer;
    this.atlas = [];
    for (var i = 0; i < 8; ++i) this.atlas.push(layer.quad(null, tex.atlas.asset, 'sprite', HASH.atlas));
    this.mask = layer.quad(null, tex.mask.asset, 'mask', HASH.mask, 1);
    this.masked = layer.quad(this.mask.node, tex.crate.asset, 'sprite', HASH.masked);
    this.text = textTexture(label);
    this.label = layer.quad(null, this.text.texture, 'sprite', HASH.label);
    layer.place(this.mask, 560, 290, 110, 0, sprites.WHOLE);
    layer.place(this.masked, 560, 290, 120, 0, sprites.WHOLE);
    layer.place(this.label, 140, 44, [256, 64], 0, sprites.WHOLE);
    this.skeletons = new Skeletons(layer, tex, pose);
}

// Moves everything to the time t (seconds), dt after the last; the root's next frame draws them.
Hud.prototype.update = function (t, dt) {
    this.skeletons.update(dt);
    for (var i = 0; i < this.atlas.length; ++i) {
        this.layer.place(this.atlas[i], 40 + i * 56, 320 + Math.sin(t * 2 + i) * 8, 44, t * (i % 2 ? 1 : -1) * 0.8,
            sprites.ATLAS_CELLS[i % 4]);
    }
    this.layer.place(this.masked, 560, 290, 120, t * 0.5, sprites.WHOLE);
    this.layer.commit();
};

Hud.prototype.destroy = function () {
    this.skeletons.destroy();
    this.layer.destroy();
};

// Once the root's frame drew the layer: see Layer2d.awaitPicture.
Hud.prototype.awaitPicture = function () {
    this.layer.awaitPicture();
};

// The layer's camera and the window it draws into, for a pipeline that draws them itself, and
// how to make its materials again when another program library takes over.
Hud.prototype.view = function () {
    var layer = this.layer;
    return { camera: layer.camera, window: layer.window, remakeMaterials: function () { layer.remakeMaterials(); } };
};

Hud.prototype.colorTexture = function () {
    return this.layer.colorTexture();
};

exports.Hud = Hud;
exports.drawLabel = drawLabel;
