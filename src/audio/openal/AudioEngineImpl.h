#pragma once

#include <cstdint>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "audio/PCMHeader.h"
#include "audio/openal/AudioCache.h"
#include "base/RefCounted.h"

namespace ox {

class AudioPlayer;
class Scheduler;

// The OpenAL backend of the audio facade: device and context, a fixed set of sources, one
// cache per file and one player per playing instance. Runs on the engine thread, except the
// play callbacks of loads that end on a worker.
class AudioEngineImpl : public RefCounted {
public:
    static constexpr uint32_t MAX_AUDIOINSTANCES = 24;

    AudioEngineImpl();
    ~AudioEngineImpl() override;

    bool init();
    AudioCache *preload(const std::string &filePath, const std::function<void(bool)> &callback);
    int play2d(const std::string &filePath, bool loop, float volume);
    void play2dImpl(AudioCache *cache, int audioID);
    void update(float dt);

    void setVolume(int audioID, float volume);
    void setLoop(int audioID, bool loop);
    bool pause(int audioID);
    bool resume(int audioID);
    void stop(int audioID);
    void stopAll();
    float getDuration(int audioID);
    float getDurationFromFile(const std::string &filePath);
    float getCurrentTime(int audioID);
    bool setCurrentTime(int audioID, float seconds);
    void setFinishCallback(int audioID, const std::function<void(int, const std::string &)> &callback);
    void uncache(const std::string &filePath);
    void uncacheAll();

    PCMHeader getPCMHeader(const std::string &filePath);
    std::vector<uint8_t> getOriginalPCMBuffer(const std::string &filePath, uint32_t channelID);

private:
    AudioPlayer *findPlayer(int audioID) const;
    bool changeSourceState(int audioID, void (*alCall)(uint32_t), int line, const char *signature);

    uint32_t _alSources[MAX_AUDIOINSTANCES]{};
    std::list<uint32_t> _unusedSourcesPool;
    std::unordered_map<std::string, AudioCache> _audioCaches;
    std::unordered_map<int, AudioPlayer *> _audioPlayers;
    std::mutex _threadMutex;
    bool _scheduled{false};
    int _currentAudioID{0};
    std::weak_ptr<Scheduler> _scheduler;
};

} // namespace ox
