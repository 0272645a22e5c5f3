#!/usr/bin/env node
// Developer-run: writes what a published Spine 3.8 runtime, used as a black box, makes of our
// animation fixtures into tests/layers/spine/fixtures/animation-expected.json: poses, slot
// colours, attachments, world vertices, draw order and the notifications heard (with times),
// sampled at 30 Hz, for every fixture animation looping and not, for Animation::apply under
// every blend and direction, and for mixing scenarios played through an AnimationState.
// Key times, mix durations and delays keep off the 30 Hz grid, so that rounding never decides
// on which frame a key or a mix end falls. The C++ tests replay the same scenarios (their steps are written into the file) and compare.
// Setup as for make_expected.js:
//   NODE_PATH=/tmp/spine-oracle/node_modules node tools/spine-oracle/make_animation_expected.js
'use strict';
const fs = require('fs');
const path = require('path');
const { spine, base, fixtures, loader, pose, placeRegions } = require('./oracle_common');

const FRAMES = 48; // 1.6 s at 30 Hz
const DT = 1 / 30;
const fixed = (v) => (v === null || v === undefined ? 'null' : Number(v).toFixed(3));

function load(file) {
  const json = new spine.SkeletonJson(loader);
  return placeRegions(json.readSkeletonData(fs.readFileSync(path.join(fixtures, file), 'utf8')));
}

// The pose record of the shared script, compacted: per bone its matrix (a, b, c, d, x, y);
// per slot in draw order [name, attachment, colour rgba, dark rgb or null, world vertices].
const r4 = (v) => Math.round(v * 1e4) / 1e4;
function record(skeleton) {
  const p = pose(skeleton);
  return {
    b: p.bones.map((b) => b.m.map(r4)),
    s: p.slots.map((s, i) => {
      const slot = skeleton.drawOrder[i];
      const dark = slot.darkColor ? [slot.darkColor.r, slot.darkColor.g, slot.darkColor.b].map(r4) : null;
      return [s.name, s.attachment, [slot.color.r, slot.color.g, slot.color.b, slot.color.a].map(r4), dark,
        s.vertices.map(r4)];
    }),
  };
}

// Volume and balance belong to events with audio only.
function describeEvent(e) {
  const audio = e.data.audioPath ? ` ${fixed(e.volume)} ${fixed(e.balance)}` : '';
  return `${e.data.name}@${fixed(e.time)} ${e.intValue} ${fixed(e.floatValue)} ${e.stringValue}${audio}`;
}

// Steps: { at: frame, op, ... } run before that frame's update. Entry settings given with a
// step are set on the entry it returns.
const ENTRY_SETTINGS = ['holdPrevious', 'mixBlend', 'alpha', 'attachmentThreshold', 'drawOrderThreshold',
  'eventThreshold', 'mixDuration', 'timeScale', 'trackEnd'];

function play(data, scenario) {
  const skeleton = new spine.Skeleton(data);
  skeleton.setToSetupPose();
  const stateData = new spine.AnimationStateData(data);
  stateData.defaultMix = scenario.defaultMix || 0;
  for (const [from, to, d] of scenario.mixes || []) stateData.setMix(from, to, d);
  const state = new spine.AnimationState(stateData);
  if (scenario.timeScale !== undefined) state.timeScale = scenario.timeScale;
  const heard = [];
  let frame = 0;
  const name = (entry) => `${entry.trackIndex} ${entry.animation.name}`;
  const listener = (who) => ({
    start: (e) => heard.push(`${frame} ${who} start ${name(e)}`),
    interrupt: (e) => heard.push(`${frame} ${who} interrupt ${name(e)}`),
    end: (e) => heard.push(`${frame} ${who} end ${name(e)}`),
    dispose: (e) => heard.push(`${frame} ${who} dispose ${name(e)}`),
    complete: (e) => heard.push(`${frame} ${who} complete ${name(e)}`),
    event: (e, ev) => heard.push(`${frame} ${who} event ${name(e)} ${describeEvent(ev)}`),
  });
  state.addListener(listener('S'));
  const poses = [];
  for (frame = 0; frame < FRAMES; frame++) {
    for (const step of scenario.steps.filter((s) => s.at === frame)) {
      let entry = null;
      switch (step.op) {
        case 'set': entry = state.setAnimation(step.track, step.anim, !!step.loop); break;
        case 'add': entry = state.addAnimation(step.track, step.anim, !!step.loop, step.delay || 0); break;
        case 'setEmpty': entry = state.setEmptyAnimation(step.track, step.mix); break;
        case 'addEmpty': entry = state.addEmptyAnimation(step.track, step.mix, step.delay || 0); break;
        case 'setEmpties': state.setEmptyAnimations(step.mix); break;
        case 'clearTrack': state.clearTrack(step.track); break;
        case 'clearTracks': state.clearTracks(); break;
        default: throw new Error(step.op);
      }
      if (entry) {
        entry.listener = listener('E');
        for (const k of ENTRY_SETTINGS) if (step[k] !== undefined) entry[k] = step[k];
      }
    }
    state.update(DT);
    state.apply(skeleton);
    skeleton.updateWorldTransform();
    poses.push(record(skeleton));
  }
  return { poses, heard };
}

