#pragma once

#include <cstdint>
#include <functional>
#include <list>
#include <string>
#include <unordered_map>
#include <vector>

#include "audio/PCMHeader.h"
#include "base/EventBus.h"
#include "platform/EngineEvents.h"

namespace ox {

class AudioEngineImpl;
class AudioWorkerPool;

// Limits shared by the sounds started under one name; script may construct and edit it.
struct AudioProfile {
    std::string name;
    uint32_t maxInstances{0}; // 0: no limit
    double minDelay{0.0};     // seconds between two starts; up to 0.0001 means no limit
};

// The static facade through which the engine and script play sounds. Every operation runs on
// the engine thread; the backend starts lazily on first use.
class AudioEngine {
public:
    static constexpr int INVALID_AUDIO_ID = -1;
    static constexpr float TIME_UNKNOWN = -1.0F;

    enum class AudioState : int { ERROR = -1, INITIALIZING = 0, PLAYING = 1, PAUSED = 2 };

    struct ProfileHelper {
        AudioProfile profile;
        std::list<int> audioIDs;
        int64_t lastPlayTimeNs{0}; // monotonic clock; 0: never
    };

    struct AudioInfo {
        const std::string *filePath{nullptr};
        ProfileHelper *profileHelper{nullptr};
        float volume{1.0F};
        bool loop{false};
        float duration{TIME_UNKNOWN};
        AudioState state{AudioState::INITIALIZING};
    };

    static bool lazyInit();
    static void end();

    static int play2d(const std::string &filePath, bool loop = false, float volume = 1.0F,
                      const AudioProfile *profile = nullptr);
    static void stop(int audioID);
    static void stopAll();
    static void pause(int audioID);
    static void pauseAll();
    static void resume(int audioID);
    static void resumeAll();

    static void setLoop(int audioID, bool loop);
    static bool isLoop(int audioID);
    static void setVolume(int audioID, float volume);
    static float getVolume(int audioID);
    static void setVolumeFactor(float factor);
    static bool setCurrentTime(int audioID, float seconds);
    static float getCurrentTime(int audioID);
    static float getDuration(int audioID);
    static float getDurationFromFile(const std::string &filePath);
    static int getState(int audioID);
    static void setFinishCallback(int audioID, const std::function<void(int, const std::string &)> &callback);

    static bool setMaxAudioInstance(int maxInstances);
    static int getMaxAudioInstance() { return static_cast<int>(sMaxInstances); }
    static int getPlayingAudioCount() { return static_cast<int>(sAudioIDInfoMap.size()); }

    static AudioProfile *getProfile(int audioID);
    static AudioProfile *getProfile(const std::string &profileName);
    static AudioProfile *getDefaultProfile();

    static void preload(const std::string &filePath, const std::function<void(bool)> &callback = nullptr);
    static void uncache(const std::string &filePath);
    static void uncacheAll();

    static void setEnabled(bool enabled);
    static bool isEnabled() { return sIsEnabled; }

    static void addTask(const std::function<void()> &task);
    static PCMHeader getPCMHeader(const std::string &filePath);
    static std::vector<uint8_t> getOriginalPCMBuffer(const std::string &filePath, uint32_t channelID);

private:
    friend class AudioEngineImpl;

    static void remove(int audioID);
    static bool changeState(int audioID, AudioState from, AudioState to);
    static void onEnterBackground();
    static void onEnterForeground();

    static uint32_t sMaxInstances;
    static float sVolumeFactor;
    static bool sIsEnabled;
    static std::unordered_map<std::string, std::list<int>> sAudioPathIDMap;
    static std::unordered_map<std::string, ProfileHelper> sAudioPathProfileHelperMap;
    static ProfileHelper *sDefaultProfileHelper;
    static std::unordered_map<int, AudioInfo> sAudioIDInfoMap;
    static AudioEngineImpl *sAudioEngineImpl;
    static event::Listener<events::EnterBackground> sOnPauseListenerID;
    static event::Listener<events::EnterForeground> sOnResumeListenerID;
    static std::vector<int> sBreakAudioID;
    static AudioWorkerPool *sThreadPool;
};

} // namespace ox
