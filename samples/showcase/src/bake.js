// Bakes a joint chain's animation into the float texture a baked skinning model reads: for each
// frame, each joint's skinning matrix (its pose under the skinning root times its bindpose) as
// three texels, the rows of its upper 3x4 part with the translation in w.
'use strict';
var G = requireModule('src/gfxconst');

var TEXELS_PER_JOINT = 3;

// Column-major 4x4 products and the two transforms a chain of joints needs.
function multiply(a, b) {
    var out = new Float32Array(16);
    for (var c = 0; c < 4; ++c) {
        for (var r = 0; r < 4; ++r) {
            var sum = 0;
            for (var k = 0; k < 4; ++k) sum += a[k * 4 + r] * b[c * 4 + k];
            out[c * 4 + r] = sum;
        }
    }
    return out;
}
function translation(x, y, z) { return new Float32Array([1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, x, y, z, 1]); }
function rotationX(angle) {
    var c = Math.cos(angle), s = Math.sin(angle);
    return new Float32Array([1, 0, 0, 0, 0, c, s, 0, 0, -s, c, 0, 0, 0, 0, 1]);
}

// The skinning matrices of a chain of joints along y, joint i `offsets[i]` above its parent and
// turned about x by angles[i], each times its bind pose (column-major, 16 numbers).
function chainPose(angles, offsets, bindposes) {
    var world = translation(0, 0, 0), out = [];
    for (var i = 0; i < angles.length; ++i) {
        world = multiply(multiply(world, translation(0, offsets[i], 0)), rotationX(angles[i]));
        out.push(multiply(world, bindposes[i]));
    }
    return out;
}

// Frames of `pose(frame)` (angles of each joint) into a new RGBA32F texture `width` texels wide.
exports.chain = function (device, frames, offsets, bindposes, width, pose) {
    var joints = bindposes.length;
    var texels = frames * joints * TEXELS_PER_JOINT;
    var height = Math.ceil(texels / width);
    var data = new Float32Array(width * height * 4);
    for (var f = 0; f < frames; ++f) {
        chainPose(pose(f), offsets, bindposes).forEach(function (m, j) {
            var at = (f * joints + j) * TEXELS_PER_JOINT * 4;
            data.set([m[0], m[1], m[2], m[12], m[4], m[5], m[6], m[13], m[8], m[9], m[10], m[14]], at);
        });
    }
    var texture = device.createTexture({ type: G.TextureType.TEX2D, usage: G.TextureUsage.SAMPLED | G.TextureUsage.TRANSFER_DST,
        format: G.Format.RGBA32F, width: width, height: height }, false);
    device.copyBuffersToTexture([new Uint8Array(data.buffer)], texture,
        [{ texExtent: { width: width, height: height, depth: 1 }, texSubres: { layerCount: 1 } }]);
    return { texture: texture, width: width, height: height };
};
