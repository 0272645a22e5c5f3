#include "audio/openal/AudioEngineImpl.h"

#include <AL/al.h>
#include <AL/alc.h>

#include <dlfcn.h>

#include <cstdarg>
#include <cstdio>
#include <new>
#include <utility>

#include "audio/AudioEngine.h"
#include "audio/internal/AudioLog.h"
#include "audio/openal/AudioPlayer.h"
#include "base/EngineServices.h"
#include "base/Log.h"
#include "base/Scheduler.h"
#include "platform/linux/EnvironmentAdditions.h"
#include "base/FileUtils.h"

namespace ox {

using audio_internal::audioLog;

namespace {

constexpr const char *TAG = "AudioEngine-inl";
constexpr const char *UPDATE_KEY = "AudioEngine";

ALCdevice *sALDevice = nullptr;
ALCcontext *sALContext = nullptr;

// Runs the cache's read task when the pool gets to it. A task dropped unrun (the pool stopping,
// or no pool) still marks its cache, whose destruction would otherwise wait for it forever.
struct ReadTask {
    // Made in place only: a copy would mark its cache when the original is let go.
    ReadTask(AudioCache *readCache, std::shared_ptr<std::atomic<bool>> destroyedFlag)
        : cache(readCache), destroyed(std::move(destroyedFlag)) {}
    ReadTask(const ReadTask &) = delete;
    ReadTask &operator=(const ReadTask &) = delete;

    AudioCache *cache;
    std::shared_ptr<std::atomic<bool>> destroyed;
    bool ran{false};

    ~ReadTask() {
        if (!ran) cache->markSkipReadTask();
    }
    void run() {
        ran = true;
        if (*destroyed) {
            cache->markSkipReadTask();
        } else {
            cache->readDataTask(cache->getId());
        }
    }
};

} // namespace

AudioEngineImpl::AudioEngineImpl() = default;

AudioEngineImpl::~AudioEngineImpl() {
    if (auto scheduler = _scheduler.lock()) {
        scheduler->unschedule(UPDATE_KEY, this);
    }
    if (sALContext) {
        alDeleteSources(MAX_AUDIOINSTANCES, _alSources);
        _audioCaches.clear();
        alcMakeContextCurrent(nullptr);
        alcDestroyContext(sALContext);
        sALContext = nullptr;
    }
    if (sALDevice) {
        alcCloseDevice(sALDevice);
        sALDevice = nullptr;
    }
}

namespace {

// ALSA writes what it could not open ("cannot find card '0'", ...) on standard error, line by
// line, below the engine's own one line that sound is off: those lines go to the engine's log
// at debug level instead.
__attribute__((format(printf, 5, 6))) void alsaMessage(const char *file, int line, const char *function, int error,
                                                        const char *format, ...) {
    if (!logEnabled(LogLevel::DEBUG)) return;
    char text[512];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof(text), format, args);
    va_end(args);
    OX_LOGD("ALSA: %s (%s:%d %s, error %d)", text, file ? file : "?", line, function ? function : "?", error);
}

void routeAlsaMessages() {
    using Handler = void (*)(const char *, int, const char *, int, const char *, ...);
    static const bool routed = [] {
        // OpenAL Soft opens the same library later and shares its handler. A machine without ALSA
        // has nothing to route.
        void *alsa = dlopen("libasound.so.2", RTLD_LAZY | RTLD_LOCAL);
        auto *setHandler = alsa ? reinterpret_cast<int (*)(Handler)>(dlsym(alsa, "snd_lib_error_set_handler")) : nullptr;
        return setHandler && setHandler(&alsaMessage) == 0;
    }();
    (void)routed;
}

} // namespace

bool AudioEngineImpl::init() {
    routeAlsaMessages();
    {
        // OpenAL Soft reads its log level when it starts, here: its own lines ("AL lib: (EE) ...
        // Could not open playback device") say what the engine's one line on a failed start says.
        const EnvironmentAdditions quietOpenAL({"ALSOFT_LOGLEVEL=0"});
        sALDevice = alcOpenDevice(nullptr);
    }
    if (!sALDevice) return false;
    sALContext = alcCreateContext(sALDevice, nullptr);
    alcMakeContextCurrent(sALContext);

    alGenSources(MAX_AUDIOINSTANCES, _alSources);
    const ALenum error = alGetError();
    if (error != AL_NO_ERROR) {
        audioLog('E', TAG, 204, "%s:generating sources failed! error = %x\n", "bool ox::AudioEngineImpl::init()", error);
        return false;
    }
    for (uint32_t source : _alSources) {
        _unusedSourcesPool.push_back(source);
    }
    ALuint probe = 0;
    alGenBuffers(1, &probe);
    alDeleteBuffers(1, &probe);

    _scheduler = engineScheduler();
    audioLog('I', TAG, 276, "OpenAL was initialized successfully!");
    return true;
}

