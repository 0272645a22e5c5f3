#include "audio/openal/AudioPlayer.h"

#include <AL/al.h>

#include <chrono>
#include <new>
#include <vector>

#include "audio/internal/AudioLog.h"
#include "audio/openal/AudioCache.h"
#include "audio/openal/AudioDecoder.h"

namespace ox {

using audio_internal::audioLog;

namespace {

constexpr const char *TAG = "AudioPlayer";
constexpr const char *PLAY2D_SIGNATURE = "bool ox::AudioPlayer::play2d()";
std::atomic<uint32_t> gNextPlayerId{1};

void sleepMs(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

// Seconds to a frame index; NaN, negative and huge times cannot reach the conversion.
uint32_t frameAt(float seconds, uint32_t sampleRate) {
    const double frame = static_cast<double>(seconds) * sampleRate;
    if (!(frame > 0.0)) return 0;
    return frame >= 4294967294.0 ? 0xFFFFFFFEU : static_cast<uint32_t>(frame);
}

} // namespace

AudioPlayer::AudioPlayer() : _id(gNextPlayerId++) {}

AudioPlayer::~AudioPlayer() {
    destroy();
    if (_streamingSource) {
        alDeleteBuffers(QUEUEBUFFER_NUM, _bufferIds);
    }
}

bool AudioPlayer::play2d() {
    std::lock_guard<std::mutex> playLock(_play2dMutex);
    bool ok = false;
    do {
        if (!_audioCache || _audioCache->getState() != AudioCache::State::READY) {
            audioLog('E', TAG, 151, "alBuffer isn't ready for play!");
            break;
        }
        alSourcei(_alSource, AL_BUFFER, 0);
        alSourcef(_alSource, AL_PITCH, 1.0F);
        alSourcef(_alSource, AL_GAIN, _volume);
        alSourcei(_alSource, AL_LOOPING, AL_FALSE);

        const uint32_t queueFrames = _audioCache->getQueueBufferFrames();
        if (queueFrames == 0) {
            if (_loop) alSourcei(_alSource, AL_LOOPING, AL_TRUE);
        } else {
            if (_currTime > _audioCache->getDuration()) _currTime = 0.0F;
            alGenBuffers(QUEUEBUFFER_NUM, _bufferIds);
            const ALenum error = alGetError();
            if (error != AL_NO_ERROR) {
                audioLog('E', TAG, 182, "%s:alGenBuffers error code:%x\n", PLAY2D_SIGNATURE, error);
                break;
            }
            for (uint32_t i = 0; i < QUEUEBUFFER_NUM; ++i) {
                alBufferData(_bufferIds[i], _audioCache->getFormat(), _audioCache->getQueueBuffer(i),
                             _audioCache->getQueueBufferSize(i), _audioCache->getSampleRate());
            }
            _streamingSource = true;
        }
        {
            std::lock_guard<std::mutex> sleepLock(_sleepMutex);
            if (_isDestroyed) break;
            if (_streamingSource) {
                alSourceQueueBuffers(_alSource, QUEUEBUFFER_NUM, _bufferIds);
                // The thread goes on right after the queued audio.
                try {
                    _rotateBufferThread =
                        new (std::nothrow) std::thread(&AudioPlayer::rotateBufferThread, this, queueFrames * QUEUEBUFFER_NUM);
                } catch (const std::system_error &) {
                    _rotateBufferThread = nullptr; // the queued audio plays alone
                }
            } else {
                alSourcei(_alSource, AL_BUFFER, static_cast<ALint>(_audioCache->getAlBufferId()));
            }
            alSourcePlay(_alSource);
        }
        const ALenum error = alGetError();
        if (error != AL_NO_ERROR) {
            audioLog('E', TAG, 208, "%s:alSourcePlay error code:%x\n", PLAY2D_SIGNATURE, error);
            break;
        }
        _ready = true;
        ok = true;
    } while (false);
    if (!ok) _removeByAudioEngine = true;
    return ok;
}

void AudioPlayer::rotateBufferThread(uint32_t startFrame) {
    AudioDecoder decoder;
    std::vector<char> scratch;
    bool needToExitThread = false;
    if (decoder.open(_audioCache->getFullPath().c_str())) {
        const uint32_t framesToRead = _audioCache->getQueueBufferFrames();
        const uint32_t bytesPerFrame = decoder.getBytesPerFrame();
        scratch.assign(static_cast<size_t>(framesToRead) * bytesPerFrame, 0);
        if (startFrame != 0) decoder.seek(startFrame);
        const float duration = _audioCache->getDuration();
        const int32_t format = _audioCache->getFormat();

        while (!_isDestroyed) {
            ALint sourceState = 0;
            alGetSourcei(_alSource, AL_SOURCE_STATE, &sourceState);
            if (sourceState == AL_PLAYING || sourceState == AL_PAUSED) {
                ALint processed = 0;
                alGetSourcei(_alSource, AL_BUFFERS_PROCESSED, &processed);
                while (processed-- > 0) {
                    if (_timeDirty) {
                        _timeDirty = false;
                        decoder.seek(frameAt(_currTime, decoder.getSampleRate()));
                    } else {
                        _currTime = _currTime + 0.05F;
                        if (_currTime > duration) _currTime = _loop ? 0.0F : duration;
                    }
                    uint32_t framesRead = decoder.readFixedFrames(framesToRead, scratch.data());
                    if (framesRead == 0) {
                        if (!_loop) {
                            needToExitThread = true;
                            break;
                        }
                        decoder.seek(0);
                        framesRead = decoder.readFixedFrames(framesToRead, scratch.data());
                    }
                    ALuint bufferId = 0;
                    alSourceUnqueueBuffers(_alSource, 1, &bufferId);
                    alBufferData(bufferId, format, scratch.data(), static_cast<ALsizei>(framesRead * bytesPerFrame),
                                 static_cast<ALsizei>(decoder.getSampleRate()));
                    alSourceQueueBuffers(_alSource, 1, &bufferId);
                }
            }
            std::unique_lock<std::mutex> lock(_sleepMutex);
            if (needToExitThread || _isDestroyed) break;
            if (!_needWakeupRotateThread) {
                _sleepCondition.wait_for(lock, std::chrono::milliseconds(25));
            }
            _needWakeupRotateThread = false;
        }
    }
    decoder.close();
    _isRotateThreadExited = true;
}

void AudioPlayer::destroy() {
    if (_isDestroyed.exchange(true)) return;
    bool mayHaveStarted = true;
    if (_audioCache) {
        if (_audioCache->getState() == AudioCache::State::INITIAL) {
            mayHaveStarted = false; // no start and no thread can exist yet
        } else {
            while (!_audioCache->isLoadingFinished()) sleepMs(5);
        }
    }
    if (mayHaveStarted) {
        { std::lock_guard<std::mutex> wait(_play2dMutex); }
        if (_streamingSource && _rotateBufferThread) {
            while (!_isRotateThreadExited) {
                _sleepCondition.notify_one();
                sleepMs(5);
            }
            _rotateBufferThread->join();
            delete _rotateBufferThread;
            _rotateBufferThread = nullptr;
        }
    }
    alSourceStop(_alSource);
    alSourcei(_alSource, AL_BUFFER, 0);
    _removeByAudioEngine = true;
    _ready = false;
}

bool AudioPlayer::setLoop(bool loop) {
    if (_isDestroyed) return false;
    _loop = loop;
    return true;
}

bool AudioPlayer::setTime(float seconds) {
    if (seconds >= 0.0F && !_isDestroyed && _audioCache && seconds < _audioCache->getDuration()) {
        _currTime = seconds;
        _timeDirty = true;
        return true;
    }
    return false;
}

void AudioPlayer::wakeupRotateThread() {
    _needWakeupRotateThread = true;
    _sleepCondition.notify_all();
}

} // namespace ox
