// The 2D layer's skeletal animations: a Spine skeleton waving and a DragonBones pendulum
// swinging, each on a node of the layer with its own render entity. The middleware manager
// advances and renders them into its mesh buffers once a frame, ahead of the root's frame that
// batches them. Their listeners log what the runtimes fire.
'use strict';

var SPINE_NAME = 'showcase-waver';
var DB_NAME = 'pendulum';
var DB_SKELETON = 'skeletons/pendulum_ske.json';
var DB_ATLAS = 'skeletons/pendulum_tex.json';

function readText(path) {
    var text = jsb.FileUtils.getInstance().getStringFromFile(path);
    if (!text) console.error('showcase: cannot read ' + path);
    return text;
}

// A page texture of the skeletal runtimes over a loaded texture asset.
function pageTexture(tex) {
    var page = new middleware.Texture2D();
    page.setRealTexture(tex.asset);
    page.setPixelsWide(tex.width);
    page.setPixelsHigh(tex.height);
    return page;
}

function spineWaver(layer, material, tex) {
    var page = pageTexture(tex);
    var pages = {};
    pages['waver.png'] = page;
    spine.initSkeletonData(SPINE_NAME, readText('skeletons/waver.json'), readText('skeletons/waver.atlas'), pages, 1);
    var anim = new spine.SkeletonAnimation();
    spine.initSkeletonRenderer(anim, SPINE_NAME);
    var node = layer.node('spine waver');
    var entity = layer.entity(node);
    anim.setRenderEntity(entity);
    anim.setMaterial(material);
    // Vertices in world space, as the layer's shader takes them.
    anim.setBatchEnabled(true);
    anim.setStartListener(function (entry) { console.info('showcase: spine start ' + entry.animation.name); });
    anim.setEventListener(function (entry, ev) {
        console.info('showcase: spine event ' + ev.data.name + ' ' + ev.intValue + ' ' + ev.stringValue);
    });
    anim.setCompleteListenerNative(function (entry) { console.info('showcase: spine complete ' + entry.animation.name); });
    anim.setAnimation(0, 'wave', true);
    anim.beginSchedule();
    return { node: node, entity: entity, anim: anim, page: page };
}

// The pendulum, or null when its export is missing or holds no such armature: the layer then goes
// on without it, as without the Spine skeleton.
function dragonBonesPendulum(layer, material, tex) {
    var skeleton = readText(DB_SKELETON), atlas = readText(DB_ATLAS);
    if (!skeleton || !atlas) {
        console.error('showcase: the DragonBones pendulum is left out');
        return null;
    }
    var page = pageTexture(tex);
    var factory = dragonBones.OXFactory.getFactory();
    factory.parseDragonBonesData(skeleton);
    factory.parseTextureAtlasData(atlas, page);
    var display = factory.buildArmatureDisplay(DB_NAME, DB_NAME);
    if (!display) {
        console.error('showcase: ' + DB_SKELETON + ' holds no armature ' + DB_NAME + ': the DragonBones pendulum is left out');
        return null;
    }
    var node = layer.node('dragonbones pendulum');
    var entity = layer.entity(node);
    display.setRenderEntity(entity);
    display.setMaterial(material);
    display.setDBEventCallback(function (e) {
        console.info('showcase: dragonbones ' + e.type + (e.name ? ' ' + e.name : '') + ' ' + e.animationState.name);
    });
    ['start', 'frameEvent', 'loopComplete'].forEach(function (type) { display.addDBEventListener(type, function () {}); });
    var armature = display.armature();
    factory.add(armature);
    armature.getAnimation().play('swing', 0);
    return { node: node, entity: entity, display: display, armature: armature, page: page };
}

// layer: the 2D layer; tex: the loaded page textures (waver, pendulum); pose: a time in seconds
// to hold both at, or 0 to let them play.
function Skeletons(layer, tex, pose) {
    var material = layer.materials.skeleton;
    this.manager = middleware.MiddlewareManager.getInstance();
    this.waver = spineWaver(layer, material, tex.waver);
    this.pendulum = dragonBonesPendulum(layer, material, tex.pendulum);
    var self = this;
    layer.materialListeners = (layer.materialListeners || []).concat(function (materials) {
        self.waver.anim.setMaterial(materials.skeleton);
        if (self.pendulum) self.pendulum.display.setMaterial(materials.skeleton);
    });
    this.waver.node.setPositionForJS(90, 110, 0);
    if (this.pendulum) this.pendulum.node.setPositionForJS(480, 345, 0);
    this.frozen = pose > 0;
    if (this.frozen) {
        this.waver.anim.update(pose);
        this.waver.anim.paused(true);
        if (this.pendulum) this.pendulum.armature.getAnimation().gotoAndStopByTime('swing', pose);
    }
}

// Stops both runtimes: nothing of theirs is scheduled or drawn after.
Skeletons.prototype.destroy = function () {
    this.waver.anim.stopSchedule();
    if (this.pendulum) this.pendulum.armature.dispose();
};

// Advances both by dt seconds (nothing when held at a pose) and writes their vertices.
Skeletons.prototype.update = function (dt) {
    this.manager.update(this.frozen ? 0 : dt);
    this.manager.render(dt);
};

exports.Skeletons = Skeletons;
