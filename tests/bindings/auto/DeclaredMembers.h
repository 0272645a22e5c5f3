#pragma once

// What the declarations say of every member (bindgen's member tables, jsb_<module>_members), held
// against what the members do when script calls them:
// - refusals: each member is called with values of its arguments' kinds that it takes, then with
//   each value the shared conversion rules also take (null for an object, 2.7 or '4' for an
//   integer, a null entry in a list of objects, ...) in one argument at a time; a call refused
//   ("Failed to invoke") where the first was not is a refusal, and every refusal must be one the
//   declarations name, as every named one must be made; a field is set to each value of its
//   kind (its native type's, jsb_<module>_field_kinds) over what it holds, and set back;
// - views and copies: a getter declared a view (or reading a record field) gives the same object
//   each time and writing it changes what the next read gives; one declared a copy gives objects
//   of their own; both on a receiver of its class and of every class derived from it;
// - arguments: an array or object handed to a member is as it was after the call, unless the
//   member declares that argument an output;
// - the pointer rule: an object holding no native object (a plain object) is taken as null
//   wherever an object of a class is: an argument, a list element, a field;
// - integers: every integer field and property reads back what its declared kind's conversion
//   makes of -1, 2^31, 2^32 + 5 and 2^53.
// Calls run on the objects the fixture names (`AUDIT_OBJECTS`), keyed by class path.

#include <cstdint>
#include <cstdlib>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "bindings/auto/jsb_2d_auto.h"
#include "bindings/auto/jsb_assets_auto.h"
#include "bindings/auto/jsb_audio_auto.h"
#include "bindings/auto/jsb_dop_auto.h"
#include "bindings/auto/jsb_dragonbones_auto.h"
#include "bindings/auto/jsb_editor_support_auto.h"
#include "bindings/auto/jsb_extension_auto.h"
#include "bindings/auto/jsb_fonts_auto.h"
#include "bindings/auto/jsb_geometry_auto.h"
#include "bindings/auto/jsb_gfx_auto.h"
#include "bindings/auto/jsb_gi_auto.h"
#include "bindings/auto/jsb_global_auto.h"
#include "bindings/auto/jsb_network_auto.h"
#include "bindings/auto/jsb_objc_bridge_auto.h"
#include "bindings/auto/jsb_orvix_auto.h"
#include "bindings/auto/jsb_pipeline_auto.h"
#include "bindings/auto/jsb_render_auto.h"
#include "bindings/auto/jsb_scene_auto.h"
#include "bindings/auto/jsb_script_native_bridge_auto.h"
#include "bindings/auto/jsb_socketio_auto.h"
#include "bindings/auto/jsb_spine_auto.h"
#include "bindings/auto/jsb_text_codecs_auto.h"
#include "bindings/auto/jsb_websocket_auto.h"
#include "bindings/auto/jsb_xmlhttprequest_auto.h"

