// The texture rectangles [u0, v0, u1, v1] the 2D layer's quads show.
'use strict';

// The four cells of the 2 x 2 atlas of 128 x 128, half a texel in from each edge so that
// filtering never reaches into the neighbouring cell.
var EDGE = 0.5 / 128;
exports.ATLAS_CELLS = [[0, 0], [0.5, 0], [0, 0.5], [0.5, 0.5]].map(function (o) {
    return [o[0] + EDGE, o[1] + EDGE, o[0] + 0.5 - EDGE, o[1] + 0.5 - EDGE];
});
exports.WHOLE = [0, 0, 1, 1];
