#include "audio/AudioWorkerPool.h"

#include <system_error>

namespace ox {

AudioWorkerPool::AudioWorkerPool(size_t threadCount) {
    for (size_t i = 0; i < threadCount; ++i) {
        try {
            _workers.emplace_back(&AudioWorkerPool::threadFunc, this);
        } catch (const std::system_error &) {
            break; // fewer workers still drain the queue
        }
    }
}

AudioWorkerPool::~AudioWorkerPool() {
    {
        std::lock_guard<std::mutex> lock(_mutex);
        _stop = true;
    }
    _condition.notify_all();
    for (auto &worker : _workers) {
        worker.join();
    }
    // Dropped after the join and outside the lock: a task's captures may do work when released.
    _tasks.clear();
}

void AudioWorkerPool::addTask(std::function<void()> task) {
    {
        std::lock_guard<std::mutex> lock(_mutex);
        _tasks.push_back(std::move(task));
    }
    _condition.notify_one();
}

void AudioWorkerPool::threadFunc() {
    for (;;) {
        std::function<void()> task;
        {
            std::unique_lock<std::mutex> lock(_mutex);
            _condition.wait(lock, [this] { return _stop || !_tasks.empty(); });
            if (_stop) return;
            task = std::move(_tasks.front());
            _tasks.pop_front();
        }
        task();
    }
}

} // namespace ox
