#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace ox {

class Scheduler;

// What the OpenAL backend needs to play one file: one OpenAL buffer with the whole file when
// its PCM takes at most 1 MiB, else the first four 50 ms chunks a streaming player starts from.
// Filled once by readDataTask on a worker thread.
class AudioCache {
public:
    enum class State : int32_t { INITIAL = 0, LOADING = 1, READY = 2, FAILED = 3 };

    static constexpr uint32_t INVALID_AL_BUFFER_ID = 0xFFFFFFFF;
    static constexpr uint32_t QUEUEBUFFER_NUM = 4;
    static constexpr uint32_t MAX_WHOLE_FILE_BYTES = 1048576;

    AudioCache();
    ~AudioCache();
    AudioCache(const AudioCache &) = delete;
    AudioCache &operator=(const AudioCache &) = delete;

    void readDataTask(uint32_t selfId);
    void addPlayCallback(const std::function<void()> &callback);
    void addLoadCallback(const std::function<void(bool)> &callback);

    void setFullPath(std::string path) { _fileFullPath = std::move(path); }
    const std::string &getFullPath() const { return _fileFullPath; }
    // The engine-thread queue that load callbacks are posted to.
    void setScheduler(std::weak_ptr<Scheduler> scheduler) { _scheduler = std::move(scheduler); }

    State getState() const { return _state; }
    uint32_t getId() const { return _id; }
    const std::shared_ptr<std::atomic<bool>> &getDestroyedFlag() const { return _isDestroyed; }
    bool isLoadingFinished() const { return _isLoadingFinished; }
    bool isSkipReadTask() const { return _isSkipReadTask; }
    void markSkipReadTask() { _isSkipReadTask = true; }

    int32_t getFormat() const { return _format; }
    int getSampleRate() const { return _sampleRate; }
    float getDuration() const { return _duration; }
    uint32_t getTotalFrames() const { return _totalFrames; }
    uint32_t getFramesRead() const { return _framesRead; }
    uint32_t getBytesPerFrame() const { return _bytesPerFrame; }
    uint32_t getChannelCount() const { return _channelCount; }
    uint32_t getAlBufferId() const { return _alBufferId; }
    uint32_t getQueueBufferFrames() const { return _queBufferFrames; }
    const char *getQueueBuffer(uint32_t i) const { return _queBuffers[i]; }
    int getQueueBufferSize(uint32_t i) const { return _queBufferSize[i]; }

private:
    void readWholeFile(class AudioDecoder &decoder);
    void readQueueBuffers(class AudioDecoder &decoder);
    void invokingPlayCallbacks();
    void invokingLoadCallbacks();

    int32_t _format{-1};
    int _sampleRate{0};
    float _duration{0.0F};
    uint32_t _totalFrames{0};
    uint32_t _framesRead{0};
    uint32_t _bytesPerFrame{0};
    uint32_t _channelCount{1};
    uint32_t _alBufferId{INVALID_AL_BUFFER_ID};
    char *_queBuffers[QUEUEBUFFER_NUM]{};
    int _queBufferSize[QUEUEBUFFER_NUM]{};
    uint32_t _queBufferFrames{0};

    std::mutex _playCallbackMutex;
    std::vector<std::function<void()>> _playCallbacks;
    std::vector<std::function<void(bool)>> _loadCallbacks; // engine thread only
    std::mutex _readDataTaskMutex;
    std::atomic<State> _state{State::INITIAL};
    std::shared_ptr<std::atomic<bool>> _isDestroyed;
    std::string _fileFullPath;
    std::weak_ptr<Scheduler> _scheduler;
    uint32_t _id;
    std::atomic<bool> _isLoadingFinished{false};
    std::atomic<bool> _isSkipReadTask{false};
};

} // namespace ox