// Every animation of a fixture alone, looping and not.
function singles(anims) {
  const list = [];
  for (const anim of anims) {
    for (const loop of [true, false]) {
      list.push({ name: `${anim}-${loop ? 'loop' : 'once'}`, steps: [{ at: 0, op: 'set', track: 0, anim, loop }] });
    }
  }
  return list;
}

// Per fixture: its scenarios, and the animations applied by Animation::apply after a base one.
const fixtureSets = [
  { file: 'animations.json', base: 'turn', baseTime: 0, applied: ['walk', 'jump', 'wave'], scenarios: singles(['walk', 'jump', 'wave', 'turn']).concat([
  { name: 'mix-one-track', mixes: [['walk', 'jump', 0.21]], steps: [
    { at: 0, op: 'set', track: 0, anim: 'walk', loop: true }, { at: 15, op: 'set', track: 0, anim: 'jump' }] },
  { name: 'two-tracks-replace', steps: [
    { at: 0, op: 'set', track: 0, anim: 'walk', loop: true }, { at: 0, op: 'set', track: 1, anim: 'wave', loop: true, alpha: 0.5 }] },
  { name: 'two-tracks-add', steps: [
    { at: 0, op: 'set', track: 0, anim: 'walk', loop: true }, { at: 0, op: 'set', track: 1, anim: 'wave', loop: true, mixBlend: 3, alpha: 0.5 }] },
  { name: 'two-tracks-first-and-setup', steps: [
    { at: 0, op: 'set', track: 0, anim: 'jump', loop: true }, { at: 5, op: 'set', track: 1, anim: 'walk', loop: true, mixBlend: 0, alpha: 0.7 },
    { at: 20, op: 'set', track: 1, anim: 'wave', loop: true, mixBlend: 1, mixDuration: 0.31 }] },
  { name: 'empty-fade', steps: [
    { at: 0, op: 'set', track: 0, anim: 'walk', loop: true }, { at: 0, op: 'set', track: 1, anim: 'wave', loop: true },
    { at: 20, op: 'setEmpty', track: 1, mix: 0.31 }] },
  { name: 'queued-delay', defaultMix: 0.11, steps: [
    { at: 0, op: 'set', track: 0, anim: 'jump' }, { at: 0, op: 'add', track: 0, anim: 'walk', loop: true, delay: 0.31 },
    { at: 0, op: 'add', track: 0, anim: 'wave', delay: 0 }, { at: 0, op: 'addEmpty', track: 0, mix: 0.23, delay: 0 },
    { at: 2, op: 'add', track: 1, anim: 'wave', delay: 0.51 }] },
  { name: 'hold-previous', defaultMix: 0.41, steps: [
    { at: 0, op: 'set', track: 0, anim: 'walk', loop: true }, { at: 10, op: 'set', track: 0, anim: 'jump', holdPrevious: true }] },
  { name: 'mix-zero', steps: [
    { at: 0, op: 'set', track: 0, anim: 'walk' }, { at: 10, op: 'set', track: 0, anim: 'jump' }, { at: 20, op: 'set', track: 0, anim: 'wave' }] },
  { name: 'thresholds', defaultMix: 0.61, steps: [
    { at: 0, op: 'set', track: 0, anim: 'walk', loop: true, attachmentThreshold: 0.5, drawOrderThreshold: 0.5, eventThreshold: 0.5 },
    { at: 14, op: 'set', track: 0, anim: 'jump' }] },
  { name: 'hold-mix', defaultMix: 0.51, steps: [
    { at: 0, op: 'set', track: 0, anim: 'walk', loop: true }, { at: 6, op: 'set', track: 0, anim: 'jump' },
    { at: 9, op: 'set', track: 0, anim: 'wave' }] },
  { name: 'rotation-memory', defaultMix: 0.81, steps: [
    { at: 0, op: 'set', track: 0, anim: 'walk', loop: true }, { at: 20, op: 'set', track: 0, anim: 'turn' }] },
  { name: 'interrupts', defaultMix: 0.21, steps: [
    { at: 0, op: 'set', track: 0, anim: 'walk', loop: true }, { at: 3, op: 'set', track: 0, anim: 'jump' },
    { at: 4, op: 'set', track: 0, anim: 'wave' }, { at: 4, op: 'set', track: 1, anim: 'walk' }, { at: 5, op: 'clearTrack', track: 0 },
    { at: 6, op: 'set', track: 0, anim: 'walk' }, { at: 8, op: 'setEmpties', mix: 0.11 }, { at: 12, op: 'set', track: 2, anim: 'jump' },
    { at: 30, op: 'clearTracks' }] },
  { name: 'never-applied', defaultMix: 0.31, steps: [
    { at: 0, op: 'set', track: 0, anim: 'walk' }, { at: 0, op: 'set', track: 0, anim: 'jump' }, { at: 5, op: 'set', track: 0, anim: 'wave' },
    { at: 5, op: 'set', track: 0, anim: 'walk', loop: true }] },
  { name: 'time-scales', timeScale: 0.75, steps: [
    { at: 0, op: 'set', track: 0, anim: 'walk', loop: true, timeScale: 2 }, { at: 0, op: 'add', track: 1, anim: 'wave', delay: 0.21, timeScale: 0.5 }] },
  { name: 'track-end', steps: [
    { at: 0, op: 'set', track: 0, anim: 'walk', loop: true, trackEnd: 0.51 }, { at: 0, op: 'add', track: 1, anim: 'jump', loop: true, delay: 0.11, trackEnd: 0.71 }] },
  ]) },
  { file: 'animated-constraints.json', base: 'copy', baseTime: 0.3, applied: ['reach', 'copy', 'ride'], scenarios: singles(['reach', 'copy', 'ride']).concat([
    { name: 'constraints-mixing', defaultMix: 0.31, steps: [
      { at: 0, op: 'set', track: 0, anim: 'reach', loop: true }, { at: 12, op: 'set', track: 0, anim: 'copy', loop: true },
      { at: 4, op: 'set', track: 1, anim: 'ride', loop: true, alpha: 0.6 }, { at: 30, op: 'setEmpty', track: 1, mix: 0.21 }] },
    { name: 'constraints-add', steps: [
      { at: 0, op: 'set', track: 0, anim: 'ride', loop: true }, { at: 0, op: 'set', track: 1, anim: 'reach', loop: true, alpha: 0.5 },
      { at: 0, op: 'set', track: 2, anim: 'copy', loop: true, mixBlend: 3, alpha: 0.5 }] },
  ]) },
];

