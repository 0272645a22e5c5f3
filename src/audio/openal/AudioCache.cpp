#include "audio/openal/AudioCache.h"

#include <AL/al.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <new>
#include <thread>

#include "audio/internal/AudioLog.h"
#include "audio/openal/AudioDecoder.h"
#include "base/Scheduler.h"

namespace ox {

using audio_internal::audioLog;

namespace {

constexpr const char *TAG = "AudioCache";
// A file that keeps delivering frames past its reported length is not followed further than
// this, so a lying header cannot make the whole-file load grow without bound.
constexpr size_t MAX_EXTRA_BYTES = AudioCache::MAX_WHOLE_FILE_BYTES;

std::atomic<uint32_t> gNextCacheId{1};

// A fifth of a second of frames, at least one: a rate of a few hertz still makes progress.
uint32_t chunkFrames(uint32_t totalFrames, uint32_t sampleRate) {
    return std::min(totalFrames, std::max(1U, static_cast<uint32_t>(static_cast<float>(sampleRate) * 0.05F * 4.0F)));
}

} // namespace

AudioCache::AudioCache() : _isDestroyed(std::make_shared<std::atomic<bool>>(false)), _id(gNextCacheId++) {}

AudioCache::~AudioCache() {
    *_isDestroyed = true;
    while (!_isLoadingFinished && !_isSkipReadTask) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    std::lock_guard<std::mutex> lock(_readDataTaskMutex);
    if (_state == State::READY) {
        if (_alBufferId != INVALID_AL_BUFFER_ID && alIsBuffer(_alBufferId)) {
            alDeleteBuffers(1, &_alBufferId);
            _alBufferId = INVALID_AL_BUFFER_ID;
        }
    } else {
        audioLog('W', TAG, 117, "AudioCache (%p), id=%u, buffer isn't ready, state=%d\n", static_cast<void *>(this), _id,
                 static_cast<int>(_state.load()));
    }
    if (_queBufferFrames != 0) {
        for (char *&buffer : _queBuffers) {
            delete[] buffer;
            buffer = nullptr;
        }
    }
}

void AudioCache::readDataTask(uint32_t /*selfId*/) {
    std::lock_guard<std::mutex> lock(_readDataTaskMutex);
    _state = State::LOADING;
    AudioDecoder decoder;
    if (decoder.open(_fileFullPath.c_str())) {
        const uint32_t totalFrames = decoder.getTotalFrames();
        _channelCount = decoder.getChannelCount();
        _bytesPerFrame = decoder.getBytesPerFrame();
        _format = _channelCount == 2 ? AL_FORMAT_STEREO16 : AL_FORMAT_MONO16;
        _sampleRate = static_cast<int>(decoder.getSampleRate());
        _duration = static_cast<float>(totalFrames) / static_cast<float>(decoder.getSampleRate());
        _totalFrames = totalFrames;
        // In 64 bits: a long file must not wrap around to a size that looks small enough to
        // load whole.
        const uint64_t dataSize = static_cast<uint64_t>(_bytesPerFrame) * totalFrames;
        if (dataSize > MAX_WHOLE_FILE_BYTES) {
            readQueueBuffers(decoder);
        } else {
            readWholeFile(decoder);
        }
    }
    decoder.close();
    // The final state is set before the callbacks run: a play callback added after this point
    // runs at once, one added before is in the list; none is left waiting.
    if (_state != State::READY) {
        _state = State::FAILED;
        if (_alBufferId != INVALID_AL_BUFFER_ID && alIsBuffer(_alBufferId)) {
            alDeleteBuffers(1, &_alBufferId);
        }
        _alBufferId = INVALID_AL_BUFFER_ID;
    }
    invokingPlayCallbacks();
    invokingLoadCallbacks();
    _isLoadingFinished = true;
}

void AudioCache::readQueueBuffers(AudioDecoder &decoder) {
    // The decoder's rate is at most 384 kHz, so a buffer holds at most 19,200 frames (75 KiB).
    _queBufferFrames = std::max(1U, static_cast<uint32_t>(static_cast<float>(decoder.getSampleRate()) * 0.05F));
    const size_t size = static_cast<size_t>(_bytesPerFrame) * _queBufferFrames;
    for (uint32_t i = 0; i < QUEUEBUFFER_NUM; ++i) {
        _queBuffers[i] = new (std::nothrow) char[size];
        if (!_queBuffers[i]) return;
        _queBufferSize[i] = static_cast<int>(size);
        if (*_isDestroyed) return;
        decoder.readFixedFrames(_queBufferFrames, _queBuffers[i]);
    }
    _state = State::READY;
}

void AudioCache::readWholeFile(AudioDecoder &decoder) {
    const uint32_t reportedFrames = _totalFrames;
    const uint32_t chunk = chunkFrames(reportedFrames, decoder.getSampleRate());
    std::vector<char> scratch(static_cast<size_t>(chunk) * _bytesPerFrame);

    // Some decoders deliver frames beyond the length the file reports; they are kept at the end.
    if (!decoder.seek(_totalFrames)) {
        audioLog('E', TAG, 160, "(!decoder.seek(totalFrames)) failed, message: AudioDecoder::seek(%u) error\n",
                 _totalFrames);
        return;
    }
    std::vector<char> extra;
    for (;;) {
        const uint32_t n = decoder.read(chunk, scratch.data());
        if (n == 0 || extra.size() >= MAX_EXTRA_BYTES) break;
        extra.insert(extra.end(), scratch.begin(), scratch.begin() + static_cast<ptrdiff_t>(n) * _bytesPerFrame);
    }
    const auto extraFrames = static_cast<uint32_t>(extra.size() / _bytesPerFrame);
    _totalFrames += extraFrames;
    const size_t dataSize = static_cast<size_t>(_bytesPerFrame) * _totalFrames;

    if (!decoder.seek(0)) {
        audioLog('E', TAG, 189, "(!decoder.seek(0)) failed, message: AudioDecoder::seek(0) failed!");
        return;
    }
    std::vector<char> pcm(dataSize, 0);
    std::copy(extra.begin(), extra.end(), pcm.end() - static_cast<ptrdiff_t>(extra.size()));

    if (*_isDestroyed) return;
    _framesRead = decoder.readFixedFrames(std::min(_totalFrames, chunk), pcm.data());
    if (*_isDestroyed) return;
    while (_framesRead < reportedFrames) {
        const uint32_t toRead = std::min(reportedFrames - _framesRead, chunk);
        const uint32_t n = decoder.read(toRead, pcm.data() + static_cast<size_t>(_framesRead) * _bytesPerFrame);
        if (n == 0) break;
        _framesRead += n;
        if (*_isDestroyed) break;
    }
    if (_framesRead < reportedFrames) {
        std::memset(pcm.data() + static_cast<size_t>(_framesRead) * _bytesPerFrame, 0,
                    dataSize - static_cast<size_t>(_framesRead) * _bytesPerFrame);
    }
    _framesRead += extraFrames;

    alGenBuffers(1, &_alBufferId);
    const ALenum error = alGetError();
    if (error != AL_NO_ERROR) {
        audioLog('E', TAG, 232, "%s: attaching audio to buffer fail: %x\n",
                 "void ox::AudioCache::readDataTask(unsigned int)", error);
        return;
    }
    alBufferData(_alBufferId, _format, pcm.data(), static_cast<ALsizei>(dataSize), _sampleRate);
    _state = State::READY;
    invokingPlayCallbacks();
}

void AudioCache::addPlayCallback(const std::function<void()> &callback) {
    std::lock_guard<std::mutex> lock(_playCallbackMutex);
    switch (_state.load()) {
        case State::INITIAL:
        case State::LOADING:
            _playCallbacks.push_back(callback);
            break;
        case State::READY:
        case State::FAILED:
            callback();
            break;
        default:
            audioLog('E', TAG, 299, "Invalid state: %d\n", static_cast<int>(_state.load()));
            break;
    }
}

void AudioCache::invokingPlayCallbacks() {
    std::lock_guard<std::mutex> lock(_playCallbackMutex);
    for (auto &callback : _playCallbacks) {
        callback();
    }
    _playCallbacks.clear();
}

void AudioCache::addLoadCallback(const std::function<void(bool)> &callback) {
    switch (_state.load()) {
        case State::INITIAL:
        case State::LOADING:
            _loadCallbacks.push_back(callback);
            break;
        case State::READY:
            callback(true);
            break;
        case State::FAILED:
            callback(false);
            break;
        default:
            audioLog('E', TAG, 329, "Invalid state: %d\n", static_cast<int>(_state.load()));
            break;
    }
}

void AudioCache::invokingLoadCallbacks() {
    if (*_isDestroyed) return;
    auto scheduler = _scheduler.lock();
    if (!scheduler) return;
    scheduler->performFunctionInOrvixThread([destroyed = _isDestroyed, this] {
        if (*destroyed) return;
        // A callback may uncache this very file, so nothing of the cache is touched after the
        // first call.
        const bool ready = _state == State::READY;
        auto callbacks = std::move(_loadCallbacks);
        _loadCallbacks.clear();
        for (auto &callback : callbacks) {
            callback(ready);
        }
    });
}

} // namespace ox
