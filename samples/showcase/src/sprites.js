// The 2D layer's geometry: quads in pixels (y down) with their atlas rectangles, many sprites in
// one vertex buffer so a whole group is one draw.
'use strict';

// frames: [{x, y, size, angle, cell: [u0, v0, u1, v1]}]
exports.quads = function (frames) {
    var vertices = new Float32Array(frames.length * 16);
    var indices = new Uint16Array(frames.length * 6);
    frames.forEach(function (f, i) {
        var c = Math.cos(f.angle || 0) * f.size / 2, s = Math.sin(f.angle || 0) * f.size / 2;
        var corners = [[-1, -1, f.cell[0], f.cell[1]], [1, -1, f.cell[2], f.cell[1]], [1, 1, f.cell[2], f.cell[3]], [-1, 1, f.cell[0], f.cell[3]]];
        corners.forEach(function (k, j) {
            var o = i * 16 + j * 4;
            vertices[o] = f.x + k[0] * c - k[1] * s;
            vertices[o + 1] = f.y + k[0] * s + k[1] * c;
            vertices[o + 2] = k[2];
            vertices[o + 3] = k[3];
        });
        indices.set([i * 4, i * 4 + 1, i * 4 + 2, i * 4, i * 4 + 2, i * 4 + 3], i * 6);
    });
    return { vertices: vertices, indices: indices };
};

// The four cells of the 2 x 2 atlas of 128 x 128, half a texel in from each edge so that
// filtering never reaches into the neighbouring cell.
var EDGE = 0.5 / 128;
exports.ATLAS_CELLS = [[0, 0], [0.5, 0], [0, 0.5], [0.5, 0.5]].map(function (o) {
    return [o[0] + EDGE, o[1] + EDGE, o[0] + 0.5 - EDGE, o[1] + 0.5 - EDGE];
});
exports.WHOLE = [0, 0, 1, 1];
