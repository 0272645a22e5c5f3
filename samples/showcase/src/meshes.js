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
