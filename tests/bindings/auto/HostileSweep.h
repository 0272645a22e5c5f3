#pragma once

// Hostile script against a binding module: every constructor, static function, method, getter and
// setter of each class is called from script with a table of bad values, on receivers of its own
// class, of another bound class and on plain objects. Refusals are fine (a thrown error or a log
// line); a crash, a sanitizer report, an uncaught native exception or a hang is not. Some values
// run script while native code converts them: their getters end objects (destroy), drop fresh
// objects and collect them, or run a test's own effect, so a call meets objects ended halfway
// through its conversion. The sweep counts its calls so it cannot pass by doing nothing.

#include <fcntl.h>
#include <unistd.h>

#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <iterator>
#include <string>
#include <utility>

#include <gtest/gtest.h>

#include "base/Log.h"
#include "bindings/auto/jsb_2d_auto.h"
#include "bindings/auto/jsb_assets_auto.h"
#include "bindings/auto/jsb_audio_auto.h"
#include "bindings/auto/jsb_dragonbones_auto.h"
#include "bindings/auto/jsb_editor_support_auto.h"
#include "bindings/auto/jsb_extension_auto.h"
#include "bindings/auto/jsb_geometry_auto.h"
#include "bindings/auto/jsb_gfx_auto.h"
#include "bindings/auto/jsb_gi_auto.h"
#include "bindings/auto/jsb_network_auto.h"
#include "bindings/auto/jsb_orvix_auto.h"
#include "bindings/auto/jsb_pipeline_auto.h"
#include "bindings/auto/jsb_render_auto.h"
#include "bindings/auto/jsb_scene_auto.h"
#include "bindings/auto/jsb_socketio_auto.h"
#include "bindings/auto/jsb_spine_auto.h"
#include "bindings/auto/jsb_websocket_auto.h"
#include "bindings/auto/jsb_xmlhttprequest_auto.h"

