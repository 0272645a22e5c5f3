#include "base/threading/ThreadPool.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <system_error>

namespace ox {

namespace {

LegacyThreadPool *defaultPool = nullptr;

// The pool's diagnostics go straight to standard output, without the log prefix.
__attribute__((format(printf, 1, 2))) void diagnostic(const char *format, ...) {
    va_list args;
    va_start(args, format);
    vprintf(format, args);
    va_end(args);
    fflush(stdout);
}

float secondsSince(std::chrono::steady_clock::time_point start) {
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
    return static_cast<float>(ms.count()) / 1000.0F;
}

} // namespace

LegacyThreadPool *LegacyThreadPool::getDefaultThreadPool() {
    if (defaultPool == nullptr) {
        defaultPool = newCachedThreadPool(4, 20, 5, 2, 2);
    }
    return defaultPool;
}

void LegacyThreadPool::destroyDefaultThreadPool() {
    delete defaultPool;
    defaultPool = nullptr;
}

LegacyThreadPool *LegacyThreadPool::newCachedThreadPool(int minThreads, int maxThreads, int shrinkInterval, int shrinkStep,
                                                        int stretchStep) {
    auto *pool = new LegacyThreadPool(minThreads, maxThreads);
    pool->setFixedSize(false);
    pool->setShrinkInterval(shrinkInterval);
    pool->setShrinkStep(shrinkStep);
    pool->setStretchStep(stretchStep);
    return pool;
}

LegacyThreadPool *LegacyThreadPool::newFixedThreadPool(int threadNum) {
    auto *pool = new LegacyThreadPool(threadNum, threadNum);
    pool->setFixedSize(true);
    return pool;
}

LegacyThreadPool *LegacyThreadPool::newSingleThreadPool() { return newFixedThreadPool(1); }

LegacyThreadPool::LegacyThreadPool(int minThreads, int maxThreads) : _minThreadNum(minThreads), _maxThreadNum(maxThreads) {
    init();
}

LegacyThreadPool::~LegacyThreadPool() { stop(); }

void LegacyThreadPool::setShrinkInterval(int seconds) {
    if (seconds >= 0) {
        _shrinkInterval = static_cast<float>(seconds);
    }
}

void LegacyThreadPool::setShrinkStep(int step) {
    if (step > 0) {
        _shrinkStep = step;
    }
}

void LegacyThreadPool::setStretchStep(int step) {
    if (step > 0) {
        _stretchStep = step;
    }
}

void LegacyThreadPool::init() {
    std::lock_guard<std::mutex> lock(_resizeMutex);
    _lastShrinkTime = std::chrono::steady_clock::now();
    if (_minThreadNum < 0) {
        _minThreadNum = 0;
    }
    if (_maxThreadNum < _minThreadNum) {
        _maxThreadNum = _minThreadNum;
    }
    _slots.resize(static_cast<size_t>(_maxThreadNum));
    for (int i = 0; i < _maxThreadNum; ++i) {
        Slot &slot = _slots[static_cast<size_t>(i)];
        slot.idle = std::make_shared<std::atomic<bool>>(false);
        slot.initialised = std::make_shared<std::atomic<bool>>(false);
        slot.abort = std::make_shared<std::atomic<bool>>(i >= _minThreadNum);
        if (i < _minThreadNum && setThread(i)) {
            *slot.initialised = true;
            ++_initedThreadNum;
        }
    }
}

bool LegacyThreadPool::setThread(int index) {
    Slot &slot = _slots[static_cast<size_t>(index)];
    if (slot.thread && slot.thread->joinable()) {
        slot.thread->join();
    }
    // A worker taken out of this slot may still be ending outside the lock: the new one gets
    // flags of its own, so clearing them never calls the old one back.
    slot.abort = std::make_shared<std::atomic<bool>>(false);
    slot.idle = std::make_shared<std::atomic<bool>>(false);
    try {
        slot.thread = std::make_unique<std::thread>(&LegacyThreadPool::workerLoop, this, index, slot.abort, slot.idle);
    } catch (const std::system_error &e) {
        // The pool goes on with the workers it has; a later task tries to grow it again.
        slot.thread.reset();
        diagnostic("Fail to start worker %d: %s\n", index, e.what());
        return false;
    }
    return true;
}

bool LegacyThreadPool::popTask(Task &task) {
    std::lock_guard<std::mutex> lock(_queueMutex);
    if (_tasks.empty()) {
        return false;
    }
    task = std::move(_tasks.front());
    _tasks.pop_front();
    return true;
}

void LegacyThreadPool::workerLoop(int index, std::shared_ptr<std::atomic<bool>> abort,
                                  std::shared_ptr<std::atomic<bool>> idle) {
    Task task;
    bool hasTask = popTask(task);
    for (;;) {
        while (hasTask) {
            task.callback(index);
            task.callback = nullptr;
            // A stopped pool drops its waiting tasks rather than draining them.
            if (*abort || _isDone) {
                return;
            }
            hasTask = popTask(task);
        }

        std::unique_lock<std::mutex> sleepLock(_sleepMutex);
        {
            std::lock_guard<std::mutex> idleLock(_idleThreadNumMutex);
            ++_idleThreadNum;
        }
        *idle = true;
        for (;;) {
            hasTask = popTask(task);
            if (hasTask || _isDone || *abort) {
                break;
            }
            _sleepCondition.wait(sleepLock);
        }
        *idle = false;
        {
            std::lock_guard<std::mutex> idleLock(_idleThreadNumMutex);
            --_idleThreadNum;
        }
        sleepLock.unlock();
        if (!hasTask) {
            return;
        }
    }
}

void LegacyThreadPool::pushTask(const std::function<void(int)> &task, TaskType type) {
    if (!task) {
        diagnostic("Empty task refused by the thread pool\n");
        return;
    }
    if (_isDone) {
        return; // a stopped pool has no workers to run it
    }
    if (!_isFixedSize) {
        const int idleNum = getIdleThreadNum();
        if (idleNum > _minThreadNum) {
            if (getTaskNum() == 0) {
                std::vector<std::unique_ptr<std::thread>> ended;
                {
                    std::lock_guard<std::mutex> lock(_resizeMutex);
                    if (!_isDone && secondsSince(_lastShrinkTime) > _shrinkInterval) {
                        ended = tryShrinkPoolLocked();
                        _lastShrinkTime = std::chrono::steady_clock::now();
                    }
                }
                joinAll(ended);
            }
        } else if (idleNum == 0) {
            std::lock_guard<std::mutex> lock(_resizeMutex);
            if (!_isDone) {
                stretchPool(_stretchStep);
            }
        }
    }
    {
        std::lock_guard<std::mutex> lock(_queueMutex);
        _tasks.push_back(Task{type, task});
    }
    std::lock_guard<std::mutex> sleepLock(_sleepMutex);
    _sleepCondition.notify_one();
}

std::vector<std::unique_ptr<std::thread>> LegacyThreadPool::tryShrinkPoolLocked() {
    diagnostic("shrink pool, _idleThreadNum = %d \n", getIdleThreadNum());
    const auto start = std::chrono::steady_clock::now();

    std::vector<int> picked;
    const int wanted = std::min(_shrinkStep.load(), _initedThreadNum - _minThreadNum);
    for (int i = 0; i < _maxThreadNum && static_cast<int>(picked.size()) < wanted; ++i) {
        Slot &slot = _slots[static_cast<size_t>(i)];
        if (*slot.initialised && *slot.idle) {
            *slot.abort = true;
            picked.push_back(i);
        }
    }
    {
        std::lock_guard<std::mutex> sleepLock(_sleepMutex);
        _sleepCondition.notify_all();
    }
    // The picked workers end on their own (their abort flags are set); the caller joins them
    // once the resize lock is released.
    std::vector<std::unique_ptr<std::thread>> ended;
    for (int i : picked) {
        Slot &slot = _slots[static_cast<size_t>(i)];
        ended.push_back(std::move(slot.thread));
        *slot.initialised = false;
        --_initedThreadNum;
    }
    diagnostic("shrink %d threads, waste: %f seconds\n", static_cast<int>(picked.size()), secondsSince(start));
    return ended;
}

void LegacyThreadPool::stretchPool(int count) {
    const auto start = std::chrono::steady_clock::now();
    const int oldNum = _initedThreadNum;
    int started = 0;
    for (int i = 0; i < _maxThreadNum && started < count; ++i) {
        Slot &slot = _slots[static_cast<size_t>(i)];
        if (*slot.initialised) {
            continue;
        }
        if (setThread(i)) {
            *slot.initialised = true;
            ++_initedThreadNum;
            ++started;
        }
    }
    if (started > 0) {
        diagnostic("stretch pool from %d to %d, waste %f seconds\n", oldNum, _initedThreadNum, secondsSince(start));
    }
}

void LegacyThreadPool::stopAllTasks() {
    std::deque<Task> dropped;
    {
        std::lock_guard<std::mutex> lock(_queueMutex);
        dropped.swap(_tasks);
    }
    // Destroyed outside the lock: a task's captures may run arbitrary destructors.
}

void LegacyThreadPool::stopTasksByType(TaskType type) {
    std::deque<Task> dropped;
    std::lock_guard<std::mutex> lock(_queueMutex);
    std::deque<Task> kept;
    for (Task &task : _tasks) {
        (task.type == type ? dropped : kept).push_back(std::move(task));
    }
    _tasks.swap(kept);
}

void LegacyThreadPool::joinThread(int threadId) {
    std::vector<std::unique_ptr<std::thread>> ended;
    {
        std::lock_guard<std::mutex> lock(_resizeMutex);
        ended.push_back(releaseWorkerLocked(threadId));
    }
    joinAll(ended);
}

std::unique_ptr<std::thread> LegacyThreadPool::releaseWorkerLocked(int threadId) {
    if (threadId < 0 || threadId >= static_cast<int>(_slots.size())) {
        diagnostic("Invalid thread id %d\n", threadId);
        return nullptr;
    }
    Slot &slot = _slots[static_cast<size_t>(threadId)];
    if (!slot.initialised || !*slot.initialised || !slot.thread || !slot.thread->joinable()) {
        return nullptr;
    }
    *slot.initialised = false;
    --_initedThreadNum;
    return std::move(slot.thread);
}

void LegacyThreadPool::joinAll(std::vector<std::unique_ptr<std::thread>> &threads) {
    for (auto &thread : threads) {
        if (thread && thread->joinable()) {
            thread->join();
        }
    }
    threads.clear();
}

int LegacyThreadPool::getTaskNum() const {
    std::lock_guard<std::mutex> lock(_queueMutex);
    return static_cast<int>(_tasks.size());
}

int LegacyThreadPool::getIdleThreadNum() const {
    std::lock_guard<std::mutex> lock(_idleThreadNumMutex);
    return _idleThreadNum;
}

void LegacyThreadPool::stop() {
    if (_isDone.exchange(true)) {
        return;
    }
    {
        std::lock_guard<std::mutex> sleepLock(_sleepMutex);
        _sleepCondition.notify_all();
    }
    std::vector<std::unique_ptr<std::thread>> ended;
    {
        std::lock_guard<std::mutex> lock(_resizeMutex);
        for (int i = 0; i < static_cast<int>(_slots.size()); ++i) {
            ended.push_back(releaseWorkerLocked(i));
        }
    }
    joinAll(ended); // workers still running a task finish it first
    stopAllTasks();
    std::lock_guard<std::mutex> lock(_resizeMutex);
    for (Slot &slot : _slots) {
        slot.thread.reset();
        slot.abort.reset();
    }
}

} // namespace ox
