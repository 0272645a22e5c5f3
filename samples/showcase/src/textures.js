// Textures of the showcase: image files through the script image loader into texture assets.
'use strict';

// Calls done(textures) once every file has loaded. A file that is missing or cannot be decoded is
// reported and ends the program with exit code 1, since every frame after it would be wrong:
// the loader refuses a missing file at once (no true, and no callback), a bad one through the
// callback.
exports.loadAll = function (files, done) {
    var names = Object.keys(files);
    var textures = {};
    var left = names.length;
    var failed = false;
    function fail(name) {
        console.error('showcase: cannot load ' + files[name]);
        failed = true;
        window.exitGame(1);
    }
    names.forEach(function (name) {
        if (failed) return;
        var started = jsb.loadImage(files[name], function (info) {
            if (failed) return;
            if (!info || !info.data) {
                fail(name);
                return;
            }
            var asset = new jsb.Texture2D();
            asset.create(info.width, info.height, info.format);
            asset.uploadData(info.data);
            textures[name] = { asset: asset, texture: asset.getGFXTexture(), width: info.width, height: info.height };
            if (--left === 0) done(textures);
        });
        if (started !== true) fail(name);
    });
};
