// Mesh and skeleton assets from the bundle's files, brought in as a game's loader does: the
// mesh's layout from its JSON, its data from the binary file the JSON names, then onLoaded; the
// skeleton's joint paths and bind poses from its JSON. make-column writes the files at build
// time. A file missing or malformed is reported and gives null.
'use strict';

function readJson(path) {
    var text = jsb.FileUtils.getInstance().getStringFromFile(path);
    if (!text) {
        console.error('showcase: cannot read ' + path);
        return null;
    }
    try {
        return JSON.parse(text);
    } catch (e) {
        console.error('showcase: ' + path + ' is not JSON: ' + e.message);
        return null;
    }
}

function folderOf(path) { return path.slice(0, path.lastIndexOf('/') + 1); }

exports.loadMesh = function (path) {
    var doc = readJson(path);
    if (!doc || !doc._struct || typeof doc._native !== 'string') {
        if (doc) console.error('showcase: ' + path + ' names no layout or data file');
        return null;
    }
    var dataPath = folderOf(path) + doc._native;
    var data = jsb.FileUtils.getInstance().getDataFromFile(dataPath);
    if (!data || data.byteLength === 0) {
        console.error('showcase: cannot read ' + dataPath);
        return null;
    }
    var mesh = new jsb.Mesh();
    mesh.setStruct(doc._struct);
    mesh._nativeAsset = data;
    mesh.onLoaded();
    // The mesh checks its layout against its data when it loads and makes no sub-mesh of a bad one.
    if (mesh.subMeshCount !== doc._struct.primitives.length) {
        console.error('showcase: the layout of ' + path + ' does not fit ' + dataPath);
        return null;
    }
    return mesh;
};

exports.loadSkeleton = function (path) {
    var doc = readJson(path);
    var joints = doc && doc._joints, poses = doc && doc._bindposes;
    var fits = Array.isArray(joints) && Array.isArray(poses) && joints.length > 0 && poses.length === joints.length &&
        poses.every(function (m) { return Array.isArray(m) && m.length === 16; });
    if (!fits) {
        if (doc) console.error('showcase: ' + path + ' needs one bind pose of 16 numbers a joint');
        return null;
    }
    var skeleton = new jsb.Skeleton();
    skeleton._joints = joints;
    skeleton._setBindposes(poses.map(function (m) { return Reflect.construct(jsb.Mat4, m); }));
    return skeleton;
};
