#include "bindings/auto/jsb_audio_manual_auto.h"

#include <string>
#include <vector>

#include "audio/AudioEngine.h"
#include "script/jswrapper/v8/HandleObject.h"
#include "script/jswrapper/v8/Object.h"
#include "script/jswrapper/v8/ScriptEngine.h"
#include "script/jswrapper/v8/State.h"
#include "script/jswrapper/v8/Wrappers.h"
#include "bindings/manual/internal/ScriptArgs.h"

namespace ox::audio_manual {

using ox::jsb_internal::textArg;

// getPCMHeader(url): the five numbers of the file's decoded format, zeros when it cannot be read.
bool js_audio_AudioEngine_getPCMHeader(se::State &s) { // NOLINT(readability-identifier-naming)
    const auto &args = s.argList();
    if (args.size() != 1) return JSB_REPORT_ARGC(args.size(), 1), false;
    std::string url;
    JSB_CHECK(textArg(args[0], &url), "js_audio_AudioEngine_getPCMHeader", "Error processing arguments");
    const ox::PCMHeader header = ox::AudioEngine::getPCMHeader(url);
    se::HandleObject object(se::Object::createPlainObject());
    object->setProperty("totalFrames", se::Value(header.totalFrames));
    object->setProperty("sampleRate", se::Value(header.sampleRate));
    object->setProperty("bytesPerFrame", se::Value(header.bytesPerFrame));
    object->setProperty("channelCount", se::Value(header.channelCount));
    object->setProperty("audioFormat", se::Value(static_cast<int32_t>(header.audioFormat)));
    s.result().setObject(object.get());
    return true;
}

// getOriginalPCMBuffer(url, channel): a new ArrayBuffer with a copy of that channel's bytes.
bool js_audio_AudioEngine_getOriginalPCMBuffer(se::State &s) { // NOLINT(readability-identifier-naming)
    const auto &args = s.argList();
    if (args.size() != 2) return JSB_REPORT_ARGC(args.size(), 2), false;
    std::string url;
    JSB_CHECK(textArg(args[0], &url), "js_audio_AudioEngine_getOriginalPCMBuffer", "Error processing arguments");
    const std::vector<uint8_t> bytes = ox::AudioEngine::getOriginalPCMBuffer(url, args[1].toUint32());
    se::HandleObject buffer(se::Object::createArrayBufferObject(bytes.data(), bytes.size()));
    JSB_CHECK(buffer.get(), "js_audio_AudioEngine_getOriginalPCMBuffer", "out of memory for %zu bytes", bytes.size());
    s.result().setObject(buffer.get());
    return true;
}

} // namespace ox::audio_manual
