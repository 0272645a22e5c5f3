#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace ox {

// The audio facade's decoding threads. Stopping (the destructor) joins every worker and drops
// the tasks still queued without running them.
class AudioWorkerPool {
public:
    explicit AudioWorkerPool(size_t threadCount);
    ~AudioWorkerPool();
    AudioWorkerPool(const AudioWorkerPool &) = delete;
    AudioWorkerPool &operator=(const AudioWorkerPool &) = delete;

    void addTask(std::function<void()> task);
    size_t threadCount() const { return _workers.size(); }

private:
    void threadFunc();

    std::vector<std::thread> _workers;
    std::deque<std::function<void()>> _tasks;
    std::mutex _mutex;
    std::condition_variable _condition;
    bool _stop{false};
};

} // namespace ox