base.settings.yDown = false;
const out = { frames: FRAMES, fixtures: [] };
for (const set of fixtureSets) {
  const data = load(set.file);
  const result = { file: set.file, base: set.base, baseTime: set.baseTime, scenarios: [], applies: [] };
  for (const s of set.scenarios) result.scenarios.push(Object.assign({}, s, play(data, s)));
  // Animation::apply over a pose that is not the setup pose (after the base animation), half weight.
  for (const anim of set.applied) {
    for (let blend = 0; blend < 4; blend++) {
      for (let direction = 0; direction < 2; direction++) {
        for (const time of [0.1, 0.45, 0.9, 1.2]) {
          const skeleton = new spine.Skeleton(data);
          skeleton.setToSetupPose();
          data.findAnimation(set.base).apply(skeleton, 0, set.baseTime, false, null, 1, 0, 0);
          const events = [];
          data.findAnimation(anim).apply(skeleton, time - 0.5, time, true, events, 0.5, blend, direction);
          skeleton.updateWorldTransform();
          result.applies.push({ anim, blend, direction, time, pose: record(skeleton), events: events.map(describeEvent) });
        }
      }
    }
  }
  out.fixtures.push(result);
  // The .skel our test writer made of the fixture (animations included) must play the same
  // under the published binary reader: the format our binary reader expects is the real one.
  const skelPath = path.join(fixtures, set.file.replace(/\.json$/, '.skel'));
  if (fs.existsSync(skelPath)) {
    const binary = placeRegions(new spine.SkeletonBinary(loader).readSkeletonData(new Uint8Array(fs.readFileSync(skelPath))));
    // Numbers within the tests' tolerance: the binary holds single-precision floats.
    const same = (a, b) => (typeof a === 'number' ? Math.abs(a - b) <= 1e-3
      : Array.isArray(a) ? Array.isArray(b) && a.length === b.length && a.every((v, i) => same(v, b[i]))
        : a && typeof a === 'object' ? Object.keys(a).every((k) => same(a[k], b[k])) : a === b);
    for (const s of set.scenarios) {
      if (!same(play(binary, s), play(data, s))) throw new Error(`${skelPath} plays ${s.name} differently from its JSON`);
    }
  }
}

fs.writeFileSync(path.join(fixtures, 'animation-expected.json'), JSON.stringify(out) + '\n');
for (const f of out.fixtures) console.log(f.file, f.scenarios.length, 'scenarios and', f.applies.length, 'applies');
