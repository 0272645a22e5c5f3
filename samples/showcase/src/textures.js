// Textures of the showcase: image files through the script image loader into texture assets.
'use strict';

// Calls done(textures) once every file has loaded; a file that fails is reported and ends the
// program, since every frame after it would be wrong.
exports.loadAll = function (files, done) {
    var names = Object.keys(files);
    var textures = {};
    var left = names.length;
    names.forEach(function (name) {
        jsb.loadImage(files[name], function (info) {
            if (!info || !info.data) {
                console.error('showcase: cannot load ' + files[name]);
                window.exitGame();
                return;
            }
            var asset = new jsb.Texture2D();
            asset.create(info.width, info.height, info.format);
            asset.uploadData(info.data);
            textures[name] = { asset: asset, texture: asset.getGFXTexture(), width: info.width, height: info.height };
            if (--left === 0) done(textures);
        });
    });
};
