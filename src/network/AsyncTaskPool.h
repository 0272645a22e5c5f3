#pragma once

#include <condition_variable>
#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <queue>
#include <thread>

namespace ox {

// Slow work off the engine thread: three queues, each with one worker of its own, so a queue
// runs its items one at a time in order. A task's completion is posted to the engine thread.
class AsyncTaskPool {
public:
    using TaskCallBack = std::function<void(void *)>;

    struct AsyncTaskCallBack {
        TaskCallBack callback;
        void *callbackParam{nullptr};
    };

    class ThreadTasks {
    public:
        ThreadTasks();
        // Drops the items that have not started; waits for a running one (its completion is
        // still posted).
        ~ThreadTasks();
        ThreadTasks(const ThreadTasks &) = delete;
        ThreadTasks &operator=(const ThreadTasks &) = delete;

        // callback(callbackParam) runs on the engine thread after task ran on the worker.
        void enqueue(const TaskCallBack &callback, void *callbackParam, std::function<void()> task);

    private:
        void run();

        std::queue<std::function<void()>> _tasks;
        std::queue<AsyncTaskCallBack> _callbacks;
        std::mutex _mutex;
        std::condition_variable _condition;
        bool _stop{false};
        std::thread _worker; // last: started once the rest exists
    };

    static constexpr size_t QUEUE_COUNT = 3;

    static AsyncTaskPool *getInstance();
    static void destroyInstance();

    // The queue of that index; nullptr outside 0..2.
    ThreadTasks *getThreadTasks(size_t index);

    static AsyncTaskPool *sAsyncTaskPool;

private:
    AsyncTaskPool();
    ~AsyncTaskPool();

    std::unique_ptr<ThreadTasks> _threadTasks[QUEUE_COUNT];
};

} // namespace ox
