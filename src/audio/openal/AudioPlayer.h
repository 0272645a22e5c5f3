#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

namespace ox {

class AudioCache;

// Plays one audio instance on one OpenAL source: a whole-file cache by its OpenAL buffer, a
// streamed one from four queued 50 ms buffers that a thread of its own keeps refilling.
class AudioPlayer {
public:
    static constexpr uint32_t QUEUEBUFFER_NUM = 4;

    AudioPlayer();
    ~AudioPlayer();
    AudioPlayer(const AudioPlayer &) = delete;
    AudioPlayer &operator=(const AudioPlayer &) = delete;

    void setCache(AudioCache *cache) { _audioCache = cache; }
    bool play2d();
    // Stops the source and the streaming thread; waits for a load or start in progress.
    void destroy();
    bool setLoop(bool loop);
    bool setTime(float seconds);
    void wakeupRotateThread();

private:
    friend class AudioEngineImpl;

    void rotateBufferThread(uint32_t startFrame);

    AudioCache *_audioCache{nullptr};
    std::atomic<float> _volume{1.0F};
    std::atomic<bool> _loop{false};
    std::function<void(int, const std::string &)> _finishCallback;
    std::atomic<bool> _isDestroyed{false};
    std::atomic<bool> _removeByAudioEngine{false};
    std::atomic<bool> _ready{false};
    uint32_t _alSource{0};
    std::atomic<float> _currTime{0.0F};
    std::atomic<bool> _streamingSource{false};
    uint32_t _bufferIds[QUEUEBUFFER_NUM]{};
    std::thread *_rotateBufferThread{nullptr};
    std::condition_variable _sleepCondition;
    std::mutex _sleepMutex;
    std::atomic<bool> _timeDirty{false};
    std::atomic<bool> _isRotateThreadExited{false};
    std::atomic<bool> _needWakeupRotateThread{false};
    std::mutex _play2dMutex;
    uint32_t _id;
};

} // namespace ox
