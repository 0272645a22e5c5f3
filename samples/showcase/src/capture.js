// Saves the frames asked for with --capture and ends the program once the last one is written.
'use strict';

var pending = 0;

exports.maybeCapture = function (device, texture, width, height, frame, captures) {
    for (var i = 0; i < captures.length; ++i) {
        if (captures[i].frame !== frame) continue;
        var path = captures[i].path;
        var pixels = new Uint8Array(width * height * 4);
        device.copyTextureToBuffers(texture, [pixels], [{ texExtent: { width: width, height: height, depth: 1 }, texSubres: { layerCount: 1 } }]);
        var last = frame === captures[captures.length - 1].frame;
        pending += 1;
        jsb.saveImageData(pixels, width, height, path, function (ok) {
            pending -= 1;
            if (ok) console.info('showcase: captured frame to ' + path);
            else console.error('showcase: could not save ' + path);
            if (last && pending === 0) window.exitGame();
        });
    }
};
