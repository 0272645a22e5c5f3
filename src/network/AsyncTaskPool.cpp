#include "network/AsyncTaskPool.h"

#include "base/EngineServices.h"
#include "base/Log.h"
#include "base/Scheduler.h"

namespace ox {

AsyncTaskPool *AsyncTaskPool::sAsyncTaskPool = nullptr;

AsyncTaskPool *AsyncTaskPool::getInstance() {
    if (!sAsyncTaskPool) sAsyncTaskPool = new AsyncTaskPool();
    return sAsyncTaskPool;
}

void AsyncTaskPool::destroyInstance() {
    delete sAsyncTaskPool;
    sAsyncTaskPool = nullptr;
}

AsyncTaskPool::AsyncTaskPool() {
    for (auto &tasks : _threadTasks) tasks = std::make_unique<ThreadTasks>();
}

AsyncTaskPool::~AsyncTaskPool() {
    for (size_t i = QUEUE_COUNT; i-- > 0;) _threadTasks[i].reset();
}

AsyncTaskPool::ThreadTasks *AsyncTaskPool::getThreadTasks(size_t index) {
    return index < QUEUE_COUNT ? _threadTasks[index].get() : nullptr;
}

AsyncTaskPool::ThreadTasks::ThreadTasks() : _worker([this] { run(); }) {}

AsyncTaskPool::ThreadTasks::~ThreadTasks() {
    {
        std::lock_guard<std::mutex> lock(_mutex);
        _stop = true;
        _tasks = {};
        _callbacks = {};
    }
    _condition.notify_all();
    if (_worker.joinable()) _worker.join();
}

void AsyncTaskPool::ThreadTasks::enqueue(const TaskCallBack &callback, void *callbackParam,
                                         std::function<void()> task) {
    {
        std::lock_guard<std::mutex> lock(_mutex);
        if (_stop) return;
        _tasks.push(std::move(task));
        _callbacks.push({callback, callbackParam});
    }
    _condition.notify_one();
}

void AsyncTaskPool::ThreadTasks::run() {
    while (true) {
        std::function<void()> task;
        AsyncTaskCallBack callback;
        {
            std::unique_lock<std::mutex> lock(_mutex);
            _condition.wait(lock, [this] { return _stop || !_tasks.empty(); });
            if (_tasks.empty()) return;
            task = std::move(_tasks.front());
            _tasks.pop();
            callback = std::move(_callbacks.front());
            _callbacks.pop();
        }
        if (task) task();
        // The completion belongs to the engine thread; without an application (shutting
        // down) there is none to run it on, and it is dropped.
        auto scheduler = engineScheduler();
        if (!scheduler) {
            OX_LOGW("AsyncTaskPool: no application to complete a task on; completion dropped");
            continue;
        }
        if (!callback.callback) continue;
        scheduler->performFunctionInOrvixThread([callback] { callback.callback(callback.callbackParam); });
    }
}

} // namespace ox
