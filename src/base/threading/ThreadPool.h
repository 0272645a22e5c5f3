#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace ox {

// Background workers between a minimum and a maximum count. A pool that is not of fixed size
// grows by a step when a task arrives and no worker is idle, and shrinks by a step (at most once
// per shrink interval) when a task arrives while more workers than the minimum sit idle and the
// queue is empty. Tasks receive the index of the worker that runs them.
class LegacyThreadPool {
public:
    // Tag of a task, so that all waiting tasks of one kind can be dropped together.
    enum TaskType : int32_t {
        DEFAULT = 0,
    };

    static LegacyThreadPool *getDefaultThreadPool();
    static void destroyDefaultThreadPool();

    static LegacyThreadPool *newCachedThreadPool(int minThreads, int maxThreads, int shrinkInterval, int shrinkStep,
                                                 int stretchStep);
    static LegacyThreadPool *newFixedThreadPool(int threadNum);
    static LegacyThreadPool *newSingleThreadPool();

    explicit LegacyThreadPool(int minThreads = 4, int maxThreads = 20);
    ~LegacyThreadPool();
    LegacyThreadPool(const LegacyThreadPool &) = delete;
    LegacyThreadPool &operator=(const LegacyThreadPool &) = delete;

    void setFixedSize(bool isFixedSize) { _isFixedSize = isFixedSize; }
    void setShrinkInterval(int seconds);
    void setShrinkStep(int step);
    void setStretchStep(int step);

    // Callable from any thread. An empty task is refused with a diagnostic.
    void pushTask(const std::function<void(int)> &task, TaskType type = DEFAULT);
    void stopAllTasks();
    void stopTasksByType(TaskType type);
    void joinThread(int threadId);

    int getTaskNum() const;
    int getIdleThreadNum() const;

    void stop();

private:
    struct Task {
        TaskType type;
        std::function<void(int)> callback;
    };
    struct Slot {
        std::unique_ptr<std::thread> thread;
        std::shared_ptr<std::atomic<bool>> abort;
        std::shared_ptr<std::atomic<bool>> idle;
        std::shared_ptr<std::atomic<bool>> initialised;
    };

    void init();
    bool setThread(int index);
    void workerLoop(int index, std::shared_ptr<std::atomic<bool>> abort, std::shared_ptr<std::atomic<bool>> idle);
    bool popTask(Task &task);
    // Takes a started worker out of its slot (under the resize lock) for the caller to join
    // after releasing the lock: a running task may call pushTask, which needs that lock.
    std::unique_ptr<std::thread> releaseWorkerLocked(int threadId);
    static void joinAll(std::vector<std::unique_ptr<std::thread>> &threads);
    std::vector<std::unique_ptr<std::thread>> tryShrinkPoolLocked();
    void stretchPool(int count);

    std::vector<Slot> _slots;
    std::deque<Task> _tasks;
    mutable std::mutex _queueMutex;

    int _idleThreadNum{0};
    mutable std::mutex _idleThreadNumMutex;

    std::mutex _sleepMutex;
    std::condition_variable _sleepCondition;

    // Serialises growing, shrinking, joining and stopping, which pushTask may start from any
    // thread: two callers must never start or take out the worker of one slot at the same time.
    // Never held while joining a worker.
    mutable std::mutex _resizeMutex;

    std::atomic<bool> _isDone{false};
    int _minThreadNum;
    int _maxThreadNum;
    int _initedThreadNum{0};

    std::chrono::steady_clock::time_point _lastShrinkTime;
    std::atomic<float> _shrinkInterval{5.0F};
    std::atomic<int> _shrinkStep{2};
    std::atomic<int> _stretchStep{2};
    std::atomic<bool> _isFixedSize{false};
};

} // namespace ox
