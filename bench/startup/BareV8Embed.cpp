// The baseline of the start-up benchmark: the least a program needs to run the sample's scripts
// on the same V8 (Debian's libnode): bring V8 up, make an isolate and a context with a console,
// evaluate the adapter and main script, and call the script's "gameTick" once.
#include <libplatform/libplatform.h>
#include <v8.h>

#include <cstdio>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

namespace {

void consoleInfo(const v8::FunctionCallbackInfo<v8::Value> &args) {
    v8::Isolate *isolate = args.GetIsolate();
    std::string line;
    for (int i = 0; i < args.Length(); ++i) {
        v8::String::Utf8Value text(isolate, args[i]);
        if (i > 0) line += ' ';
        line += *text ? *text : "";
    }
    std::printf("JS: %s\n", line.c_str());
    std::fflush(stdout);
}

bool run(v8::Isolate *isolate, v8::Local<v8::Context> context, const std::string &path) {
    std::ifstream file(path, std::ios::binary);
    std::stringstream source;
    source << file.rdbuf();
    if (!file) {
        std::fprintf(stderr, "cannot read %s\n", path.c_str());
        return false;
    }
    v8::Local<v8::String> code;
    v8::Local<v8::Script> script;
    if (!v8::String::NewFromUtf8(isolate, source.str().c_str()).ToLocal(&code) ||
        !v8::Script::Compile(context, code).ToLocal(&script) || script->Run(context).IsEmpty()) {
        std::fprintf(stderr, "%s failed\n", path.c_str());
        return false;
    }
    return true;
}

} // namespace

int main(int argc, char **argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s <folder with jsb-adapter/web-adapter.js and main.js>\n", argv[0]);
        return 2;
    }
    const std::string folder = std::string(argv[1]) + "/";
    std::unique_ptr<v8::Platform> platform = v8::platform::NewDefaultPlatform();
    v8::V8::InitializePlatform(platform.get());
    v8::V8::Initialize();
    std::unique_ptr<v8::ArrayBuffer::Allocator> allocator(v8::ArrayBuffer::Allocator::NewDefaultAllocator());
    v8::Isolate::CreateParams params;
    params.array_buffer_allocator = allocator.get();
    v8::Isolate *isolate = v8::Isolate::New(params);
    bool ok = false;
    {
        v8::Isolate::Scope isolateScope(isolate);
        v8::HandleScope handles(isolate);
        v8::Local<v8::Context> context = v8::Context::New(isolate);
        v8::Context::Scope contextScope(context);
        v8::Local<v8::Object> global = context->Global();
        v8::Local<v8::Object> console = v8::Object::New(isolate);
        v8::Local<v8::Function> info = v8::Function::New(context, consoleInfo).ToLocalChecked();
        console->Set(context, v8::String::NewFromUtf8Literal(isolate, "info"), info).Check();
        global->Set(context, v8::String::NewFromUtf8Literal(isolate, "console"), console).Check();
        global->Set(context, v8::String::NewFromUtf8Literal(isolate, "window"), global).Check();

        ok = run(isolate, context, folder + "jsb-adapter/web-adapter.js") && run(isolate, context, folder + "main.js");
        v8::Local<v8::Value> tick;
        if (ok && global->Get(context, v8::String::NewFromUtf8Literal(isolate, "gameTick")).ToLocal(&tick) &&
            tick->IsFunction()) {
            v8::Local<v8::Value> ms = v8::Number::New(isolate, 0);
            ok = !tick.As<v8::Function>()->Call(context, global, 1, &ms).IsEmpty();
        }
    }
    isolate->Dispose();
    v8::V8::Dispose();
    v8::V8::DisposePlatform();
    return ok ? 0 : 1;
}