namespace ox::test {

// SWEEP: sweep(ns, names, extra, skip) calls every member of the named classes of ns and returns
// the number of calls made. `extra` are instances the constructors cannot make; `skip` lists
// "Class.member" names not to call (calls that legitimately wait).
inline constexpr const char *SWEEP = R"JS(
var HOSTILE = (function () {
  const sparse = []; sparse.length = 4e9;
  const trap = () => { throw new Error('trap'); };
  const proxy = new Proxy({}, {get: trap, set: trap, has: trap, ownKeys: trap, getOwnPropertyDescriptor: trap,
    defineProperty: trap, deleteProperty: trap, getPrototypeOf: trap, setPrototypeOf: trap, isExtensible: trap,
    preventExtensions: trap, apply: trap, construct: trap});
  const huge = 'x'.repeat(1 << 16);
  return [undefined, null, NaN, Infinity, -Infinity, -1, 2 ** 31, 2 ** 32, 2 ** 53, -(2 ** 53), -0, 1e308, -1e308,
    0.5, true, huge, '', 'http://127.0.0.1:9/x', {}, [], [1, 2, 3], sparse, proxy, function () {}, () => 1,
    Symbol('s'), 10n, -(2n ** 64n), {length: 4e9}, {x: NaN, y: Infinity, z: -1, width: 2 ** 31, size: 2 ** 53},
    new Uint8Array(4), new ArrayBuffer(0)];
})();
function membersOf(o) {
  const out = [];
  for (const name of Object.getOwnPropertyNames(o)) {
    if (name === 'constructor' || name === 'prototype' || name === 'length' || name === 'name' || name === 'caller' ||
        name === 'arguments' || name.startsWith('__')) continue;
    const d = Object.getOwnPropertyDescriptor(o, name);
    if (d) out.push([name, d]);
  }
  return out;
}
var sweepTimes = {};
var sweptMembers = 0; // members called, over every sweep of the script
// Side effects of the values that run script during a conversion. `sweepFresh` makes objects
// nobody keeps; `sweepEffect` is a test's own effect, run now and then.
var sweepFresh = [];
var sweepEffect = null;
var effectCount = 0;
function sideEffect(all) {
  const n = effectCount++;
  if (n % 7 === 0 && all.length) {
    const o = all[(n / 7 | 0) % all.length];
    try { if (o && typeof o.destroy === 'function') o.destroy(); } catch (e) {}
  }
  // Objects script ends here are mostly young: a young-generation collection frees them; now and
  // then a full one frees what lived longer.
  if (n % 97 === 0) __jsb_gc__(n % (97 * 8) === 0 ? undefined : {type: 'minor'});
  if (sweepEffect && n % 211 === 0) sweepEffect();
}
// Values whose reading runs side effects: a record whose every key does (and gives a fresh
// object or a value of the table), a list whose every element does, and a number that does.
function effectValues(all) {
  let i = 0;
  const next = () => {
    i++;
    if (i % 3 === 0 && sweepFresh.length) { try { return sweepFresh[i % sweepFresh.length](); } catch (e) { return null; } }
    return i % 2 ? all[i % Math.max(all.length, 1)] : HOSTILE[i % HOSTILE.length];
  };
  const record = new Proxy({}, {get(t, k) { sideEffect(all); return typeof k === 'symbol' ? undefined : next(); },
    has() { sideEffect(all); return true; }});
  const list = new Proxy([0, 1, 2, 3].map(next), {get(t, k) { sideEffect(all); return k === 'length' ? t.length : next(); }});
  const number = {valueOf() { sideEffect(all); return 1; }};
  return [record, list, number, {inner: record, list: [record, list]}];
}
// Lifetime cases. For every member that stores what it is given (a constructor, a setter, and
// every method the declarations say keeps what it is given, whatever its name: STORING_MEMBERS,
// the generator's own list): objects made fresh for the call, kept by nothing but the call,
// are let go of and collected, or ended (where they have destroy) and collected, halfway through
// its conversion (in a later key of a record literal, a later element of a list, a later
// argument). For every method and setter, whatever its declared hold: what it was given is let go
// of and collected once it returned. Then every getter of the receiver is read and a frame
// (`sweepFrame`, the test's own) runs. One maker at a time, so each class of object meets every
// position. Besides, every method is called on a fresh receiver, which is let go of while what it
// was given and what it returned are read (givenAndReturnedSweep).
var lifetimeCalls = {};
var sweepFrame = null;
var STORING_MEMBERS = new Set(); // "Class.member", set by the fixture from the generated modules
// The objects of a lifetime case are made fresh and kept by nothing else: a young-generation
// collection frees them (script objects of bound classes that script did not change are reclaimed
// there) at a hundredth of the cost of a full one, so every case can afford its own. Each member's
// cases end with a full collection, which also frees what an earlier case's objects left behind.
function collectFresh() { __jsb_gc__({type: 'minor'}); }
function dropFresh(made) {
  made.length = 0;
  collectFresh();
}
function endFresh(made) {
  for (const o of made) { try { if (o && typeof o.destroy === 'function' && !(o instanceof Array)) o.destroy(); } catch (e) {} }
  dropFresh(made);
}
var LIFETIME_CASES = [].concat(...[['let go of', dropFresh], ['ended', endFresh]].map(([how, end]) => [
  ['record literal, a later key: the earlier ones ' + how, (make, made) => [new Proxy({}, {
    get(t, k) { if (typeof k === 'symbol') return undefined; if (made.length >= 3) end(made); const o = make(); made.push(o); return o; },
    has() { return true; }})]],
  ['list, a later element: the earlier ones ' + how, (make, made) => {
    const list = [0, 1, 2];
    for (let i = 0; i < 3; i++) Object.defineProperty(list, i, {get() { if (i === 2) end(made); const o = make(); made.push(o); return o; }});
    return [list];
  }],
  ['arguments, a later one: the earlier ones ' + how, (make, made) => {
    const first = make(); made.push(first);
    return [first, {valueOf() { end(made); return 0; }}, make()];
  }],
]), [['stored, then let go of', (make, made) => { const o = make(); made.push(o); return [o]; }]]);
// Objects made after a case's collection take the memory it freed: a getter of the receiver
// answering one of them names an object that was freed while the receiver still named it.
var lifetimeFaults = [];
// Reads every getter of o (its accessors, and its get…, is… and has… methods of no arguments),
// noting one that answers an object of `junk` (or a list holding one) under `what`.
function readGetters(o, what, junk, attempt) {
  if (o === null || (typeof o !== 'object' && typeof o !== 'function')) return;
  const named = v => junk.includes(v) || (Array.isArray(v) && v.some(e => junk.includes(e)));
  for (let p = o; p && p !== Object.prototype && p !== Function.prototype; p = Object.getPrototypeOf(p)) {
    for (const [name, g] of membersOf(p)) {
      const read = g.get ? g.get : (typeof g.value === 'function' && /^(get|is|has)[A-Z_]/.test(name) ? g.value : null);
      if (read && named(attempt(read, o, []))) lifetimeFaults.push(what + ' then ' + name);
    }
  }
}
// Up to eight fresh objects of the maker, made after a collection: the heirs of what it freed.
// A maker answering the same object twice hands out a lasting object (its script object may be
// new, its native one is not): it makes no heirs.
function heirsOf(make, before) {
  const junk = [];
  for (let i = 0; i < 8; i++) {
    try { const o = make(); if (o !== null && typeof o === 'object' && !before.has(o) && !junk.includes(o)) junk.push(o); else break; } catch (e) { break; }
  }
  return junk.length > 1 ? junk : [];
}
function frameAfterReading() { if (sweepFrame) { try { sweepFrame(); } catch (e) {} } }
function lifetimeSweep(c, self, name, d, makers, attempt, cases) {
  for (const [, args] of cases) {
    for (const make of makers) {
      const made = [];
      // What the case made before its collection, weakly: a maker may answer an object that
      // lives on (a device's queue, the process-wide pipeline), which is no freed object's heir.
      const before = new WeakSet();
      const safeMake = () => {
        try { const o = make(); if (o !== null && (typeof o === 'object' || typeof o === 'function')) before.add(o); return o; } catch (e) { return null; }
      };
      const given = args(safeMake, made);
      if (d.set) attempt(d.set, self, given.slice(0, 1)); else if (d.value) attempt(d.value, self, given);
      lifetimeCalls[name] = (lifetimeCalls[name] || 0) + 1;
      given.length = 0;
      made.length = 0;
      collectFresh();
      readGetters(self, name, heirsOf(make, before), attempt);
      frameAfterReading();
    }
  }
}
// A fresh receiver for the members of c: one of c's own, else of a swept class derived from c,
// made with no arguments or a name, else one a maker of the test's makes; null when none can be.
function receiverMakerOf(c, classes) {
  for (const k of [c].concat(classes.map(([, k]) => k).filter(k => k !== c && k.prototype instanceof c))) {
    for (const args of [[], ['fresh']]) {
      try { if (Reflect.construct(k, args) instanceof c) return () => Reflect.construct(k, args); } catch (e) {}
    }
  }
  for (const make of sweepFresh) {
    try { if (make() instanceof c) return make; } catch (e) {}
  }
  return null;
}
// Every method, whatever hold it declares, on a fresh receiver given no object, one fresh object
// of each maker, or two: the receiver is let go of and collected, and every getter of what the
// call returned and of what it was given is read; then what it was given goes too, and the
// results are read again. A frame runs after each reading, so what the engine draws with meets
// the same ends.
function givenAndReturnedSweep(name, fn, freshReceiver, makers, attempt) {
  const shapes = [[]].concat(makers.map(make => [make]), makers.length ? [[makers[0], makers[makers.length - 1]]] : []);
  for (const shape of shapes) {
    const before = new WeakSet();
    const safeMake = make => {
      try { const o = make(); if (o !== null && (typeof o === 'object' || typeof o === 'function')) before.add(o); return o; } catch (e) { return null; }
    };
    let self = safeMake(freshReceiver);
    if (self === null || typeof self !== 'object') continue;
    const given = shape.map(safeMake);
    const result = attempt(fn, self, given);
    if (result !== null && typeof result === 'object') before.add(result);
    lifetimeCalls[name + ' (receiver dropped)'] = (lifetimeCalls[name + ' (receiver dropped)'] || 0) + 1;
    self = null;
    collectFresh();
    const heirs = heirsOf(freshReceiver, before);
    for (const o of given) readGetters(o, name + ' (receiver dropped) given', heirs, attempt);
    readGetters(result, name + ' (receiver dropped) result', heirs, attempt);
    frameAfterReading();
    given.length = 0;
    collectFresh();
    const givenHeirs = shape.length ? heirsOf(shape[0], before) : [];
    readGetters(result, name + ' (receiver and given dropped) result', givenHeirs.concat(heirs), attempt);
    frameAfterReading();
  }
}
function sweep(ns, names, extra, skip) {
  let calls = 0;
  const attempt = (fn, self, args) => { calls++; try { return fn.apply(self, args); } catch (e) { return undefined; } };
  const readOnce = o => {
    for (let p = o; p && p !== Object.prototype; p = Object.getPrototypeOf(p)) {
      for (const [, g] of membersOf(p)) if (g.get) attempt(g.get, o, []);
    }
  };
  const classes = names.map(n => [n, ns[n]]).filter(([n, c]) => typeof c === 'function');
  if (classes.length !== names.length) throw new Error('missing classes: ' + names.filter(n => typeof ns[n] !== 'function'));
  const instances = {};
  for (const [n, c] of classes) {
    instances[n] = [];
    try { instances[n].push(new c()); } catch (e) {}
  }
  for (const [n, list] of Object.entries(extra)) for (const o of list) if (o) (instances[n] = instances[n] || []).push(o);
  const all = [].concat(...Object.values(instances));
  const values = HOSTILE.concat(all.slice(0, 40), classes.map(([, c]) => c), effectValues(all));
  // Records whose every field (any accessor name of the swept classes) holds v, one level or
  // two deep, alone or in lists.
  const fields = new Set(['x', 'y', 'z', 'w', 'width', 'height', 'depth', 'position', 'normal', 'size']);
  for (const [, c] of classes) for (const [name, d] of membersOf(c.prototype)) if (d.get || d.set) fields.add(name);
  const record = v => { const o = {}; for (const f of fields) o[f] = v; return o; };
  const deep = new Map();
  const deepOf = v => {
    if (!deep.has(v)) {
      const r = record(v), list = [r, r, r, r], nested = record(r), nestedList = record(list);
      deep.set(v, [[r], [list], [nested], [nestedList], [[nested, nested]], [r, r, v], [[v]], [[v, v, v, v]]]);
    }
    return deep.get(v);
  };
  const shapes = v => [[v], [v, v], [0, v], ['a', v], [v, 0, 0, 0], [v, v, v, v, v, v, v, v, v]].concat(deepOf(v));
  // Constructors.
  for (const [n, c] of classes) {
    for (const v of values) for (const args of shapes(v)) {
      calls++;
      try { const o = Reflect.construct(c, args); if (instances[n].length < 3) instances[n].push(o); } catch (e) {}
    }
    attempt(c, undefined, []);
  }
  for (const [n, c] of classes) {
    const t0 = Date.now();
    sweepTimes[n] = 0;
    const own = instances[n];
    const freshReceiver = receiverMakerOf(c, classes);
    const other = all.find(o => !(o instanceof c));
    const receivers = own.concat([other, {}, Object.create(c.prototype)]);
    for (const [holder, members] of [[c, membersOf(c)], [c.prototype, membersOf(c.prototype)]]) {
      for (const [name, d] of members) {
        if (skip.includes(n + '.' + name)) continue;
        const m0 = Date.now();
        sweptMembers++;
        const recv = holder === c ? [c, {}, other] : receivers;
        for (const self of recv) {
          if (typeof d.value === 'function') {
            attempt(d.value, self, []);
            for (const v of values) for (const args of shapes(v)) attempt(d.value, self, args);
          }
          if (d.get) attempt(d.get, self, []);
          if (d.set) {
            for (const v of values) { attempt(d.set, self, [v]); for (const args of deepOf(v)) attempt(d.set, self, args); }
            attempt(d.set, self, []);
          }
        }
        const member = n + '.' + name;
        // Members that keep what they are given meet every case; the others, whatever their
        // hold says, the one a wrong declaration fails: given objects let go of once it returned.
        const lifetimes = holder !== c && own.length && (d.set || typeof d.value === 'function');
        if (lifetimes) {
          const storing = d.set || STORING_MEMBERS.has(member);
          lifetimeSweep(c, own[0], member, d, sweepFresh.concat([() => new c()]), attempt,
                        storing ? LIFETIME_CASES : LIFETIME_CASES.slice(-1));
        }
        const givenAndReturned = holder !== c && typeof d.value === 'function' && freshReceiver;
        if (givenAndReturned) givenAndReturnedSweep(member, d.value, freshReceiver, sweepFresh.concat([freshReceiver]), attempt);
        // One full collection ends the member's cases, freeing what their objects left behind.
        if (lifetimes || givenAndReturned) __jsb_gc__();
        if (Date.now() - m0 > 200) sweepTimes[n + '.' + name] = Date.now() - m0;
      }
    }
    // Constructors keep what they are given as their objects' own members do.
    if (typeof c === 'function' && !skip.includes(n + '.constructor')) {
      const made = [];
      for (const [, args] of LIFETIME_CASES) for (const make of sweepFresh) {
        calls++;
        try { const o = Reflect.construct(c, args(() => { try { return make(); } catch (e) { return null; } }, made)); if (o) readOnce(o); } catch (e) {}
        lifetimeCalls[n + '.constructor'] = (lifetimeCalls[n + '.constructor'] || 0) + 1;
        made.length = 0;
        collectFresh();
      }
      __jsb_gc__();
    }
    sweepTimes[n] = Date.now() - t0;
  }
  return calls;
}
)JS";

