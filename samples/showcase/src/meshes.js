// Procedural meshes: interleaved position, normal and uv (8 floats a vertex) with 16-bit indices.
'use strict';

// A box of the given half extents (one value: a cube).
exports.box = function (hx, hy, hz) {
    var half = [hx, hy === undefined ? hx : hy, hz === undefined ? hx : hz];
    var faces = [ // normal, u axis, v axis
        [[1, 0, 0], [0, 0, -1], [0, 1, 0]], [[-1, 0, 0], [0, 0, 1], [0, 1, 0]],
        [[0, 1, 0], [1, 0, 0], [0, 0, -1]], [[0, -1, 0], [1, 0, 0], [0, 0, 1]],
        [[0, 0, 1], [1, 0, 0], [0, 1, 0]], [[0, 0, -1], [-1, 0, 0], [0, 1, 0]],
    ];
    var vertices = [], indices = [];
    faces.forEach(function (f, i) {
        var n = f[0], u = f[1], v = f[2];
        [[-1, -1], [1, -1], [1, 1], [-1, 1]].forEach(function (c) {
            for (var k = 0; k < 3; ++k) vertices.push((n[k] + u[k] * c[0] + v[k] * c[1]) * half[k]);
            vertices.push(n[0], n[1], n[2], (c[0] + 1) / 2, (1 - c[1]) / 2);
        });
        var b = i * 4;
        indices.push(b, b + 1, b + 2, b, b + 2, b + 3);
    });
    return { vertices: new Float32Array(vertices), indices: new Uint16Array(indices) };
};

exports.sphere = function (radius, rings, segments) {
    var vertices = [], indices = [];
    for (var r = 0; r <= rings; ++r) {
        var theta = (r / rings) * Math.PI;
        for (var s = 0; s <= segments; ++s) {
            var phi = (s / segments) * Math.PI * 2;
            var n = [Math.sin(theta) * Math.cos(phi), Math.cos(theta), Math.sin(theta) * Math.sin(phi)];
            vertices.push(n[0] * radius, n[1] * radius, n[2] * radius, n[0], n[1], n[2], (s / segments) * 2, r / rings);
        }
    }
    for (var i = 0; i < rings; ++i) {
        for (var j = 0; j < segments; ++j) {
            var a = i * (segments + 1) + j, b = a + segments + 1;
            indices.push(a, a + 1, b, a + 1, b + 1, b);
        }
    }
    return { vertices: new Float32Array(vertices), indices: new Uint16Array(indices) };
};

// An upright column of `bones` equal segments from y = 0 to `height`, skinned to a chain of
// joints at the segments' feet: each ring is shared between the joint below and the one above
// it by its height, so the column bends smoothly when the joints turn. Separate arrays, with
// the joint indices and weights as four floats a vertex.
exports.skinnedColumn = function (radius, height, bones, rings, segments) {
    var positions = [], normals = [], uvs = [], joints = [], weights = [], indices = [];
    var step = height / bones;
    for (var r = 0; r <= rings; ++r) {
        var y = (r / rings) * height;
        var at = Math.min(y / step, bones - 1e-6);
        var lower = Math.floor(at), upper = Math.min(lower + 1, bones - 1);
        var share = upper === lower ? 0 : at - lower;
        for (var s = 0; s <= segments; ++s) {
            var phi = (s / segments) * Math.PI * 2;
            var nx = Math.cos(phi), nz = Math.sin(phi);
            positions.push(nx * radius, y, nz * radius);
            normals.push(nx, 0, nz);
            uvs.push(s / segments, 1 - r / rings);
            joints.push(lower, upper, 0, 0);
            weights.push(1 - share, share, 0, 0);
        }
    }
    for (var i = 0; i < rings; ++i) {
        for (var j = 0; j < segments; ++j) {
            var a = i * (segments + 1) + j, b = a + segments + 1;
            indices.push(a, b, a + 1, a + 1, b, b + 1);
        }
    }
    return { positions: positions, normals: normals, uvs: uvs, joints: joints, weights: weights, indices: indices,
        min: [-radius, 0, -radius], max: [radius, height, radius] };
};
