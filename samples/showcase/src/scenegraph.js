// The showcase's objects as nodes of the engine's scene graph: script sets local transforms, the
// engine composes them down the tree. The fast node calls pass their numbers through one shared
// float array.
'use strict';

var temp = new Float32Array(32);
jsb.Node._setTempFloatArray(temp.buffer);
var DEGREES = 180 / Math.PI;

exports.node = function (name, parent) {
    var n = new jsb.Node(name);
    if (parent) parent.addChild(n);
    return n;
};

exports.setPosition = function (n, x, y, z) {
    temp[0] = 3; temp[1] = x; temp[2] = y; temp[3] = z;
    n._setPosition();
};

// Angles in radians about x, y and z.
exports.setEuler = function (n, x, y, z) {
    temp[0] = x * DEGREES; temp[1] = y * DEGREES; temp[2] = z * DEGREES;
    n._setRotationFromEuler();
};