namespace ox::test {

// Every generated module, in the order the sweeps take them (DeclaredMembersTest holds the list
// against the declarations on disk, so a module added there is swept too).
#define OX_DECLARED_MODULES(X)                                                                           \
    X(orvix) X(gfx) X(network) X(extension) X(assets) X(pipeline) X(geometry) X(scene) X(gi) X(render) \
    X(2d) X(audio) X(editor_support) X(spine) X(dragonbones) X(websocket) X(socketio) X(xmlhttprequest) \
    X(dop) X(fonts) X(global) X(objc_bridge) X(script_native_bridge) X(text_codecs)

struct DeclaredModule {
    const char *name;
    const char *members;           // bindgen's member table (jsb_<module>_members)
    const char *const *fieldKinds; // class path, field, kind, ..., null (jsb_<module>_field_kinds)
};
#define OX_DECLARED_MODULE_ENTRY(module) DeclaredModule{#module, jsb_##module##_members, jsb_##module##_field_kinds},
inline const DeclaredModule DECLARED_MODULES[] = {OX_DECLARED_MODULES(OX_DECLARED_MODULE_ENTRY)};
#undef OX_DECLARED_MODULE_ENTRY

// Every generated module's member table, as one script array literal.
inline std::string declaredMemberTables() {
    std::string all = "[";
    for (const DeclaredModule &module : DECLARED_MODULES) all += std::string(all.size() > 1 ? "," : "") + module.members;
    return all + "]";
}

// Every generated module's field kinds, as one script array of [class path, field, kind].
inline std::string declaredFieldKinds() {
    std::string all = "[";
    for (const DeclaredModule &module : DECLARED_MODULES) {
        for (const char *const *at = module.fieldKinds; *at; at += 3) {
            all += std::string(all.size() > 1 ? "," : "") + "['" + at[0] + "','" + at[1] + "','" + at[2] + "']";
        }
    }
    return all + "]";
}

inline constexpr const char *AUDIT = R"JS(
var AUDIT = (function () {
  // What the shared rules take for each kind: the value a member is first given, and the others,
  // each with the name a declared refusal gives it.
  const BASE = {integer: () => 0, enum: () => 0, number: () => 0, flag: () => false, text: () => 'a',
    objects: () => [], 'nullable-objects': () => [], numbers: () => [], record: () => ({}), records: () => [],
    bytes: () => new ArrayBuffer(64), function: () => function () {}, handle: () => 0, any: () => undefined};
  // Numbers past the ranges native code bounds (signs, 32 bits, counts and sizes), and texts that
  // name places outside the game's folders: a refusal of any of them is a bound native code sets.
  const RANGE = [[-1, 'negative'], [2 ** 31, '2**31'], [2 ** 32, '2**32'], [1e9, '1e9']];
  let absolutePath = '/';
  const OTHERS = {
    // Fractions and texts that convert to the first value's 0, so that only a conversion refusing
    // them refuses; the range values and 1e10 try the range.
    integer: [[0.5, 'fraction'], ...RANGE, [1e10, 'huge'], [NaN, 'nan'], ['0', 'text-number'], [null, 'null']],
    number: [[NaN, 'nan'], ['0', 'text-number'], [null, 'null'], ...RANGE, [-1e10, 'huge']],
    flag: [[null, 'null'], ['x', 'text-number']],
    text: [[4, 'text-number'], [null, 'null'], ['..', 'dot-dot'], [() => absolutePath, 'absolute-path'], ['', 'empty']],
    // An object holding no native object converts as null does (the pointer rule): each such value
    // names the value it must be taken as, and the report holds the two calls against each other.
    object: [[null, 'null'], [undefined, 'null'], [{}, 'plain', 'null']],
    objects: [[[null], 'null-entry'], [[{}], 'plain-entry', 'null-entry']],
    'nullable-objects': [[[null], 'null-entry'], [[{}], 'plain-entry', 'null-entry']],
    numbers: [[[0.5], 'fraction'], [['0'], 'text-number'], [[NaN], 'nan']],
    function: [[null, 'null']],
    // Any number native code did not issue is made up; an object is no handle, nor is a bound
    // object (the receiver) of a class the member does not take.
    handle: [[12345, 'made-up'], [12345n, 'made-up'], ...RANGE.map(([v]) => [v, 'made-up']), [{}, 'object'],
      [self => self, 'object']],
  };
  OTHERS.enum = OTHERS.integer;
  // A copy of a list or plain object value for each call: a member writing into what it is
  // given (an output) would otherwise change the value the next member is given.
  const fresh = v => Array.isArray(v) ? v.map(fresh)
    : v !== null && typeof v === 'object' && Object.getPrototypeOf(v) === Object.prototype ? {...v} : v;
  const at = path => path.split('.').reduce((o, k) => (o === undefined || o === null ? undefined : o[k]),
    path.startsWith('global') ? {global: globalThis} : globalThis);
  const split = text => { const i = text.indexOf(':'); return i < 0 ? [text, null] : [text.slice(0, i), text.slice(i + 1)]; };
  let instances = {};
  let made = null; // class path -> the argument kinds of its script constructor's forms
  // Receivers are objects holding a native object (__hasNativeObject, the fixture's): a call on
  // one without does nothing, and so refuses nothing.
  const live = o => o !== null && o !== undefined && __hasNativeObject(o);
  function objectsOf(path) {
    if (!(path in instances)) {
      instances[path] = [];
      const c = at(path);
      for (const form of (made && made.get(path)) || []) {
        if (typeof c !== 'function') break;
        try { const o = Reflect.construct(c, form.map(base)); if (live(o)) { instances[path].push(o); break; } } catch (e) {}
      }
    }
    return instances[path].filter(live);
  }
  function know(tables) {
    if (made) return;
    made = new Map();
    for (const table of tables) for (const entry of table) {
      if (!entry.made) continue;
      const forms = entry.members.filter(m => m.k === 'ctor').map(m => m.a || []);
      made.set(entry.c, forms.length ? forms : [[]]);
    }
  }
  function base(kindText) {
    const [kind, path] = split(kindText);
    if (kind === 'object') { const own = path ? objectsOf(path) : []; return own.length ? own[0] : null; }
    return (BASE[kind] || (() => undefined))();
  }
  // The calls made, by marker; the fixture reads which of them were refused from the log.
  const calls = [];
  function call(entry, self, member, args, place, value, twin) {
    const id = calls.length;
    calls.push({c: entry.c, m: member.m, k: member.k, place, value, n: args.length, twin});
    console.error('@@call ' + id);
    try {
      if (member.k === 'ctor') Reflect.construct(at(entry.c), args);
      else if (member.k === 'prop' || member.k === 'static-prop') {
        const d = describe(self, member.m);
        if (d && d.set) d.set.call(self, args[0]);
      } else if (typeof self[member.m] === 'function') self[member.m].apply(self, args);
    } catch (e) {}
    console.error('@@end');
  }
  function describe(o, name) {
    for (let p = o; p; p = Object.getPrototypeOf(p)) { const d = Object.getOwnPropertyDescriptor(p, name); if (d) return d; }
    return undefined;
  }
  function receiverOf(entry, member) {
    if (entry.object || member.k === 'static' || member.k === 'static-prop' || member.k === 'ctor') return at(entry.c);
    const own = objectsOf(entry.c);
    return own.length ? own[0] : undefined;
  }
  // The kinds of a member's arguments; a field's setter takes one value of its field's kind.
  const argKinds = member => member.field ? (member.fk ? [member.fk] : []) : (member.a || []);
  function refusals(tables, skip) {
    know(tables);
    for (const table of tables) for (const entry of table) for (const member of entry.members) {
      if (member.untyped || skip.includes(entry.c + '.' + member.m)) continue;
      if ((member.k === 'prop' || member.k === 'static-prop') && (!member.set || (member.field && !member.fk))) continue;
      const self = receiverOf(entry, member);
      if (self === undefined || self === null) continue;
      const kinds = argKinds(member);
      // A field is given each value over what it holds, and set back after: what it holds is
      // what the first call takes (a handle holding none reads undefined, and is set by 0).
      const held = member.field ? describe(self, member.m) : undefined;
      let was = held && held.get ? held.get.call(self) : undefined;
      if (was === undefined && member.fk === 'handle') was = 0;
      const restore = held && held.set ? () => { try { held.set.call(self, was); } catch (e) {} } : () => {};
      const args = member.field ? [was] : kinds.map(base);
      call(entry, self, member, args, 0, 'base');
      restore();
      kinds.forEach((kindText, i) => {
        const byName = {};
        for (const [value, name, takenAs] of OTHERS[split(kindText)[0]] || []) {
          const given = args.slice();
          given[i] = typeof value === 'function' ? value(self) : fresh(value);
          byName[name] = byName[name] === undefined ? calls.length : byName[name];
          call(entry, self, member, given, i + 1, name, takenAs === undefined ? undefined : byName[takenAs]);
          restore();
        }
      });
    }
    return calls.length;
  }
  // The calls refused (their markers' ids) against what the declarations name; `unpaired` are
  // the refused calls whose log names no function (the pair) and no count.
  function report(tables, refused, unpaired) {
    const declared = new Map();
    // Forms of one name and count: the call reaches whichever converts first, so a refusal of one
    // of them need not be met.
    const forms = new Map();
    for (const table of tables) for (const entry of table) for (const member of entry.members) {
      const form = [entry.c, member.m, argKinds(member).length].join('|');
      forms.set(form, (forms.get(form) || 0) + 1);
      for (const [place, value, reason, why, when] of member.refuses || []) {
        declared.set([form, place, value].join('|'), {reason, when, form});
      }
    }
    const refusedIds = new Set(refused);
    const baseRefused = new Set();
    calls.forEach((c, id) => { if (c.value === 'base' && refusedIds.has(id)) baseRefused.add([c.c, c.m, c.n].join('|')); });
    const seen = new Set();
    const faults = [];
    for (const id of unpaired || []) {
      const c = calls[id];
      faults.push('refusal without the conversion pair: ' + c.c + '.' + c.m + ' (' + c.n + ' arguments) argument ' + c.place + ' ' + c.value);
    }
    calls.forEach((c, id) => {
      if (c.value === 'base' || baseRefused.has([c.c, c.m, c.n].join('|'))) return;
      if (c.twin !== undefined) {
        if (refusedIds.has(id) !== refusedIds.has(c.twin)) {
          faults.push((refusedIds.has(id) ? 'refuses' : 'takes') + ' an object without native object (' + c.value + ')' +
                      ' where it ' + (refusedIds.has(c.twin) ? 'refuses ' : 'takes ') + calls[c.twin].value + ': ' +
                      c.c + '.' + c.m + ' argument ' + c.place);
        }
        return;
      }
      const key = [c.c, c.m, c.n, c.place, c.value].join('|');
      if (refusedIds.has(id)) {
        seen.add(key);
        if (!declared.has(key)) faults.push('undeclared refusal: ' + c.c + '.' + c.m + ' argument ' + c.place + ' ' + c.value);
      }
    });
    const tried = new Set(calls.filter(c => c.value !== 'base' && c.value !== 'probe' && !baseRefused.has([c.c, c.m, c.n].join('|')))
      .map(c => [c.c, c.m, c.n, c.place, c.value].join('|')));
    for (const [key, d] of declared) {
      // A refusal made only when something else holds is not one these calls meet.
      if (tried.has(key) && !seen.has(key) && !d.when && forms.get(d.form) === 1) {
        faults.push('declared refusal not made: ' + key.split('|').join(' '));
      }
    }
    return {faults, unreached: [...declared.keys()].filter(k => !tried.has(k)), baseRefused: [...baseRefused]};
  }
  // Getters: a view (declared, or a record field) gives the same object while it lives and its
  // writes reach the next read; a copy gives an object of its own each time. A getter giving an
  // object of a value class without declaring which is a fault too.
  const valueClasses = tables => new Set([].concat(...tables.map(t => t.filter(e => e.value).map(e => at(e.c)))));
  function numberIn(o) {
    if (typeof o.underlyingData === 'function') {
      try { const bytes = o.underlyingData(); if (bytes && bytes.byteLength >= 4) return {read: x => new Float32Array(x.underlyingData())[0], write: (x, v) => { new Float32Array(x.underlyingData())[0] = v; }}; } catch (e) {}
    }
    for (let p = Object.getPrototypeOf(o); p && p !== Object.prototype; p = Object.getPrototypeOf(p)) {
      for (const name of Object.getOwnPropertyNames(p)) {
        const d = Object.getOwnPropertyDescriptor(p, name);
        if (d && d.get && d.set) {
          let v; try { v = d.get.call(o); } catch (e) { continue; }
          if (typeof v === 'number' && Number.isFinite(v)) return {read: x => x[name], write: (x, w) => { x[name] = w; }};
        }
      }
    }
    return null;
  }
  // The class paths of a class and of every class of the tables derived from it.
  function derivedPaths(tables, path) {
    const base = at(path);
    if (typeof base !== 'function') return [path];
    const out = [path];
    for (const table of tables) for (const entry of table) {
      const c = entry.object ? undefined : at(entry.c);
      if (entry.c !== path && typeof c === 'function' && c.prototype instanceof base) out.push(entry.c);
    }
    return out;
  }
  function getters(tables, skip) {
    know(tables);
    const values = valueClasses(tables);
    const isValue = v => v !== null && typeof v === 'object' && values.has(v.constructor);
    const faults = [];
    let checked = 0;
    for (const table of tables) for (const entry of table) for (const member of entry.members) {
      if (!member.get || entry.object || member.k !== 'prop' || skip.includes(entry.c + '.' + member.m)) continue;
      // On a receiver of the declaring class and of every script class derived from it: a getter
      // inherited gives what it gives on its own class.
      for (const path of derivedPaths(tables, entry.c)) for (const self of objectsOf(path)) {
        const d = describe(self, member.m);
        if (!d || !d.get) continue;
        let first, second;
        try { first = d.get.call(self); second = d.get.call(self); } catch (e) { continue; }
        if (!isValue(first)) continue;
        const name = entry.c + '.' + member.m + (path === entry.c ? '' : ' (on a ' + path + ')');
        if (!member.r) { faults.push(name + ' gives a value without declaring a view or a copy'); break; }
        checked++;
        const number = numberIn(first);
        if (member.r === 'copy') {
          if (first === second) faults.push(name + ' is declared a copy but gives the same object twice');
          if (number) {
            const was = number.read(second);
            number.write(first, was + 1);
            if (number.read(d.get.call(self)) !== was) faults.push(name + ' is declared a copy but a write reached the next read');
          }
        } else {
          if (first !== second) faults.push(name + ' is declared a view but gives a new object each time');
          if (number) {
            const was = number.read(first);
            number.write(first, was + 1);
            const now = number.read(d.get.call(self));
            number.write(first, was);
            if (now !== Math.fround(was + 1) && now !== was + 1) faults.push(name + ' is declared a view but a write did not reach the next read');
          }
        }
        break;
      }
    }
    return {faults, checked};
  }
  // Arguments: an array or object handed to a member is as it was once the call returns, unless
  // the member declares it an output.
  const PROBES = {
    record: () => ({probe: 1}), records: () => [{probe: 1}], objects: () => [], 'nullable-objects': () => [null],
    numbers: () => [1, 2], 'typed-array': () => new Float32Array([1, 2, 3, 4]), bytes: () => new Float32Array([1, 2, 3, 4]),
  };
  const snapshot = v => {
    try {
      return ArrayBuffer.isView(v) ? Array.from(new Uint8Array(v.buffer, v.byteOffset, v.byteLength)).join() : JSON.stringify(v);
    } catch (e) { return 'unreadable: ' + e; } // a detached buffer
  };
  function argumentsLeftAlone(tables, skip) {
    know(tables);
    const faults = [];
    let checked = 0;
    for (const table of tables) for (const entry of table) for (const member of entry.members) {
      if (member.untyped || skip.includes(entry.c + '.' + member.m) || member.k === 'prop' && !member.set) continue;
      const self = receiverOf(entry, member);
      if (self === undefined || self === null) continue;
      (member.a || []).forEach((kindText, i) => {
        const probe = PROBES[split(kindText)[0]];
        if (!probe || (member.outputs || []).includes(i + 1)) return;
        const args = (member.a || []).map(base);
        args[i] = probe();
        const before = snapshot(args[i]);
        call({c: entry.c}, self, member, args, i + 1, 'probe');
        checked++;
        if (snapshot(args[i]) !== before) {
          faults.push(entry.c + '.' + member.m + ' changed its argument ' + (i + 1) + ': ' + before + ' became ' + snapshot(args[i]));
        }
      });
    }
    return {faults, checked};
  }
  // Pointer fields and lists of them (record fields and properties over one; the properties that
  // declare what they take meet the refusal sweep instead): an object holding no native object is
  // stored as null, as null is. A field read as null or as an object of a class that is no value
  // class, and reading null or a bound object after {}, names an object; a list field that reads
  // [null] back after [null] is a list of them. Each is set back to what it held.
  function pointerFields(tables, skip) {
    know(tables);
    const values = valueClasses(tables);
    const names = v => v === null || (typeof v === 'object' && !Array.isArray(v) && live(v) && !values.has(v.constructor));
    const show = v => Array.isArray(v) ? '[' + v.map(show).join() + ']' : v === null ? 'null' : typeof v === 'object' ? 'an object' : String(v);
    const faults = [];
    let checked = 0;
    for (const table of tables) for (const entry of table) for (const member of entry.members) {
      // Properties declaring what they take meet the refusal sweep's plain objects already.
      if (!member.get || !member.set || entry.object || member.k !== 'prop' || member.manual ||
          (member.a && member.a.length) || skip.includes(entry.c + '.' + member.m)) continue;
      const self = objectsOf(entry.c)[0];
      const d = self && describe(self, member.m);
      if (!d || !d.get || !d.set) continue;
      const name = entry.c + '.' + member.m;
      try {
        const was = d.get.call(self);
        if (Array.isArray(was)) {
          d.set.call(self, [null]);
          const probe = d.get.call(self);
          if (Array.isArray(probe) && probe.length === 1 && probe[0] === null) {
            d.set.call(self, [{}]);
            const now = d.get.call(self);
            checked++;
            if (show(now) !== '[null]') faults.push(name + ': [{}] reads back ' + show(now));
          }
          d.set.call(self, was);
        } else if (names(was)) {
          d.set.call(self, {});
          const now = d.get.call(self);
          // A field of another kind (a variant) takes the plain object as it is: not a pointer.
          if (now === null || live(now)) {
            checked++;
            if (now !== null) faults.push(name + ': {} reads back ' + show(now));
          }
          d.set.call(self, was);
        }
      } catch (e) {
        faults.push(name + ' threw ' + e);
      }
    }
    return {faults, checked};
  }
  // Integer members (fields and properties, by the kind each declares): -1, 2^31, 2^32 + 5 and
  // 2^53 set, then read back as that kind's conversion gives them. A value the member declares it
  // refuses (negative, huge) is left out, and so is the read back of a member declaring that its
  // setter stores something else (`stores`, `departs`). Each is set back to what it held.
  const INT_VALUES = [[-1, 'negative'], [2 ** 31, 'huge'], [2 ** 32 + 5, 'huge'], [2 ** 53, 'huge']];
  const BITS = {int8: 8, uint8: 8, int16: 16, uint16: 16, int32: 32, uint32: 32, int64: 64, uint64: 64, size: 64, enum: 32};
  function intAs(kind, v) {
    const bits = BITS[kind];
    // 32 bits and narrower, signed: outside the 32-bit range the lowest 32-bit value.
    if (kind.startsWith('int') && bits <= 32) {
      return Number(BigInt.asIntN(bits, BigInt(v >= 2 ** 31 || v < -(2 ** 31) ? -(2 ** 31) : Math.trunc(v))));
    }
    const n = BigInt(Math.trunc(v));
    if (kind === 'enum') return Number(BigInt.asIntN(32, BigInt.asUintN(64, n)));
    if (kind === 'int64') return Number(BigInt.asIntN(64, n));
    if (kind === 'uint64') return BigInt.asUintN(64, n);
    return Number(BigInt.asUintN(bits, n));
  }
  function integers(tables, skip) {
    know(tables);
    const faults = [];
    let checked = 0;
    for (const table of tables) for (const entry of table) for (const member of entry.members) {
      if (!member.i || !member.get || !member.set || entry.object || member.k !== 'prop' || member.manual ||
          skip.includes(entry.c + '.' + member.m)) continue;
      const self = objectsOf(entry.c)[0];
      const d = self && describe(self, member.m);
      if (!d || !d.get || !d.set) continue;
      const refused = new Set((member.refuses || []).filter(r => r[0] === 1).map(r => r[1]));
      const name = entry.c + '.' + member.m + ' (' + member.i + ')';
      try {
        const was = d.get.call(self);
        const got = [], expected = [];
        for (const [value, valueName] of INT_VALUES) {
          if (refused.has(valueName)) continue;
          d.set.call(self, value);
          got.push(d.get.call(self));
          expected.push(intAs(member.i, value));
        }
        d.set.call(self, was);
        if (member.st || member.dp) continue;
        checked++;
        if (got.some((g, k) => g !== expected[k])) faults.push(name + ': read back ' + got.join() + ', not ' + expected.join());
      } catch (e) {
        faults.push(name + ' threw ' + e);
      }
    }
    return {faults, checked};
  }
  // The kind of every field a generated setter sets ([class path, field, kind], ...), from the
  // generated field tables.
  function fieldKinds(tables, kinds) {
    const byName = new Map(kinds.map(([c, m, kind]) => [c + '.' + m, kind]));
    for (const table of tables) for (const entry of table) for (const member of entry.members) {
      if (member.field && byName.has(entry.c + '.' + member.m)) member.fk = byName.get(entry.c + '.' + member.m);
    }
  }
  return {refusals, report, getters, argumentsLeftAlone, pointerFields, integers, objectsOf, fieldKinds,
          setObjects: map => { instances = {}; for (const k in map) instances[k] = map[k].filter(o => o); },
          // An absolute path inside the test's own folder: members that write or remove files
          // given one touch nothing else.
          setAbsolutePath: path => { absolutePath = path; }};
})();
)JS";