AudioCache *AudioEngineImpl::preload(const std::string &filePath, const std::function<void(bool)> &callback) {
    AudioCache *cache = nullptr;
    auto it = _audioCaches.find(filePath);
    if (it != _audioCaches.end()) {
        cache = &it->second;
    } else {
        cache = &_audioCaches.try_emplace(filePath).first->second;
        cache->setFullPath(FileUtils::getInstance() ? FileUtils::getInstance()->fullPathForFilename(filePath) : "");
        cache->setScheduler(_scheduler);
        auto task = std::make_shared<ReadTask>(cache, cache->getDestroyedFlag());
        AudioEngine::addTask([task] { task->run(); });
    }
    if (callback) {
        cache->addLoadCallback(callback);
    }
    return cache;
}

int AudioEngineImpl::play2d(const std::string &filePath, bool loop, float volume) {
    if (!sALDevice || _unusedSourcesPool.empty()) return AudioEngine::INVALID_AUDIO_ID;
    auto *player = new (std::nothrow) AudioPlayer();
    if (!player) return AudioEngine::INVALID_AUDIO_ID;
    player->_alSource = _unusedSourcesPool.front();
    _unusedSourcesPool.pop_front();
    player->_loop = loop;
    player->_volume = volume;

    AudioCache *cache = preload(filePath, nullptr);
    player->setCache(cache);
    const int audioID = _currentAudioID;
    {
        std::lock_guard<std::mutex> lock(_threadMutex);
        _audioPlayers.emplace(audioID, player);
    }
    cache->addPlayCallback([this, cache, audioID] { play2dImpl(cache, audioID); });

    if (!_scheduled) {
        _scheduled = true;
        if (auto scheduler = _scheduler.lock()) {
            scheduler->schedule([this](float dt) { update(dt); }, this, 0.05F, false, UPDATE_KEY);
        }
    }
    return _currentAudioID++;
}

void AudioEngineImpl::play2dImpl(AudioCache *cache, int audioID) {
    const bool usable = !*cache->getDestroyedFlag() && cache->getState() == AudioCache::State::READY;
    if (!usable) {
        audioLog('D', TAG, 364, "AudioEngineImpl::play2dImpl, cache was destroyed or not ready!");
    }
    std::lock_guard<std::mutex> lock(_threadMutex);
    auto it = _audioPlayers.find(audioID);
    if (it == _audioPlayers.end()) return;
    if (usable) {
        it->second->play2d();
    } else {
        it->second->_removeByAudioEngine = true;
    }
}

void AudioEngineImpl::update(float /*dt*/) {
    for (auto it = _audioPlayers.begin(); it != _audioPlayers.end();) {
        const int audioID = it->first;
        AudioPlayer *player = it->second;
        const ALuint source = player->_alSource;
        ALint sourceState = 0;
        alGetSourcei(source, AL_SOURCE_STATE, &sourceState);

        if (player->_removeByAudioEngine) {
            AudioEngine::remove(audioID);
            {
                std::lock_guard<std::mutex> lock(_threadMutex);
                it = _audioPlayers.erase(it);
            }
            delete player;
            _unusedSourcesPool.push_back(source);
        } else if (player->_ready && sourceState == AL_STOPPED) {
            auto finishCallback = std::move(player->_finishCallback);
            std::string filePath;
            if (finishCallback) {
                auto info = AudioEngine::sAudioIDInfoMap.find(audioID);
                if (info != AudioEngine::sAudioIDInfoMap.end() && info->second.filePath) {
                    filePath = *info->second.filePath;
                }
            }
            AudioEngine::remove(audioID);
            {
                std::lock_guard<std::mutex> lock(_threadMutex);
                it = _audioPlayers.erase(it);
            }
            if (auto scheduler = _scheduler.lock(); scheduler && finishCallback) {
                scheduler->performFunctionInOrvixThread(
                    [finishCallback, audioID, filePath] { finishCallback(audioID, filePath); });
            }
            delete player;
            _unusedSourcesPool.push_back(source);
        } else {
            ++it;
        }
    }
    if (_audioPlayers.empty()) {
        _scheduled = false;
        if (auto scheduler = _scheduler.lock()) {
            scheduler->unschedule(UPDATE_KEY, this);
        }
    }
}

AudioPlayer *AudioEngineImpl::findPlayer(int audioID) const {
    auto it = _audioPlayers.find(audioID);
    return it == _audioPlayers.end() ? nullptr : it->second;
}

void AudioEngineImpl::setVolume(int audioID, float volume) {
    AudioPlayer *player = findPlayer(audioID);
    if (!player) return;
    player->_volume = volume;
    if (player->_ready) {
        alSourcef(player->_alSource, AL_GAIN, volume);
        const ALenum error = alGetError();
        if (error != AL_NO_ERROR) {
            audioLog('E', TAG, 394, "%s: audio id = %d, error = %x\n", "void ox::AudioEngineImpl::setVolume(int, float)",
                     audioID, error);
        }
    }
}

