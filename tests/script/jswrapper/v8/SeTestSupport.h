#pragma once

#include <gtest/gtest.h>
#include <v8.h>

#include <memory>
#include <string>

#include "script/jswrapper/v8/SeApi.h"
#include "script/jswrapper/v8/Utils.h"
#include "script/jswrapper/v8/internal/ExternalStringResource.h"
#include "support/CaptureStdout.h"

namespace se::test {

// Result of running a script: its value, or the text of what it threw.
struct ScriptResult {
    bool ok{false};
    Value value;
    std::string error;
};

inline ScriptResult runScript(const std::string &source) {
    ScriptEngine *engine = ScriptEngine::getInstance();
    v8::Isolate *isolate = engine->getIsolate();
    v8::HandleScope scope(isolate);
    v8::Local<v8::Context> context = engine->_getContext();
    v8::TryCatch tryCatch(isolate);
    ScriptResult result;
    v8::Local<v8::Script> script;
    v8::Local<v8::Value> value;
    if (v8::Script::Compile(context, v8::String::NewFromUtf8(isolate, source.c_str()).ToLocalChecked())
            .ToLocal(&script) &&
        script->Run(context).ToLocal(&value)) {
        result.ok = true;
        internal::jsToSeValue(isolate, value, &result.value);
    } else {
        v8::String::Utf8Value text(isolate, tryCatch.Exception());
        result.error = *text ? *text : "";
    }
    return result;
}

// A started engine per test, with the given registration function queued.
class EngineTest : public ::testing::Test {
protected:
    void startEngine(ScriptEngine::RegisterCallback registrar = nullptr) {
        engine = std::make_unique<ScriptEngine>();
        if (registrar) engine->addRegisterCallback(registrar);
        engine->start();
        ASSERT_TRUE(engine->isValid());
    }
    void SetUp() override {
        savedLevel = ox::Log::slogLevel;
        startEngine(registrar());
    }
    void TearDown() override {
        engine.reset();
        ox::Log::slogLevel = savedLevel;
    }
    virtual ScriptEngine::RegisterCallback registrar() { return nullptr; }

    void collectGarbage() {
        ASSERT_TRUE(engine->garbageCollect());
        engine->mainLoopUpdate();
    }

    std::unique_ptr<ScriptEngine> engine;
    int32_t savedLevel{0};
};

// Log lines printed while fn ran, without their time prefix.
template <typename Fn>
std::vector<std::string> logLines(Fn &&fn) {
    std::vector<std::string> lines;
    for (const auto &line : ox::test::splitLines(ox::test::captureStdout(std::forward<Fn>(fn)))) {
        lines.push_back(ox::test::withoutTime(line));
    }
    return lines;
}

} // namespace se::test
