#include "audio/AudioEngine.h"

#include <algorithm>
#include <chrono>
#include <memory>
#include <new>

#include "audio/AudioWorkerPool.h"
#include "audio/openal/AudioEngineImpl.h"
#include "base/Log.h"
#include "base/FileUtils.h"

namespace ox {

namespace {

constexpr size_t WORKER_THREADS = 4;
constexpr double NO_DELAY_LIMIT = 0.0001;

// Default profiles handed out before an end(): script objects may still point at them, so they
// are kept rather than freed.
std::vector<std::unique_ptr<AudioEngine::ProfileHelper>> gRetiredDefaultProfiles;
bool gReportedNoDevice = false;

int64_t monotonicNowNs() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// NaN counts as silence.
float clampVolume(float volume) {
    if (!(volume >= 0.0F)) return 0.0F;
    return volume > 1.0F ? 1.0F : volume;
}

bool fileExists(const std::string &filePath) {
    FileUtils *fs = FileUtils::getInstance();
    return fs && fs->isFileExist(filePath);
}

void removeFromHelper(AudioEngine::ProfileHelper *helper, int audioID) {
    if (helper) helper->audioIDs.remove(audioID);
}

} // namespace

uint32_t AudioEngine::sMaxInstances = AudioEngineImpl::MAX_AUDIOINSTANCES;
float AudioEngine::sVolumeFactor = 1.0F;
bool AudioEngine::sIsEnabled = true;
std::unordered_map<std::string, std::list<int>> AudioEngine::sAudioPathIDMap;
std::unordered_map<std::string, AudioEngine::ProfileHelper> AudioEngine::sAudioPathProfileHelperMap;
AudioEngine::ProfileHelper *AudioEngine::sDefaultProfileHelper = nullptr;
std::unordered_map<int, AudioEngine::AudioInfo> AudioEngine::sAudioIDInfoMap;
AudioEngineImpl *AudioEngine::sAudioEngineImpl = nullptr;
event::Listener<events::EnterBackground> AudioEngine::sOnPauseListenerID;
event::Listener<events::EnterForeground> AudioEngine::sOnResumeListenerID;
std::vector<int> AudioEngine::sBreakAudioID;
AudioWorkerPool *AudioEngine::sThreadPool = nullptr;

bool AudioEngine::lazyInit() {
    if (!sAudioEngineImpl) {
        auto *impl = new (std::nothrow) AudioEngineImpl();
        if (!impl) return false;
        if (!impl->init()) {
            delete impl;
            if (!gReportedNoDevice) {
                gReportedNoDevice = true;
                OX_LOGW("AudioEngine: no audio output device could be opened, sound is off");
            }
            return false;
        }
        sAudioEngineImpl = impl;
        sOnPauseListenerID.bind(&AudioEngine::onEnterBackground);
        sOnResumeListenerID.bind(&AudioEngine::onEnterForeground);
    }
    if (!sThreadPool) {
        sThreadPool = new (std::nothrow) AudioWorkerPool(WORKER_THREADS);
    }
    return true;
}

void AudioEngine::end() {
    stopAll();
    // The pool goes first: it discards queued loads, so no cache waits on a task that never runs.
    delete sThreadPool;
    sThreadPool = nullptr;
    delete sAudioEngineImpl;
    sAudioEngineImpl = nullptr;
    if (sDefaultProfileHelper) {
        gRetiredDefaultProfiles.emplace_back(sDefaultProfileHelper);
        sDefaultProfileHelper = nullptr;
    }
    sOnPauseListenerID.reset();
    sOnResumeListenerID.reset();
}

int AudioEngine::play2d(const std::string &filePath, bool loop, float volume, const AudioProfile *profile) {
    if (!sIsEnabled || !lazyInit() || !fileExists(filePath)) return INVALID_AUDIO_ID;

    ProfileHelper *helper = sDefaultProfileHelper;
    if (profile && (!sDefaultProfileHelper || profile != &sDefaultProfileHelper->profile)) {
        helper = &sAudioPathProfileHelperMap[profile->name];
        helper->profile.name = profile->name;
        helper->profile.maxInstances = profile->maxInstances;
        helper->profile.minDelay = profile->minDelay;
    }

    if (sAudioIDInfoMap.size() >= sMaxInstances) {
        OX_LOGI("Fail to play %s cause by limited max instance of AudioEngine", filePath.c_str());
        return INVALID_AUDIO_ID;
    }
    if (helper) {
        if (helper->profile.maxInstances != 0 && helper->audioIDs.size() >= helper->profile.maxInstances) {
            OX_LOGI("Fail to play %s cause by limited max instance of AudioProfile", filePath.c_str());
            return INVALID_AUDIO_ID;
        }
        if (helper->profile.minDelay > NO_DELAY_LIMIT && helper->lastPlayTimeNs != 0) {
            const int64_t elapsedUs = (monotonicNowNs() - helper->lastPlayTimeNs) / 1000;
            const double elapsed = static_cast<double>(static_cast<float>(elapsedUs)) / 1000000.0;
            if (elapsed <= helper->profile.minDelay) {
                OX_LOGI("Fail to play %s cause by limited minimum delay", filePath.c_str());
                return INVALID_AUDIO_ID;
            }
        }
    }

    volume = clampVolume(volume);
    // The instance starts at the gain it would get from setVolume: the global factor applies.
    const int audioID = sAudioEngineImpl->play2d(filePath, loop, volume * sVolumeFactor);
    if (audioID == INVALID_AUDIO_ID) return INVALID_AUDIO_ID;

    auto pathEntry = sAudioPathIDMap.try_emplace(filePath).first;
    pathEntry->second.push_back(audioID);
    AudioInfo &info = sAudioIDInfoMap[audioID];
    info.filePath = &pathEntry->first;
    info.volume = volume;
    info.loop = loop;
    info.state = AudioState::PLAYING;
    if (helper) {
        helper->lastPlayTimeNs = monotonicNowNs();
        helper->audioIDs.push_back(audioID);
    }
    info.profileHelper = helper;
    return audioID;
}

void AudioEngine::stop(int audioID) {
    if (sAudioIDInfoMap.count(audioID) == 0) return;
    sAudioEngineImpl->stop(audioID);
    remove(audioID);
}

void AudioEngine::stopAll() {
    if (!sAudioEngineImpl) return;
    sAudioEngineImpl->stopAll();
    for (auto &entry : sAudioIDInfoMap) {
        removeFromHelper(entry.second.profileHelper, entry.first);
    }
    sAudioPathIDMap.clear();
    sAudioIDInfoMap.clear();
}

void AudioEngine::remove(int audioID) {
    auto it = sAudioIDInfoMap.find(audioID);
    if (it == sAudioIDInfoMap.end()) return;
    removeFromHelper(it->second.profileHelper, audioID);
    if (it->second.filePath) {
        auto path = sAudioPathIDMap.find(*it->second.filePath);
        if (path != sAudioPathIDMap.end()) path->second.remove(audioID);
    }
    sAudioIDInfoMap.erase(it);
}

void AudioEngine::pause(int audioID) { changeState(audioID, AudioState::PLAYING, AudioState::PAUSED); }

void AudioEngine::pauseAll() {
    for (auto &entry : sAudioIDInfoMap) changeState(entry.first, AudioState::PLAYING, AudioState::PAUSED);
}

void AudioEngine::resume(int audioID) { changeState(audioID, AudioState::PAUSED, AudioState::PLAYING); }

void AudioEngine::resumeAll() {
    for (auto &entry : sAudioIDInfoMap) changeState(entry.first, AudioState::PAUSED, AudioState::PLAYING);
}

// The facade's state follows whatever the backend answered.
bool AudioEngine::changeState(int audioID, AudioState from, AudioState to) {
    auto it = sAudioIDInfoMap.find(audioID);
    if (it == sAudioIDInfoMap.end() || it->second.state != from) return false;
    if (to == AudioState::PAUSED) {
        sAudioEngineImpl->pause(audioID);
    } else {
        sAudioEngineImpl->resume(audioID);
    }
    it->second.state = to;
    return true;
}

void AudioEngine::setLoop(int audioID, bool loop) {
    auto it = sAudioIDInfoMap.find(audioID);
    if (it == sAudioIDInfoMap.end() || it->second.loop == loop) return;
    sAudioEngineImpl->setLoop(audioID, loop);
    it->second.loop = loop;
}

bool AudioEngine::isLoop(int audioID) {
    auto it = sAudioIDInfoMap.find(audioID);
    if (it != sAudioIDInfoMap.end()) return it->second.loop;
    OX_LOGI("AudioEngine::isLoop-->The audio instance %d is non-existent", audioID);
    return false;
}

void AudioEngine::setVolume(int audioID, float volume) {
    auto it = sAudioIDInfoMap.find(audioID);
    if (it == sAudioIDInfoMap.end()) return;
    volume = clampVolume(volume);
    if (it->second.volume != volume) {
        sAudioEngineImpl->setVolume(audioID, sVolumeFactor * volume);
        it->second.volume = volume;
    }
}

float AudioEngine::getVolume(int audioID) {
    auto it = sAudioIDInfoMap.find(audioID);
    if (it != sAudioIDInfoMap.end()) return it->second.volume;
    OX_LOGI("AudioEngine::getVolume-->The audio instance %d is non-existent", audioID);
    return 0.0F;
}

void AudioEngine::setVolumeFactor(float factor) {
    sVolumeFactor = clampVolume(factor);
    for (auto &entry : sAudioIDInfoMap) {
        sAudioEngineImpl->setVolume(entry.first, entry.second.volume * sVolumeFactor);
    }
}

bool AudioEngine::setCurrentTime(int audioID, float seconds) {
    auto it = sAudioIDInfoMap.find(audioID);
    if (it == sAudioIDInfoMap.end() || it->second.state == AudioState::INITIALIZING) return false;
    return sAudioEngineImpl->setCurrentTime(audioID, seconds);
}

float AudioEngine::getCurrentTime(int audioID) {
    auto it = sAudioIDInfoMap.find(audioID);
    if (it == sAudioIDInfoMap.end() || it->second.state == AudioState::INITIALIZING) return 0.0F;
    return sAudioEngineImpl->getCurrentTime(audioID);
}

float AudioEngine::getDuration(int audioID) {
    auto it = sAudioIDInfoMap.find(audioID);
    if (it == sAudioIDInfoMap.end() || it->second.state == AudioState::INITIALIZING) return TIME_UNKNOWN;
    if (it->second.duration == TIME_UNKNOWN) {
        it->second.duration = sAudioEngineImpl->getDuration(audioID);
    }
    return it->second.duration;
}

float AudioEngine::getDurationFromFile(const std::string &filePath) {
    lazyInit();
    return sAudioEngineImpl ? sAudioEngineImpl->getDurationFromFile(filePath) : TIME_UNKNOWN;
}

int AudioEngine::getState(int audioID) {
    auto it = sAudioIDInfoMap.find(audioID);
    return it == sAudioIDInfoMap.end() ? static_cast<int>(AudioState::ERROR) : static_cast<int>(it->second.state);
}

void AudioEngine::setFinishCallback(int audioID, const std::function<void(int, const std::string &)> &callback) {
    if (sAudioIDInfoMap.count(audioID) != 0) {
        sAudioEngineImpl->setFinishCallback(audioID, callback);
    }
}

bool AudioEngine::setMaxAudioInstance(int maxInstances) {
    if (maxInstances > 0 && static_cast<uint32_t>(maxInstances) <= AudioEngineImpl::MAX_AUDIOINSTANCES) {
        sMaxInstances = static_cast<uint32_t>(maxInstances);
        return true;
    }
    return false;
}

AudioProfile *AudioEngine::getProfile(int audioID) {
    auto it = sAudioIDInfoMap.find(audioID);
    if (it == sAudioIDInfoMap.end() || !it->second.profileHelper) return nullptr;
    return &it->second.profileHelper->profile;
}

AudioProfile *AudioEngine::getProfile(const std::string &profileName) {
    auto it = sAudioPathProfileHelperMap.find(profileName);
    return it == sAudioPathProfileHelperMap.end() ? nullptr : &it->second.profile;
}

AudioProfile *AudioEngine::getDefaultProfile() {
    if (!sDefaultProfileHelper) {
        sDefaultProfileHelper = new (std::nothrow) ProfileHelper();
    }
    return sDefaultProfileHelper ? &sDefaultProfileHelper->profile : nullptr;
}

void AudioEngine::preload(const std::string &filePath, const std::function<void(bool)> &callback) {
    if (!sIsEnabled) {
        if (callback) callback(false);
        return;
    }
    lazyInit();
    if (!sAudioEngineImpl) return;
    if (fileExists(filePath)) {
        sAudioEngineImpl->preload(filePath, callback);
    } else if (callback) {
        callback(false);
    }
}

void AudioEngine::uncache(const std::string &filePath) {
    auto path = sAudioPathIDMap.find(filePath);
    if (path != sAudioPathIDMap.end()) {
        const std::list<int> ids = path->second;
        for (int audioID : ids) {
            sAudioEngineImpl->stop(audioID);
            auto it = sAudioIDInfoMap.find(audioID);
            if (it != sAudioIDInfoMap.end()) {
                removeFromHelper(it->second.profileHelper, audioID);
                sAudioIDInfoMap.erase(it);
            }
        }
        sAudioPathIDMap.erase(filePath);
    }
    if (sAudioEngineImpl) sAudioEngineImpl->uncache(filePath);
}

void AudioEngine::uncacheAll() {
    if (!sAudioEngineImpl) return;
    stopAll();
    sAudioEngineImpl->uncacheAll();
}

void AudioEngine::setEnabled(bool enabled) {
    if (sIsEnabled == enabled) return;
    sIsEnabled = enabled;
    if (!enabled) stopAll();
}

void AudioEngine::addTask(const std::function<void()> &task) {
    lazyInit();
    if (sAudioEngineImpl && sThreadPool) {
        sThreadPool->addTask(task);
    }
}

PCMHeader AudioEngine::getPCMHeader(const std::string &filePath) {
    lazyInit();
    return sAudioEngineImpl ? sAudioEngineImpl->getPCMHeader(filePath) : PCMHeader{};
}

std::vector<uint8_t> AudioEngine::getOriginalPCMBuffer(const std::string &filePath, uint32_t channelID) {
    lazyInit();
    return sAudioEngineImpl ? sAudioEngineImpl->getOriginalPCMBuffer(filePath, channelID) : std::vector<uint8_t>{};
}

void AudioEngine::onEnterBackground() {
    for (auto &entry : sAudioIDInfoMap) {
        if (changeState(entry.first, AudioState::PLAYING, AudioState::PAUSED)) sBreakAudioID.push_back(entry.first);
    }
}

void AudioEngine::onEnterForeground() {
    for (int audioID : sBreakAudioID) changeState(audioID, AudioState::PAUSED, AudioState::PLAYING);
    sBreakAudioID.clear();
}

} // namespace ox
