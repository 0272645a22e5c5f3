#include "SurfaceRecorder.h"

#include <utility>
#include <vector>

#include "script/jswrapper/v8/ScriptEngine.h"
#include "script/jswrapper/v8/Value.h"
#include "bindings/manual/internal/ModulePlaces.h"

namespace ox::test::surface {
namespace {

// The script half of the recorder, installed on the global object under a name the walk skips.
// A snapshot holds every bound class reachable from the global object (directly, on a plain
// namespace object, or nested on another class's constructor) with the descriptors of its
// prototype's and constructor's own properties, and every other property of the global object
// and of the namespace objects. A diff of two snapshots names what changed, by identity of the
// functions behind each member. Hand-written classes carry no "__isJSB": the paths the tables name
// as such are passed in and walked as classes too.
constexpr const char *RECORDER = R"JS(
(function (unmarked) {
  const NAME = '__surfaceRecorder';
  const CTOR_OWN = new Set(['length', 'name', 'prototype', '__isJSB', 'arguments', 'caller']);
  const hasOwn = (o, n) => Object.prototype.hasOwnProperty.call(o, n);
  const isClass = (v, path) => typeof v === 'function' && (hasOwn(v, '__isJSB') || unmarked.includes(path));
  const kindOf = (d, statics) => {
    const base = (d.get || d.set) ? (d.get && d.set ? 'prop' : d.get ? 'get' : 'set')
                                  : typeof d.value === 'function' ? 'fn' : 'value';
    if (!statics) return base;
    return base === 'fn' ? 'static' : 'static-' + base;
  };
  const same = (a, b) => a.get === b.get && a.set === b.set && Object.is(a.value, b.value);
  const flagOk = C => {
    const d = Object.getOwnPropertyDescriptor(C, '__isJSB');
    return d && d.value === true && !d.writable && !d.enumerable && !d.configurable;
  };
  function snapshot() {
    const classes = new Map();
    const values = new Map();
    const protoPath = new Map();
    const seen = new Set();
    function walkClass(path, C) {
      seen.add(C);
      const rec = { ctor: C, proto: new Map(), statics: new Map() };
      classes.set(path, rec);
      const P = C.prototype;
      if (P && typeof P === 'object') {
        protoPath.set(P, path);
        for (const n of Object.getOwnPropertyNames(P)) {
          if (n !== 'constructor') rec.proto.set(n, Object.getOwnPropertyDescriptor(P, n));
        }
      }
      for (const n of Object.getOwnPropertyNames(C)) {
        if (CTOR_OWN.has(n)) continue;
        const d = Object.getOwnPropertyDescriptor(C, n);
        if (!d.get && !d.set && isClass(d.value, path + '.' + n) && !seen.has(d.value)) walkClass(path + '.' + n, d.value);
        else rec.statics.set(n, d);
      }
    }
    const g = globalThis;
    for (const n of Object.getOwnPropertyNames(g)) {
      if (n === NAME) continue;
      const d = Object.getOwnPropertyDescriptor(g, n);
      values.set('global.' + n, d);
      if (d.get || d.set) continue;
      const v = d.value;
      if (isClass(v, n) && !seen.has(v)) { values.delete('global.' + n); walkClass(n, v); continue; }
      if (v && typeof v === 'object' && v !== g && Object.getPrototypeOf(v) === Object.prototype) {
        for (const m of Object.getOwnPropertyNames(v)) {
          const e = Object.getOwnPropertyDescriptor(v, m);
          if (!e.get && !e.set && isClass(e.value, n + '.' + m) && !seen.has(e.value)) walkClass(n + '.' + m, e.value);
          else values.set(n + '.' + m, e);
        }
      }
    }
    return { classes, values, protoPath };
  }
  function parentOf(rec, snap) {
    const P = rec.ctor.prototype;
    const up = P && typeof P === 'object' ? Object.getPrototypeOf(P) : null;
    if (!up || up === Object.prototype) return 'none';
    return snap.protoPath.get(up) || '?';
  }
  function diff(a, b) {
    const out = [];
    for (const [path, rec] of b.classes) {
      const old = a.classes.get(path);
      const fresh = !old || old.ctor !== rec.ctor;
      const lines = [];
      for (const [side, tag, statics] of [['proto', 'M', false], ['statics', 'S', true]]) {
        const before = fresh ? new Map() : old[side];
        for (const [n, d] of rec[side]) {
          const o = before.get(n);
          if (!o) lines.push([tag, path, n, kindOf(d, statics), 'add']);
          else if (!same(o, d)) lines.push([tag, path, n, kindOf(d, statics), 'replace']);
        }
        for (const [n, d] of before) if (!rec[side].has(n)) lines.push([tag, path, n, kindOf(d, statics), 'remove']);
      }
      if (fresh) out.push(['C', path, parentOf(rec, b), flagOk(rec.ctor) ? '1' : '0']);
      else if (lines.length) out.push(['X', path]);
      out.push(...lines);
    }
    for (const path of a.classes.keys()) if (!b.classes.has(path)) out.push(['R', path]);
    for (const [n, d] of b.values) {
      const o = a.values.get(n);
      if (!o) out.push(['V', n, kindOf(d, false), 'add']);
      else if (!same(o, d)) out.push(['V', n, kindOf(d, false), 'replace']);
    }
    for (const [n, d] of a.values) if (!b.values.has(n)) out.push(['V', n, kindOf(d, false), 'remove']);
    return out.map(l => l.join('\t')).join('\n');
  }
  let last = null;
  const api = {
    before() { last = snapshot(); },
    after() { const now = snapshot(); const text = diff(last, now); last = null; return text; },
    describe(path) {
      let C = globalThis;
      for (const n of path.split('.')) C = C == null ? undefined : C[n];
      if (typeof C !== 'function') return '';
      const out = [];
      for (const n of Object.getOwnPropertyNames(C.prototype || {})) {
        if (n !== 'constructor') out.push(['M', n, kindOf(Object.getOwnPropertyDescriptor(C.prototype, n), false)]);
      }
      for (const n of Object.getOwnPropertyNames(C)) {
        if (CTOR_OWN.has(n)) continue;
        const d = Object.getOwnPropertyDescriptor(C, n);
        if (!d.get && !d.set && isClass(d.value, path + '.' + n)) continue;
        out.push(['S', n, kindOf(d, true)]);
      }
      return out.map(l => l.join('\t')).join('\n');
    },
  };
  Object.defineProperty(globalThis, NAME, { value: api, enumerable: false, configurable: true });
})
)JS";

std::vector<std::string> &unmarkedPaths() {
    static std::vector<std::string> paths;
    return paths;
}

std::map<std::string, std::string> &changes() {
    static std::map<std::string, std::string> recorded;
    return recorded;
}

std::string evalText(const std::string &source) {
    se::Value result;
    se::ScriptEngine::getInstance()->evalString(source.c_str(), static_cast<uint32_t>(source.size()), &result);
    return result.isString() ? result.toString() : std::string();
}

void installRecorder() {
    se::Value present;
    se::ScriptEngine::getInstance()->evalString("typeof __surfaceRecorder", 0, &present);
    if (present.isString() && present.toString() == "object") return;
    // Paths are names joined by dots, taken from the table files: no quote to escape.
    std::string list;
    for (const auto &path : unmarkedPaths()) list += (list.empty() ? "'" : ",'") + path + "'";
    const std::string source = std::string(RECORDER) + "([" + list + "]);";
    se::ScriptEngine::getInstance()->evalString(source.c_str(), static_cast<uint32_t>(source.size()));
}

template <size_t I>
bool recordedRegistration(se::Object *global) {
    const auto &place = jsb_internal::modulePlaces()[I];
    installRecorder();
    evalText("__surfaceRecorder.before()");
    const bool ok = place.registrar(global);
    changes()[place.name] = evalText("__surfaceRecorder.after()");
    return ok;
}

template <size_t... I>
void queueAll(se::ScriptEngine *engine, std::index_sequence<I...> /*places*/) {
    // The start-up list passes over a place whose module is not in this build.
    ((jsb_internal::modulePlaces()[I].registrar ? engine->addRegisterCallback(&recordedRegistration<I>) : void()),
     ...);
}

} // namespace

void queueRecordedRegistrations(se::ScriptEngine *engine, std::vector<std::string> unmarked) {
    changes().clear();
    unmarkedPaths() = std::move(unmarked);
    jsb_internal::addModuleCleanupHooks(engine);
    queueAll(engine, std::make_index_sequence<jsb_internal::MODULE_PLACE_COUNT>{});
}

const std::map<std::string, std::string> &recordedChanges() { return changes(); }

std::string describeNow(const std::string &path) {
    // Paths are names joined by dots, taken from the table files: no quote to escape.
    return evalText("__surfaceRecorder.describe('" + path + "')");
}

void forgetRecording() {
    changes().clear();
    evalText("delete globalThis.__surfaceRecorder, ''");
}

} // namespace ox::test::surface
