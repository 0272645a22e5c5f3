#include "bindings/auto/jsb_audio_conversions.h"

#include <memory>

#include "script/jswrapper/v8/AutoHandleScope.h"
#include "script/jswrapper/v8/ScriptEngine.h"

namespace ox::bindgen {

namespace {

// The audio engine drops its callbacks when it ends. The engine ends it before the script VM
// goes; a VM that ends on its own (torn down without the engine) ends it too, first, so no
// callback outlives the functions it holds.
void endAudioWithTheVM() {
    static se::ScriptEngine *hooked = nullptr;
    se::ScriptEngine *engine = se::ScriptEngine::getInstance();
    if (!engine || engine == hooked) return;
    hooked = engine;
    engine->addBeforeCleanupHook([] {
        hooked = nullptr;
        AudioEngine::end();
    });
}

// The function stays rooted while any copy of its wrapper lives.
bool scriptFunction(const se::Value &from, std::shared_ptr<se::Value> *fn) {
    if (from.isNullOrUndefined()) return true;
    if (!from.isObject() || !from.toObject()->isFunction()) return false;
    endAudioWithTheVM();
    *fn = std::make_shared<se::Value>(from.toObject(), true);
    return true;
}

void callScript(const se::Value &fn, const se::ValueList &args) {
    se::ScriptEngine *engine = se::ScriptEngine::getInstance();
    if (!engine || !engine->isValid()) return;
    se::AutoHandleScope scope;
    fn.toObject()->call(args, nullptr);
}

} // namespace

bool sevalue_to_native(const se::Value &from, AudioFinishCallback *to, se::Object * /*ctx*/) {
    std::shared_ptr<se::Value> fn;
    if (!scriptFunction(from, &fn)) return false;
    to->fn = nullptr;
    if (fn) {
        to->fn = [fn](int id, const std::string &path) { callScript(*fn, {se::Value(id), se::Value(path)}); };
    }
    return true;
}

bool sevalue_to_native(const se::Value &from, AudioLoadCallback *to, se::Object * /*ctx*/) {
    std::shared_ptr<se::Value> fn;
    if (!scriptFunction(from, &fn)) return false;
    to->fn = nullptr;
    if (fn) {
        to->fn = [fn](bool loaded) { callScript(*fn, {se::Value(loaded)}); };
    }
    return true;
}

} // namespace ox::bindgen