// The calls that were refused, from the log of an audit, as two script arrays of their ids: all
// of them (the lines between a call's marker and its end report a failed invocation), then those
// among them that named no function and no argument count: every refusal prints the pair
// ("jsb: ERROR: File ... Function: <name>" and what was refused) or the count line.
inline std::string refusedCallIds(const std::string &log) {
    std::istringstream in(log);
    std::string line;
    std::string ids;
    std::string unpaired;
    std::string current;
    bool refused = false;
    bool paired = false;
    const auto add = [](std::string &list, const std::string &id) { list += (list.empty() ? "" : ",") + id; };
    while (std::getline(in, line)) {
        if (const auto at = line.find("@@call "); at != std::string::npos) {
            current = line.substr(at + 7);
            refused = paired = false;
        } else if (line.find("@@end") != std::string::npos) {
            if (refused && !current.empty()) add(ids, current);
            if (refused && !paired && !current.empty()) add(unpaired, current);
            current.clear();
        } else if (!current.empty()) {
            if (line.find("Failed to invoke") != std::string::npos) refused = true;
            if (line.find("jsb: ERROR: File ") != std::string::npos || line.find("wrong number of arguments") != std::string::npos ||
                line.find("Illegal arguments for construction") != std::string::npos) {
                paired = true;
            }
        }
    }
    return "[" + ids + "], [" + unpaired + "]";
}

} // namespace ox::test
