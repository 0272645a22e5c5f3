#!/usr/bin/env node
// Developer-run: writes the expected poses of our Spine fixture skeletons, as computed by a
// published Spine 3.8 runtime used as a black box, into tests/layers/spine/fixtures/expected.json.
// The C++ tests compare our runtime against that file; CI never runs this script.
//
//   mkdir -p /tmp/spine-oracle && cd /tmp/spine-oracle && npm init -y &&
//   npm install @pixi-spine/runtime-3.8@4.0.6 @pixi-spine/base@4.0.6 @pixi/core@7
//   NODE_PATH=/tmp/spine-oracle/node_modules node tools/spine-oracle/make_expected.js \
//     --skel tests/layers/spine/fixtures/*.skel
//
// Both sides give every region the same placement (REGION below) and read the same JSON, so
// the figures depend only on the format's maths. Binary files (.skel) named on the command
// line after "--skel" are read too, to check our test-only writer against the published reader.
'use strict';
const fs = require('fs');
const path = require('path');
const { spine, base, core, fixtures, REGION, loader, round, pose, placeRegions } = require('./oracle_common');

// Each case: a fixture, how the skeleton is placed, and the skins set in turn.
const cases = [
  { name: 'inherit-setup', file: 'inherit.json', skins: [] },
  { name: 'inherit-placed', file: 'inherit.json', x: 30, y: -12, scaleX: -1.5, scaleY: 0.75, skins: [] },
  { name: 'inherit-flipped', file: 'inherit.json', scaleX: 1, scaleY: -2, skins: [] },
  { name: 'inherit-ydown', file: 'inherit.json', yDown: true, x: 4, scaleX: 2, skins: [] },
  { name: 'attachments-setup', file: 'attachments.json', skins: [] },
  { name: 'attachments-scaled-read', file: 'attachments.json', readScale: 0.5, skins: [] },
  { name: 'attachments-red', file: 'attachments.json', skins: ['red'] },
  { name: 'attachments-red-blue', file: 'attachments.json', skins: ['red', 'blue'] },
  { name: 'attachments-blue-setup-pose', file: 'attachments.json', skins: ['blue'], setupPose: true, x: -7, scaleX: 1.25 },
  // Constraints; "moves" places bones (name, x, y) before the world update.
  { name: 'ik-setup', file: 'ik.json', skins: [] },
  { name: 'ik-moved', file: 'ik.json', skins: [], scaleX: -1, y: 5,
    moves: [['reach', 200, 150], ['half', -30, 10], ['far', -60, 20], ['soft', -100, -45], ['wideTarget', 90, -30], ['aim', -40, 100]] },
  { name: 'ik-ydown', file: 'ik.json', skins: [], yDown: true, scaleX: 1.5 },
  { name: 'transform-setup', file: 'transform.json', skins: [] },
  { name: 'transform-placed', file: 'transform.json', skins: [], x: 10, scaleX: -1.5, scaleY: 0.75 },
  { name: 'path-setup', file: 'path.json', skins: [] },
  { name: 'path-moved', file: 'path.json', skins: [], x: 3, scaleY: 1.5, moves: [['curveBone', 10, -60]] },
];

function runCase(c, data) {
  base.settings.yDown = !!c.yDown;
  const skeleton = new spine.Skeleton(data);
  skeleton.x = c.x || 0; skeleton.y = c.y || 0;
  skeleton.scaleX = c.scaleX === undefined ? 1 : c.scaleX;
  skeleton.scaleY = c.scaleY === undefined ? 1 : c.scaleY;
  for (const skin of c.skins) skeleton.setSkinByName(skin);
  if (c.setupPose) skeleton.setSlotsToSetupPose();
  for (const [name, x, y] of c.moves || []) { const b = skeleton.findBone(name); b.x = x; b.y = y; }
  skeleton.updateWorldTransform();
  return pose(skeleton);
}

const out = { region: REGION, cases: [] };
for (const c of cases) {
  const json = new spine.SkeletonJson(loader);
  json.scale = c.readScale || 1;
  const data = placeRegions(json.readSkeletonData(fs.readFileSync(path.join(fixtures, c.file), 'utf8')));
  out.cases.push(Object.assign({}, c, { expected: runCase(c, data) }));
}

