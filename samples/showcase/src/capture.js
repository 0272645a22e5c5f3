// Saves the frames asked for with --capture and ends the program once the last one is written:
// with exit code 1 when any of them could not be saved, since the run did not make what it was
// asked for.
'use strict';

var pending = 0;
var failed = false;
var allTaken = false;

function fullPath(path) {
    return jsb.FileUtils.getInstance().getWritablePath() + path;
}

// jsb.saveImageData writes wherever it is told: captures stay in the writable folder.
function leavesWritableFolder(path) {
    if (path.charAt(0) === '/') return true;
    var depth = 0;
    return path.split('/').some(function (part) {
        if (part === '..') depth -= 1;
        else if (part !== '' && part !== '.') depth += 1;
        return depth < 0;
    });
}

exports.maybeCapture = function (device, texture, width, height, frame, captures) {
    captures.forEach(function (capture) {
        if (capture.frame !== frame) return;
        if (leavesWritableFolder(capture.path)) {
            console.error('showcase: could not save ' + capture.path + ': outside the writable folder');
            failed = true;
            return;
        }
        var pixels = new Uint8Array(width * height * 4);
        device.copyTextureToBuffers(texture, [pixels], [{ texExtent: { width: width, height: height, depth: 1 }, texSubres: { layerCount: 1 } }]);
        pending += 1;
        jsb.saveImageData(pixels, width, height, fullPath(capture.path), function (ok) {
            pending -= 1;
            if (ok) console.info('showcase: captured frame to ' + capture.path);
            else console.error('showcase: could not save ' + fullPath(capture.path));
            failed = failed || !ok;
            if (allTaken && pending === 0) window.exitGame(failed ? 1 : 0);
        });
    });
    // Saves end in any order: the program ends once the last frame was taken and none is left.
    if (captures.length > 0 && frame === captures[captures.length - 1].frame) allTaken = true;
    // The last frame's captures may all have been refused, leaving no save to end the run.
    if (allTaken && pending === 0) window.exitGame(failed ? 1 : 0);
};
