#!/usr/bin/env node
// The baseline of BM_Baseline_ReferenceRuntimeUnderNode: the published Spine 3.8 runtime (on
// NODE_PATH, see tools/spine-oracle) animating 100 skeletons of the fixture file given, exactly
// as BM_Spine_AnimateTwoTracks100 does. Prints the mean microseconds per frame.
//   node animate_reference.js fixture.json frames
'use strict';
const fs = require('fs');
const spine = require('@pixi-spine/runtime-3.8');
const base = require('@pixi-spine/base');

// Regions and meshes need no texture for posing: a loader that makes them bare.
const loader = {
  newRegionAttachment: (skin, name) => new spine.RegionAttachment(name),
  newMeshAttachment: (skin, name) => new spine.MeshAttachment(name),
  newBoundingBoxAttachment: (skin, name) => new spine.BoundingBoxAttachment(name),
  newPathAttachment: (skin, name) => new spine.PathAttachment(name),
  newPointAttachment: (skin, name) => new spine.PointAttachment(name),
  newClippingAttachment: (skin, name) => new spine.ClippingAttachment(name),
};

base.settings.yDown = false;
const data = new spine.SkeletonJson(loader).readSkeletonData(fs.readFileSync(process.argv[2], 'utf8'));
const frames = Number(process.argv[3]) || 600;
const mixes = new spine.AnimationStateData(data);
mixes.defaultMix = 0.25;
const skeletons = [], states = [];
for (let i = 0; i < 100; i++) {
  skeletons.push(new spine.Skeleton(data));
  const state = new spine.AnimationState(mixes);
  state.setAnimation(0, 'a', true);
  state.setAnimation(1, 'b', true).alpha = 0.5;
  state.update(i * 0.01);
  states.push(state);
}
let frame = 0;
function run(count) {
  for (let f = 0; f < count; f++) {
    if (++frame % 30 === 0) {
      const next = Math.floor(frame / 30) % 2 ? 'b' : 'a';
      for (const s of states) s.setAnimation(0, next, true);
    }
    for (let i = 0; i < 100; i++) {
      states[i].update(1 / 60);
      states[i].apply(skeletons[i]);
      skeletons[i].updateWorldTransform();
    }
  }
}
run(frames / 2); // warm up the JIT
const start = process.hrtime.bigint();
run(frames);
const micros = Number(process.hrtime.bigint() - start) / 1000 / frames;
console.log(micros.toFixed(3));