// What the reader fills in for keys a file leaves out.
{
  const json = new spine.SkeletonJson(loader);
  const d = placeRegions(json.readSkeletonData(fs.readFileSync(path.join(fixtures, 'defaults.json'), 'utf8')));
  const ik = d.ikConstraints[0], t = d.transformConstraints[0], p = d.pathConstraints[0];
  const region = d.defaultSkin.getAttachment(0, 'r'), trail = d.defaultSkin.getAttachment(0, 'pt');
  const e = d.events[0];
  out.defaults = {
    fps: d.fps, boneScaleX: d.bones[0].scaleX, boneScaleY: d.bones[0].scaleY, boneTransform: d.bones[0].transformMode,
    slotAlpha: d.slots[0].color.a, slotBlend: d.slots[0].blendMode,
    ikMix: ik.mix, ikBend: ik.bendDirection, ikSoftness: ik.softness, ikCompress: ik.compress,
    transformRotateMix: t.rotateMix, transformTranslateMix: t.translateMix, transformScaleMix: t.scaleMix,
    transformShearMix: t.shearMix, transformLocal: t.local, transformRelative: t.relative,
    pathPositionMode: p.positionMode, pathSpacingMode: p.spacingMode, pathRotateMode: p.rotateMode,
    pathRotateMix: p.rotateMix, pathTranslateMix: p.translateMix,
    regionWidth: region.width, regionHeight: region.height, regionScaleX: region.scaleX,
    pathConstantSpeed: trail.constantSpeed, pathClosed: trail.closed,
    eventInt: e.intValue, eventFloat: e.floatValue, eventString: e.stringValue, eventVolume: e.volume,
    eventBalance: e.balance,
  };
}

// The update order of bones and constraints, without and with the skin that needs some of them.
{
  const json = new spine.SkeletonJson(loader);
  const data = placeRegions(json.readSkeletonData(fs.readFileSync(path.join(fixtures, 'constraints.json'), 'utf8')));
  const skeleton = new spine.Skeleton(data);
  const names = () => skeleton._updateCache.map((u) => {
    if (u instanceof spine.Bone) return u.data.name;
    if (u instanceof spine.IkConstraint) return 'ik:' + u.data.name;
    if (u instanceof spine.TransformConstraint) return 'transform:' + u.data.name;
    return 'path:' + u.data.name;
  });
  out.updateCache = { noSkin: names() };
  skeleton.setSkinByName('riding');
  out.updateCache.riding = names();
}

// A region stored turned by 90 degrees in its page: the corner UVs the runtime gives it, with
// the four page coordinates it read them from.
{
  const page = new core.BaseTexture(null, { width: 100, height: 100 });
  const texture = new core.Texture(page, new core.Rectangle(10, 20, 40, 50), new core.Rectangle(0, 0, 50, 40),
    new core.Rectangle(0, 0, 50, 40), 6);
  const region = new base.TextureRegion();
  region.texture = texture;
  const a = new spine.RegionAttachment('turned');
  a.setRegion(region);
  out.rotatedRegion = { degrees: region.degrees, uv: [region.u, region.v, region.u2, region.v2].map(round),
    uvs: Array.from(a.uvs).map(round) };
}

// Binary files our writer made: the published reader must read them to the same pose.
const skelIndex = process.argv.indexOf('--skel');
if (skelIndex >= 0) {
  out.binary = [];
  for (const file of process.argv.slice(skelIndex + 1)) {
    const bin = new spine.SkeletonBinary(loader);
    const data = placeRegions(bin.readSkeletonData(new Uint8Array(fs.readFileSync(file))));
    const counts = [data.bones.length, data.slots.length, data.ikConstraints.length,
      data.transformConstraints.length, data.pathConstraints.length, data.skins.length, data.events.length];
    out.binary.push({ file: path.basename(file), counts, expected: runCase({ skins: [] }, data) });
  }
}
base.settings.yDown = false;

fs.writeFileSync(path.join(fixtures, 'expected.json'), JSON.stringify(out, null, 1) + '\n');
console.log('wrote', out.cases.length, 'cases');