// Runs fn with the standard output (where log lines go) sent nowhere: a sweep's refusals log
// millions of lines, and keeping them cost more than the calls.
template <typename Fn>
void withoutStdout(Fn &&fn) {
    std::fflush(stdout);
    const int saved = ::dup(STDOUT_FILENO);
    const int nowhere = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (saved >= 0 && nowhere >= 0) ::dup2(nowhere, STDOUT_FILENO);
    fn();
    std::fflush(stdout);
    if (saved >= 0) {
        ::dup2(saved, STDOUT_FILENO);
        ::close(saved);
    }
    if (nowhere >= 0) ::close(nowhere);
}

// Runs a sweep with its refusal log lines kept out of the output: the number of calls made, or 0
// with the script's error reported.
template <typename Fixture>
double countedCalls(Fixture &test, const std::string &call) {
    std::string result;
    const int32_t level = Log::slogLevel;
#if !defined(__SANITIZE_ADDRESS__)
    // The refusals' lines go nowhere, and forming them took a third of a sweep. The sanitizer build
    // still forms them: there a fault in what a line reads (an ended object's name) is reported.
    Log::slogLevel = static_cast<int32_t>(LogLevel::FATAL);
#endif
    withoutStdout([&] { result = test.textOf("(function () { try { return String(" + call + "); }"
                                               " catch (e) { return 'threw ' + e + ' ' + e.stack; } })()"); });
    Log::slogLevel = level;
    if (result.rfind("threw", 0) == 0) ADD_FAILURE() << result;
    EXPECT_EQ(test.textOf("lifetimeFaults.join('; ')"), "") << "getters named objects freed after the call";
    // OX_SWEEP_TIMES=1 prints the milliseconds spent per class (and per slow member).
    if (std::getenv("OX_SWEEP_TIMES")) std::cerr << test.textOf("JSON.stringify(sweepTimes)") << "\n";
    // OX_SWEEP_LIFETIMES=1 prints the calls made, the members called and the lifetime cases run
    // per storing member (constructors as "Class.constructor").
    if (std::getenv("OX_SWEEP_LIFETIMES")) {
        std::cerr << "calls " << result << " members " << test.textOf("sweptMembers") << " lifetimes "
                  << test.textOf("JSON.stringify(lifetimeCalls)") << "\n";
    }
    return std::atof(result.c_str());
}

