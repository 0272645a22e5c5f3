// Column-major 4x4 matrices in Float32Arrays, as the shaders read them.
'use strict';

exports.multiply = function (a, b) {
    var out = new Float32Array(16);
    for (var c = 0; c < 4; ++c) {
        for (var r = 0; r < 4; ++r) {
            var sum = 0;
            for (var k = 0; k < 4; ++k) sum += a[k * 4 + r] * b[c * 4 + k];
            out[c * 4 + r] = sum;
        }
    }
    return out;
};

// The picture's own projection (the camera's follows the window's shape, not the picture's).
// Depth maps to [0, 1] (the device's clip space), y up.
exports.perspective = function (fovY, aspect, near, far) {
    var f = 1 / Math.tan(fovY / 2);
    var m = new Float32Array(16);
    m[0] = f / aspect;
    m[5] = f;
    m[10] = far / (near - far);
    m[11] = -1;
    m[14] = (near * far) / (near - far);
    return m;
};