void AudioEngineImpl::setLoop(int audioID, bool loop) {
    AudioPlayer *player = findPlayer(audioID);
    if (!player) return;
    if (!player->_ready) {
        player->_loop = loop;
    } else if (player->_streamingSource) {
        player->setLoop(loop);
    } else {
        alSourcei(player->_alSource, AL_LOOPING, loop ? AL_TRUE : AL_FALSE);
        const ALenum error = alGetError();
        if (error != AL_NO_ERROR) {
            audioLog('E', TAG, 417, "%s: audio id = %d, error = %x\n", "void ox::AudioEngineImpl::setLoop(int, bool)",
                     audioID, error);
        }
    }
}

// Pauses or resumes one source; an OpenAL error is reported with the operation's line.
bool AudioEngineImpl::changeSourceState(int audioID, void (*alCall)(ALuint), int line, const char *signature) {
    AudioPlayer *player = findPlayer(audioID);
    if (!player) return false;
    alCall(player->_alSource);
    const ALenum error = alGetError();
    if (error != AL_NO_ERROR) {
        audioLog('E', TAG, line, "%s: audio id = %d, error = %x\n", signature, audioID, error);
        return false;
    }
    return true;
}

bool AudioEngineImpl::pause(int audioID) {
    return changeSourceState(audioID, alSourcePause, 435, "bool ox::AudioEngineImpl::pause(int)");
}

bool AudioEngineImpl::resume(int audioID) {
    return changeSourceState(audioID, alSourcePlay, 451, "bool ox::AudioEngineImpl::resume(int)");
}

void AudioEngineImpl::stop(int audioID) {
    AudioPlayer *player = findPlayer(audioID);
    if (!player) return;
    player->destroy();
    update(0.0F);
}

void AudioEngineImpl::stopAll() {
    for (auto &entry : _audioPlayers) {
        entry.second->destroy();
    }
    update(0.0F);
}

float AudioEngineImpl::getDuration(int audioID) {
    AudioPlayer *player = findPlayer(audioID);
    if (!player) return 0.0F;
    return player->_ready ? player->_audioCache->getDuration() : AudioEngine::TIME_UNKNOWN;
}

float AudioEngineImpl::getDurationFromFile(const std::string &filePath) {
    auto it = _audioCaches.find(filePath);
    if (it == _audioCaches.end()) {
        preload(filePath, nullptr);
        return AudioEngine::TIME_UNKNOWN;
    }
    // The read task writes the duration; it is read only once the task is past it.
    const AudioCache::State state = it->second.getState();
    const bool loading = state == AudioCache::State::INITIAL || state == AudioCache::State::LOADING;
    return loading ? 0.0F : it->second.getDuration();
}

float AudioEngineImpl::getCurrentTime(int audioID) {
    AudioPlayer *player = findPlayer(audioID);
    if (!player || !player->_ready) return 0.0F;
    if (player->_streamingSource) return player->_currTime;
    float seconds = 0.0F;
    alGetSourcef(player->_alSource, AL_SEC_OFFSET, &seconds);
    const ALenum error = alGetError();
    if (error != AL_NO_ERROR) {
        audioLog('E', TAG, 513, "%s, audio id:%d,error code:%x\n", "float ox::AudioEngineImpl::getCurrentTime(int)",
                 audioID, error);
    }
    return seconds;
}

bool AudioEngineImpl::setCurrentTime(int audioID, float seconds) {
    AudioPlayer *player = findPlayer(audioID);
    if (!player) return false;
    if (!player->_ready) {
        std::lock_guard<std::mutex> lock(player->_play2dMutex);
        player->_timeDirty = true;
        player->_currTime = seconds;
        return false;
    }
    if (player->_streamingSource) return player->setTime(seconds);

    const AudioCache *cache = player->_audioCache;
    if (cache->getFramesRead() != cache->getTotalFrames() &&
        seconds * static_cast<float>(cache->getSampleRate()) > static_cast<float>(cache->getFramesRead())) {
        audioLog('E', TAG, 542, "%s: audio id = %d\n", "bool ox::AudioEngineImpl::setCurrentTime(int, float)", audioID);
        return false;
    }
    alSourcef(player->_alSource, AL_SEC_OFFSET, seconds);
    const ALenum error = alGetError();
    if (error != AL_NO_ERROR) {
        audioLog('E', TAG, 550, "%s: audio id = %d, error = %x\n", "bool ox::AudioEngineImpl::setCurrentTime(int, float)",
                 audioID, error);
        return false; // the position did not change
    }
    return true;
}

void AudioEngineImpl::setFinishCallback(int audioID, const std::function<void(int, const std::string &)> &callback) {
    if (AudioPlayer *player = findPlayer(audioID)) {
        player->_finishCallback = callback;
    }
}

void AudioEngineImpl::uncache(const std::string &filePath) { _audioCaches.erase(filePath); }

void AudioEngineImpl::uncacheAll() { _audioCaches.clear(); }

} // namespace ox