// While it lives, `folder` is the current folder, so that the relative paths a sweep hands out land
// there; at its end the runner's folder is current again and must hold what it held before.
class InFolder {
public:
    explicit InFolder(const std::filesystem::path &folder)
    : _runnerDir(std::filesystem::current_path()), _runnerEntries(entriesOf(_runnerDir)) {
        std::filesystem::current_path(folder);
    }
    ~InFolder() {
        std::filesystem::current_path(_runnerDir);
        EXPECT_EQ(entriesOf(_runnerDir), _runnerEntries) << "a sweep wrote beside the test runner";
    }
    InFolder(const InFolder &) = delete;
    InFolder &operator=(const InFolder &) = delete;

private:
    static std::ptrdiff_t entriesOf(const std::filesystem::path &folder) {
        return std::distance(std::filesystem::directory_iterator(folder), std::filesystem::directory_iterator());
    }
    std::filesystem::path _runnerDir;
    std::ptrdiff_t _runnerEntries;
};

// The members every generated module classifies as keeping what they are given, as the script
// value of STORING_MEMBERS.
inline std::string storingMembersScript() {
    const char *const *const tables[] = {
        jsb_orvix_storing_members, jsb_gfx_storing_members, jsb_network_storing_members, jsb_extension_storing_members,
        jsb_assets_storing_members, jsb_pipeline_storing_members, jsb_geometry_storing_members,
        jsb_scene_storing_members, jsb_gi_storing_members, jsb_render_storing_members, jsb_2d_storing_members,
        jsb_audio_storing_members, jsb_editor_support_storing_members, jsb_spine_storing_members,
        jsb_dragonbones_storing_members, jsb_websocket_storing_members, jsb_socketio_storing_members,
        jsb_xmlhttprequest_storing_members,
    };
    std::string list;
    for (const char *const *table : tables) {
        for (const char *const *member = table; *member; ++member) list += std::string(list.empty() ? "'" : ",'") + *member + "'";
    }
    return "STORING_MEMBERS = new Set([" + list + "]);";
}

// A script-test fixture that sweeps: the sweep script and the members that store are loaded at
// set-up.
template <typename Base>
class SweepFixture : public Base {
public:
    std::string textOf(const std::string &s) { return this->text(s); }

protected:
    void SetUp() override {
        Base::SetUp();
        this->eval(SWEEP);
        this->eval(storingMembersScript());
    }
    // Runs a sweep with its refusal log lines kept out of the output; the number of calls made.
    double sweepCalls(const std::string &call) { return countedCalls(*this, call); }
};

} // namespace ox::test
