// Running script: text, files and code caches; calling script methods; the error report and the
// unhandled promise rejections.

#include <v8.h>

#include <cstring>
#include <new>

#include "base/Data.h"
#include "base/Log.h"
#include "script/jswrapper/v8/LogWithTag.h"
#include "script/jswrapper/v8/Object.h"
#include "script/jswrapper/v8/ScriptEngine.h"
#include "script/jswrapper/v8/Utils.h"
#include "script/jswrapper/v8/internal/ErrorReports.h"
#include "base/FileUtils.h"

namespace se {

namespace internal {
namespace {
uint64_t gErrorReports = 0; // engine thread only
} // namespace
uint64_t errorReportCount() { return gErrorReports; }
void countErrorReport() { ++gErrorReports; }
} // namespace internal

namespace {

constexpr const char *NO_FILENAME = "(no filename)";
constexpr const char *QUICK_SCRIPTS_DIR = "/temp/quick-scripts/";

// V8's code-cache header: magic number, version hash, source hash, flag hash, payload length,
// checksum. The engine reads the source hash (the script's length in characters) and replaces
// the flag hash with the running V8's.
constexpr size_t CODE_CACHE_HEADER_SIZE = 24;
constexpr size_t CODE_CACHE_SOURCE_HASH_OFFSET = 8;
constexpr size_t CODE_CACHE_FLAG_HASH_OFFSET = 12;

void logError(const char *format, const char *arg) { logWithTag(ox::LogLevel::ERROR, "E/", format, arg); }

std::string utf8Text(v8::Isolate *isolate, v8::Local<v8::Value> value) {
    v8::String::Utf8Value text(isolate, value);
    return *text ? std::string(*text, text.length()) : std::string("<string conversion failed>");
}

v8::MaybeLocal<v8::String> v8String(v8::Isolate *isolate, const char *text, size_t length) {
    if (length > static_cast<size_t>(v8::String::kMaxLength)) return {};
    return v8::String::NewFromUtf8(isolate, text, v8::NewStringType::kNormal, static_cast<int>(length));
}

v8::MaybeLocal<v8::String> v8String(v8::Isolate *isolate, const std::string &text) {
    return v8String(isolate, text.data(), text.size());
}

bool endsWithBc(const std::string &path) { return path.size() >= 4 && path.compare(path.size() - 3, 3, ".bc") == 0; }

bool readsAsEmptyFile(ox::FileUtils *files, const std::string &path) {
    std::string contents;
    ox::ResizableBufferAdapter<std::string> buffer(&contents);
    return files->getContents(path, &buffer) == ox::FileUtils::Status::OK && contents.empty();
}

// The text as a double-quoted script string literal that reads back as exactly that text.
std::string quotedLiteral(const std::string &text) {
    std::string out = "\"";
    for (unsigned char c : text) {
        switch (c) {
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            default:
                if (c < 0x20) {
                    char escaped[8];
                    std::snprintf(escaped, sizeof(escaped), "\\x%02x", c);
                    out += escaped;
                } else {
                    out += static_cast<char>(c);
                }
        }
    }
    // U+2028 and U+2029 end a line inside a literal in older script dialects.
    for (size_t pos = 0; (pos = out.find("\xE2\x80\xA8", pos)) != std::string::npos;) out.replace(pos, 3, "\\u2028");
    for (size_t pos = 0; (pos = out.find("\xE2\x80\xA9", pos)) != std::string::npos;) out.replace(pos, 3, "\\u2029");
    out += '"';
    return out;
}

uint32_t readWord(const unsigned char *bytes, size_t offset) {
    return static_cast<uint32_t>(bytes[offset]) | static_cast<uint32_t>(bytes[offset + 1]) << 8 |
           static_cast<uint32_t>(bytes[offset + 2]) << 16 | static_cast<uint32_t>(bytes[offset + 3]) << 24;
}

// The file utilities, or null with a log line when the platform made none.
ox::FileUtils *fileUtils() {
    ox::FileUtils *files = ox::FileUtils::getInstance();
    if (!files) OX_LOGE("ScriptEngine: no file utilities to read scripts with");
    return files;
}

} // namespace

void ScriptEngine::reportTermination() {
    OX_LOGE("Got Execution Termination Exception\n");
}

bool ScriptEngine::evalString(const char *scriptStr, uint32_t length, Value *result, const char *fileName) {
    if (std::this_thread::get_id() != _engineThreadId || !_isValid || !scriptStr) return false;
    if (length == 0) length = static_cast<uint32_t>(std::strlen(scriptStr));

    v8::TryCatch tryCatch(_isolate);
    const std::string name = fileName ? fileName : NO_FILENAME;
    std::string nameForV8 = name;
    if (const size_t pos = name.find(QUICK_SCRIPTS_DIR); pos != std::string::npos) {
        nameForV8 = name.substr(pos + std::strlen(QUICK_SCRIPTS_DIR));
    }

    v8::HandleScope scope(_isolate);
    // A zero byte within the length ends the script there.
    const std::string text(scriptStr, length);
    v8::Local<v8::String> source;
    v8::Local<v8::String> v8Name;
    if (!v8String(_isolate, text.c_str(), std::strlen(text.c_str())).ToLocal(&source) ||
        !v8String(_isolate, nameForV8).ToLocal(&v8Name)) {
        return false;
    }
    v8::ScriptOrigin origin(_isolate, v8Name);
    v8::Local<v8::Context> context = _getContext();
    v8::Local<v8::Script> script;
    if (!v8::Script::Compile(context, source, &origin).ToLocal(&script)) {
        reportException(_isolate, tryCatch);
        logError("ScriptEngine::evalString script %s, failed!\n", name.c_str());
        return false;
    }

    v8::Local<v8::Value> value;
    const bool ran = script->Run(context).ToLocal(&value);
    if (ran && result && !value->IsUndefined()) {
        internal::jsToSeValue(_isolate, value, result);
    }
    if (tryCatch.HasCaught()) {
        logWithTag(ox::LogLevel::ERROR, "E/", "ScriptEngine::evalString catch exception:\n");
        reportException(_isolate, tryCatch);
    }
    if (ran) return true;
    logError("ScriptEngine::evalString script %s, failed!\n", name.c_str());
    return false;
}

bool ScriptEngine::runScript(const std::string &path, Value *result) {
    ox::FileUtils *files = fileUtils();
    if (!files) return false;
    if (files->isFileExist(path)) {
        if (endsWithBc(path)) return runByteCodeFile(path, result);
        std::string text;
        if (_fileOperationDelegate.onGetStringFromFile) text = _fileOperationDelegate.onGetStringFromFile(path);
        if (text.empty()) {
            logError("ScriptEngine::runScript script %s, buffer is empty!\n", path.c_str());
            return false;
        }
        return evalString(text.c_str(), static_cast<uint32_t>(text.size()), result, path.c_str());
    }
    // The path goes into the script as an escaped literal, so no path can change what runs.
    const std::string thrower = "throw new Error(" + quotedLiteral("Failed to require file '" + path + "', not found!") + ");";
    evalString(thrower.c_str(), static_cast<uint32_t>(thrower.size()));
    return false;
}

bool ScriptEngine::runByteCodeFile(const std::string &pathBc, Value *result) {
    if (!_isValid) return false;
    ox::FileUtils *files = fileUtils();
    if (!files) return false;
    ox::Data cache;
    ox::ResizableBufferAdapter<ox::Data> adapter(&cache);
    const auto status = files->getContents(pathBc, &adapter);
    // Too short to be a cache: refused before any byte of it is read or patched.
    if (status != ox::FileUtils::Status::OK || cache.getSize() < CODE_CACHE_HEADER_SIZE) {
        logError("ScriptEngine::runByteCodeFile cache rejected %s!\n", pathBc.c_str());
        return false;
    }
    unsigned char *bytes = cache.getBytes();
    const auto sourceLength = static_cast<int32_t>(readWord(bytes, CODE_CACHE_SOURCE_HASH_OFFSET));
    if (sourceLength > v8::String::kMaxLength) {
        logError("ScriptEngine::runByteCodeFile cache rejected %s!\n", pathBc.c_str());
        return false;
    }

    v8::HandleScope scope(_isolate);
    v8::Local<v8::Context> context = _getContext();
    {
        // The flag hash of the running V8, taken from a cache made now.
        v8::ScriptCompiler::Source probe(v8::String::NewFromUtf8Literal(_isolate, "\" \""));
        v8::Local<v8::UnboundScript> probeScript;
        if (v8::ScriptCompiler::CompileUnboundScript(_isolate, &probe, v8::ScriptCompiler::kEagerCompile)
                .ToLocal(&probeScript)) {
            std::unique_ptr<v8::ScriptCompiler::CachedData> fresh(v8::ScriptCompiler::CreateCodeCache(probeScript));
            if (fresh && fresh->length >= static_cast<int>(CODE_CACHE_HEADER_SIZE)) {
                std::memcpy(bytes + CODE_CACHE_FLAG_HASH_OFFSET, fresh->data + CODE_CACHE_FLAG_HASH_OFFSET, 4);
            }
        }
    }

    v8::Local<v8::String> v8Path;
    if (!v8String(_isolate, pathBc).ToLocal(&v8Path)) return false;
    v8::ScriptOrigin origin(_isolate, v8Path, 0, 0, true);
    auto *cachedData = new (std::nothrow) v8::ScriptCompiler::CachedData(
        bytes, static_cast<int>(cache.getSize()), v8::ScriptCompiler::CachedData::BufferNotOwned);
    if (!cachedData) {
        logError("ScriptEngine::runByteCodeFile can not load cacheData for %s", pathBc.c_str());
        return false;
    }
    // V8 takes a cache only for a source of the length it was made from.
    std::string placeholder;
    if (sourceLength >= 1) {
        placeholder.assign(static_cast<size_t>(sourceLength), ' ');
        placeholder.front() = '"';
        placeholder.back() = '"';
    }
    v8::Local<v8::String> placeholderText;
    if (!v8String(_isolate, placeholder).ToLocal(&placeholderText)) {
        delete cachedData;
        return false;
    }
    v8::TryCatch tryCatch(_isolate);
    v8::ScriptCompiler::Source source(placeholderText, origin, cachedData); // owns cachedData
    v8::Local<v8::UnboundScript> unbound;
    if (!v8::ScriptCompiler::CompileUnboundScript(_isolate, &source, v8::ScriptCompiler::kConsumeCodeCache)
             .ToLocal(&unbound)) {
        logError("ScriptEngine::runByteCodeFile can not compile %s!\n", pathBc.c_str());
        return false;
    }
    if (source.GetCachedData()->rejected) {
        logError("ScriptEngine::runByteCodeFile cache rejected %s!\n", pathBc.c_str());
        return false;
    }
    v8::Local<v8::Value> value;
    if (unbound->BindToCurrentContext()->Run(context).ToLocal(&value)) {
        if (result && !value->IsUndefined()) internal::jsToSeValue(_isolate, value, result);
        logError("ScriptEngine::runByteCodeFile success %s!\n", pathBc.c_str());
        return true;
    }
    logError("ScriptEngine::runByteCodeFile script %s, failed!\n", pathBc.c_str());
    return false;
}

bool ScriptEngine::saveByteCodeToFile(const std::string &path, const std::string &pathBc) {
    if (pathBc.size() >= 4 && !endsWithBc(pathBc)) {
        logWithTag(ox::LogLevel::ERROR, "E/", "ScriptEngine::generateByteCode bytecode file path should endwith \".bc\"");
        return false;
    }
    ox::FileUtils *files = fileUtils();
    if (!files) return false;
    // No source, no cache: a cache of an empty script would stand in for the missing one.
    const bool sourceExists = _fileOperationDelegate.onFileExists ? _fileOperationDelegate.onFileExists(path)
                                                                  : files->isFileExist(path);
    if (!sourceExists) {
        logError("ScriptEngine::generateByteCode source file %s not found", path.c_str());
        return false;
    }
    if (files->isFileExist(pathBc)) {
        logWithTag(ox::LogLevel::ERROR, "E/", "ScriptEngine::generateByteCode file already exists, it will be rewrite!\n");
    }
    const size_t slash = pathBc.rfind('/');
    if (slash == std::string::npos || slash == 0) {
        logError("ScriptEngine::generateByteCode no directory component found in path %s\n", path.c_str());
        return false;
    }
    std::string text;
    if (_fileOperationDelegate.onGetStringFromFile) text = _fileOperationDelegate.onGetStringFromFile(path);
    // A directory or a file that cannot be read gives no text either: its cache would stand in
    // for the script. No text is an empty script only when the file reads as empty.
    if (text.empty() && !readsAsEmptyFile(files, path)) {
        logError("ScriptEngine::generateByteCode could not read %s", path.c_str());
        return false;
    }
    if (!files->createDirectory(pathBc.substr(0, slash))) {
        logError("ScriptEngine::generateByteCode failed to create bytecode for %s\n", path.c_str());
        return false;
    }
    if (!_isValid) return false;

    v8::HandleScope scope(_isolate);
    v8::Local<v8::String> source;
    v8::Local<v8::String> v8Path;
    if (!v8String(_isolate, text).ToLocal(&source) || !v8String(_isolate, path).ToLocal(&v8Path)) {
        logError("ScriptEngine::generateByteCode failed to create bytecode for %s\n", path.c_str());
        return false;
    }
    v8::ScriptOrigin origin(_isolate, v8Path);
    v8::Local<v8::Context> context = _getContext();
    v8::Context::Scope contextScope(context);
    v8::TryCatch tryCatch(_isolate);
    v8::ScriptCompiler::Source compileSource(source, origin);
    v8::Local<v8::UnboundScript> unbound;
    if (!v8::ScriptCompiler::CompileUnboundScript(_isolate, &compileSource, v8::ScriptCompiler::kEagerCompile)
             .ToLocal(&unbound)) {
        return false;
    }
    std::unique_ptr<v8::ScriptCompiler::CachedData> cache(v8::ScriptCompiler::CreateCodeCache(unbound));
    if (!cache) return false;
    ox::Data data;
    data.copy(cache->data, static_cast<uint32_t>(cache->length));
    const bool written = files->writeDataToFile(data, pathBc);
    if (!written) logError("ScriptEngine::generateByteCode write %s\n", pathBc.c_str());
    return written;
}

bool ScriptEngine::callFunction(Object *targetObj, const char *funcName, uint32_t argc, Value *args, Value *result) {
    if (!_isValid || !targetObj || !funcName) {
        if (result) result->setUndefined();
        return false;
    }
    if (argc > MAX_CALL_ARGS) {
        SE_REPORT_ERROR("%s: %u arguments, at most %u are passed", funcName, argc, MAX_CALL_ARGS);
        if (result) result->setUndefined();
        return false;
    }
    v8::HandleScope scope(_isolate);
    v8::Local<v8::String> name;
    v8::Local<v8::Context> context = _getContext();
    v8::Local<v8::Object> target = targetObj->_getJSObject();
    v8::Local<v8::Value> func;
    if (!_stringPool.get(_isolate, funcName).ToLocal(&name) || target.IsEmpty() ||
        !target->Get(context, name).ToLocal(&func)) {
        if (result) result->setUndefined();
        return false;
    }
    v8::Local<v8::Value> argv[MAX_CALL_ARGS];
    for (uint32_t i = 0; i < argc; ++i) {
        internal::seToJsValue(_isolate, args[i], &argv[i]);
        if (argv[i].IsEmpty()) argv[i] = v8::Undefined(_isolate);
    }
    if (!func->IsFunction()) {
        SE_REPORT_ERROR("%s is not a function: %s", funcName, utf8Text(_isolate, func).c_str());
        return false;
    }
    v8::Local<v8::Value> value;
    // A throw is reported here as uncaught, whoever runs below: the engine event that called the
    // method goes on, and a script that caused the event never sees the exception.
    const v8::TryCatch caught(_isolate);
    if (func.As<v8::Function>()->Call(context, target, static_cast<int>(argc), argv).ToLocal(&value)) {
        if (result) internal::jsToSeValue(_isolate, value, result);
    } else if (caught.HasCaught()) {
        reportException(_isolate, caught);
    }
    return true;
}

void ScriptEngine::reportException(v8::Isolate *isolate, const v8::TryCatch &tryCatch) {
    if (isolate->IsExecutionTerminating()) {
        reportTermination();
        return;
    }
    reportException(isolate, tryCatch.Message(), tryCatch.Exception());
}

void ScriptEngine::reportException(v8::Isolate *isolate, v8::Local<v8::Message> message,
                                   v8::Local<v8::Value> exception) {
    v8::HandleScope scope(isolate);
    v8::Local<v8::Context> context = isolate->GetCurrentContext();
    if (context.IsEmpty()) return;
    internal::countErrorReport();

    const std::string exceptionText = utf8Text(isolate, exception);
    std::string location;
    int32_t lineNumber = 0;
    if (!message.IsEmpty()) {
        const int startColumn = message->GetStartColumn(context).FromMaybe(-1);
        if (message->GetScriptOrigin().Options().IsWasm()) {
            char wasm[64];
            std::snprintf(wasm, sizeof(wasm), "wasm-function[%d]:0x%x", message->GetWasmFunctionIndex(), startColumn);
            location = wasm;
        } else {
            lineNumber = message->GetLineNumber(context).FromMaybe(-1);
            location = utf8Text(isolate, message->GetScriptResourceName());
            location += ":" + std::to_string(lineNumber) + ":" + std::to_string(startColumn) + ": \n";
            v8::Local<v8::String> sourceLine;
            if (message->GetSourceLine(context).ToLocal(&sourceLine)) {
                const int endColumn = message->GetEndColumn(context).FromMaybe(-1);
                location += utf8Text(isolate, sourceLine) + "\n";
                location.append(static_cast<size_t>(std::max(startColumn, 0)), ' ');
                location.append(static_cast<size_t>(std::max(endColumn - startColumn, 0)), '^');
                location += "\n";
            }
        }
    }
    std::string stack;
    v8::Local<v8::Value> stackValue;
    if (!exception.IsEmpty() && v8::TryCatch::StackTrace(context, exception).ToLocal(&stackValue) &&
        stackValue->IsString()) {
        stack = utf8Text(isolate, stackValue);
    }
    const std::string messageText = exceptionText + "\n";

    callExceptionCallback(location.c_str(), messageText.c_str(), stack.c_str());

    if (_isErrorHandleWorking) {
        logWithTag(ox::LogLevel::ERROR, "E/", "ERROR: __errorHandler has exception\n");
        return;
    }
    _isErrorHandleWorking = true;
    v8::Local<v8::Object> global = context->Global();
    v8::Local<v8::Value> handler;
    if (!global.IsEmpty() &&
        global->Get(context, v8::String::NewFromUtf8Literal(isolate, "__errorHandler")).ToLocal(&handler) &&
        handler->IsFunction()) {
        auto textArg = [isolate](const std::string &text) -> v8::Local<v8::Value> {
            v8::Local<v8::String> str;
            if (v8String(isolate, text).ToLocal(&str)) return str;
            return v8::Undefined(isolate);
        };
        v8::Local<v8::Value> argv[4] = {textArg(location), v8::Integer::New(isolate, lineNumber), textArg(messageText),
                                        textArg(stack)};
        // What the handler throws comes back here while the flag is up: logged, not handled again.
        v8::TryCatch handlerCatch(isolate);
        v8::Local<v8::Value> ignored;
        if (!handler.As<v8::Function>()->Call(context, global, 4, argv).ToLocal(&ignored) && handlerCatch.HasCaught()) {
            reportException(isolate, handlerCatch);
        }
    }
    _isErrorHandleWorking = false;
}

std::string ScriptEngine::getCurrentStackTrace() {
    if (!isValid()) return {};
    v8::HandleScope scope(_isolate);
    v8::Local<v8::StackTrace> trace = v8::StackTrace::CurrentStackTrace(_isolate, 20, v8::StackTrace::kOverview);
    std::string text;
    for (int i = 0, n = trace->GetFrameCount(); i < n; ++i) {
        v8::Local<v8::StackFrame> frame = trace->GetFrame(_isolate, i);
        v8::Local<v8::String> function = frame->GetFunctionName();
        v8::Local<v8::String> script = frame->GetScriptName();
        std::string functionName = function.IsEmpty() ? std::string() : utf8Text(_isolate, function);
        std::string scriptName = script.IsEmpty() ? std::string() : utf8Text(_isolate, script);
        if (i > 0) text += "\n";
        // V8 counts lines and columns from 1 here, as the error report's texts do.
        text += " - [" + std::to_string(i) + "]" + (functionName.empty() ? "anonymous" : functionName) + "@" +
                (scriptName.empty() ? NO_FILENAME : scriptName) + ":" + std::to_string(frame->GetLineNumber()) + ":" +
                std::to_string(frame->GetColumn());
    }
    return text;
}

void ScriptEngine::onMessageCallback(v8::Local<v8::Message> message, v8::Local<v8::Value> data) {
    ScriptEngine *engine = getInstance();
    if (engine && engine->_isolate) engine->reportException(engine->_isolate, message, data);
}

void ScriptEngine::onPromiseRejectCallback(v8::PromiseRejectMessage msg) {
    if (ScriptEngine *engine = getInstance()) engine->onPromiseRejectCallbackPerInstance(msg);
}

void ScriptEngine::onPromiseRejectCallbackPerInstance(v8::PromiseRejectMessage &msg) {
    if (_isReportingRejections) return;
    v8::Isolate *isolate = _isolate;
    v8::HandleScope scope(isolate);
    v8::Local<v8::Promise> promise = msg.GetPromise();
    switch (msg.GetEvent()) {
        case v8::kPromiseHandlerAddedAfterReject: removeUnhandledPromise(promise); return;
        case v8::kPromiseRejectWithNoHandler: break;
        default: return;
    }
    v8::Local<v8::Value> value = msg.GetValue();
    if (!value.IsEmpty() && value->IsObject()) {
        v8::Local<v8::Message> message = v8::Exception::CreateMessage(isolate, value);
        if (value->IsNativeError() || (!message.IsEmpty() && !message->GetStackTrace().IsEmpty())) {
            addUnhandledPromise(promise, message, value);
            return;
        }
    }
    v8::Local<v8::Value> error = v8::Exception::Error(v8::String::NewFromUtf8Literal(isolate, "Unhandled Promise."));
    addUnhandledPromise(promise, v8::Exception::CreateMessage(isolate, error), error);
}

void ScriptEngine::addUnhandledPromise(v8::Local<v8::Promise> promise, v8::Local<v8::Message> message,
                                       v8::Local<v8::Value> value) {
    UnhandledRejection record;
    record.promise.Reset(_isolate, promise);
    record.message.Reset(_isolate, message);
    record.value.Reset(_isolate, value);
    _unhandledRejections.push_back(std::move(record));
}

void ScriptEngine::removeUnhandledPromise(v8::Local<v8::Promise> promise) {
    std::erase_if(_unhandledRejections, [&](const UnhandledRejection &r) { return r.promise == promise; });
}

void ScriptEngine::handlePromiseExceptions() {
    if (!_isValid || _isReportingRejections || _isolate->IsExecutionTerminating()) return;
    _isReportingRejections = true;
    {
        v8::HandleScope scope(_isolate);
        for (const UnhandledRejection &record : _unhandledRejections) {
            reportException(_isolate, record.message.Get(_isolate), record.value.Get(_isolate));
        }
        _unhandledRejections.clear();
    }
    _isReportingRejections = false;
}

} // namespace se
