// Script-side PCM access: a file's decoded format and the samples of one of its channels,
// always read from the file itself.
#include <algorithm>
#include <cstring>

#include "audio/internal/AudioLog.h"
#include "audio/openal/AudioDecoder.h"
#include "audio/openal/AudioEngineImpl.h"
#include "base/Log.h"
#include "base/FileUtils.h"

namespace ox {

namespace {

constexpr const char *ERROR_SOURCE = "orvix/audio/apple/AudioEngine-inl";
// A channel copy larger than this comes from a header that lies about its length; it is
// refused instead of allocated.
constexpr size_t MAX_CHANNEL_BYTES = size_t{512} << 20;

void logErrorSite(int line) { OX_LOG_AT(LogLevel::ERROR, "[ERROR] file %s: line %d ", ERROR_SOURCE, line); }

std::string resolve(const std::string &filePath) {
    FileUtils *fs = FileUtils::getInstance();
    return fs ? fs->fullPathForFilename(filePath) : std::string();
}

} // namespace

PCMHeader AudioEngineImpl::getPCMHeader(const std::string &filePath) {
    PCMHeader header;
    auto it = _audioCaches.find(filePath);
    if (it != _audioCaches.end() && it->second.getState() == AudioCache::State::READY) {
        OX_LOGD("file %s found in cache, load header directly", filePath.c_str());
        const AudioCache &cache = it->second;
        header.totalFrames = cache.getTotalFrames();
        header.bytesPerFrame = cache.getBytesPerFrame();
        header.sampleRate = static_cast<uint32_t>(cache.getSampleRate());
        header.channelCount = cache.getChannelCount();
        header.audioFormat = 3;
        return header;
    }
    const std::string fullPath = resolve(filePath);
    if (fullPath.empty()) {
        OX_LOGD("file %s does not exist or failed to load", filePath.c_str());
        return header;
    }
    AudioDecoder decoder;
    if (decoder.open(fullPath.c_str())) {
        header.totalFrames = decoder.getTotalFrames();
        header.bytesPerFrame = decoder.getBytesPerFrame();
        header.sampleRate = decoder.getSampleRate();
        header.channelCount = decoder.getChannelCount();
        header.audioFormat = 3;
    } else {
        logErrorSite(656);
        OX_LOG_AT(LogLevel::ERROR, "[Audio Decoder] File open failed %s", filePath.c_str());
    }
    decoder.close();
    return header;
}

std::vector<uint8_t> AudioEngineImpl::getOriginalPCMBuffer(const std::string &filePath, uint32_t channelID) {
    std::vector<uint8_t> result;
    const std::string fullPath = resolve(filePath);
    if (fullPath.empty()) {
        OX_LOGD("file %s does not exist or failed to load", filePath.c_str());
        return result;
    }
    AudioDecoder decoder;
    if (!decoder.open(fullPath.c_str())) {
        logErrorSite(696);
        OX_LOG_AT(LogLevel::ERROR, "[Audio Decoder] File open failed %s", filePath.c_str());
        return result;
    }
    const uint32_t channelCount = decoder.getChannelCount();
    if (channelID >= channelCount) {
        logErrorSite(702);
        OX_LOG_AT(LogLevel::ERROR, "channelID invalid, total channel count is %d but %d is required",
                  static_cast<int>(channelCount), static_cast<int>(channelID));
        return result;
    }
    const uint32_t totalFrames = decoder.getTotalFrames();
    const uint32_t bytesPerFrame = decoder.getBytesPerFrame();
    const uint32_t bytesPerSample = bytesPerFrame / channelCount;
    const size_t channelBytes = static_cast<size_t>(totalFrames) * bytesPerSample;
    if (channelBytes > MAX_CHANNEL_BYTES) {
        logErrorSite(__LINE__);
        OX_LOG_AT(LogLevel::ERROR, "[Audio Decoder] File too long for PCM access %s", filePath.c_str());
        return result;
    }
    result.assign(channelBytes, 0);

    const uint32_t chunk =
        std::min(totalFrames, static_cast<uint32_t>(static_cast<float>(decoder.getSampleRate()) * 0.05F * 4.0F));
    std::vector<char> scratch(static_cast<size_t>(chunk) * bytesPerFrame);
    const size_t sampleOffset = static_cast<size_t>(channelID) * bytesPerSample;
    auto copyChannel = [&](uint32_t frames, size_t at) {
        for (uint32_t f = 0; f < frames; ++f) {
            std::memcpy(result.data() + at + static_cast<size_t>(f) * bytesPerSample,
                        scratch.data() + static_cast<size_t>(f) * bytesPerFrame + sampleOffset, bytesPerSample);
        }
    };
    if (chunk > 0) {
        size_t written = 0;
        for (uint32_t covered = 0; covered < totalFrames;) {
            const uint32_t asked = std::min(chunk, totalFrames - covered);
            const uint32_t delivered = decoder.read(asked, scratch.data());
            copyChannel(delivered, written);
            // Undelivered frames stay silent; the position still moves on by what was asked.
            written += static_cast<size_t>(asked) * bytesPerSample;
            covered += asked;
        }
        if (decoder.seek(totalFrames)) {
            for (;;) {
                const uint32_t delivered = decoder.read(chunk, scratch.data());
                if (delivered == 0 || result.size() >= MAX_CHANNEL_BYTES) break;
                const size_t at = result.size();
                result.resize(at + static_cast<size_t>(delivered) * bytesPerSample);
                copyChannel(delivered, at);
            }
        }
    }
    if (!decoder.seek(0)) {
        audio_internal::audioLog('E', "AudioEngine-inl", 743,
                                 "(!decoder.seek(0)) failed, message: AudioDecoder::seek(0) failed!");
    }
    decoder.close();
    return result;
}

} // namespace ox
