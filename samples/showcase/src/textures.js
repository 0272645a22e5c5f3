// Textures of the showcase: image files through the script image loader into texture assets,
// and the text canvas's pixels into a plain device texture.
'use strict';
var G = requireModule('src/gfxconst');

// Calls done(textures) once every file has loaded; a file that fails is reported and ends the
// program, since every frame after it would be wrong.
exports.loadAll = function (files, done) {
    var names = Object.keys(files);
    var textures = {};
    var left = names.length;
    names.forEach(function (name) {
        jsb.loadImage(files[name], function (info) {
            if (!info || !info.data) {
                console.error('showcase: cannot load ' + files[name]);
                window.exitGame();
                return;
            }
            var asset = new jsb.Texture2D();
            asset.create(info.width, info.height, info.format);
            asset.uploadData(info.data);
            textures[name] = { asset: asset, texture: asset.getGFXTexture(), width: info.width, height: info.height };
            if (--left === 0) done(textures);
        });
    });
};

// Draws the lines into a canvas and hands its pixels to a new texture.
exports.text = function (device, width, height, lines) {
    var canvas = new jsb.CanvasRenderingContext2D(width, height);
    var pixels = null;
    canvas._setCanvasBufferUpdatedCallback(function (bytes) { pixels = new Uint8Array(bytes); });
    canvas.clearRect(0, 0, width, height);
    lines.forEach(function (line) {
        canvas.fillText(line.text, line.x, line.y, undefined,
            { font: line.font, fillStyle: line.color, textAlign: 'left', textBaseline: 'top' });
    });
    canvas.fetchData();
    var texture = device.createTexture({ type: G.TextureType.TEX2D, usage: G.TextureUsage.SAMPLED | G.TextureUsage.TRANSFER_DST,
        format: G.Format.RGBA8, width: width, height: height }, false);
    if (!pixels || pixels.length < width * height * 4) {
        console.error('showcase: the text canvas gave no pixels');
        return { texture: texture, canvas: canvas };
    }
    device.copyBuffersToTexture([pixels], texture, [{ texExtent: { width: width, height: height, depth: 1 }, texSubres: { layerCount: 1 } }]);
    return { texture: texture, canvas: canvas };
};
