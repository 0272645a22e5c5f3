#include "base/threading/MessageQueue.h"

#include <cstdlib>
#include <system_error>

#include "base/Log.h"
#include "base/threading/AutoReleasePool.h"

namespace ox {

namespace {

uint32_t alignSlot(uint32_t size) {
    return (size + MessageQueue::ALLOCATION_GRANULE - 1) & ~(MessageQueue::ALLOCATION_GRANULE - 1);
}

class FreeChunksInFreeQueue final : public Message {
public:
    explicit FreeChunksInFreeQueue(moodycamel::ConcurrentQueue<uint8_t *> *queue) noexcept : _queue(queue) {}
    void execute() override {
        uint8_t *chunk = nullptr;
        while (_queue->try_dequeue(chunk)) {
            MessageQueue::MemoryAllocator::getInstance().free(chunk);
        }
    }
    const char *getName() const noexcept override { return "FreeChunksInFreeQueue"; }
    bool runsWhenDropped() const noexcept override { return true; }

private:
    moodycamel::ConcurrentQueue<uint8_t *> *_queue;
};

class WaitUntilFinish final : public Message {
public:
    explicit WaitUntilFinish(Semaphore *semaphore) noexcept : _semaphore(semaphore) {}
    void execute() override { _semaphore->signal(1); }
    const char *getName() const noexcept override { return "WaitUntilFinish"; }
    bool runsWhenDropped() const noexcept override { return true; }

private:
    Semaphore *_semaphore;
};

class FinishWriting final : public Message {
public:
    explicit FinishWriting(bool *flushingFinished) noexcept : _flushingFinished(flushingFinished) {}
    void execute() override { *_flushingFinished = true; }
    const char *getName() const noexcept override { return "finishWriting"; }
    bool runsWhenDropped() const noexcept override { return true; }

private:
    bool *_flushingFinished;
};

} // namespace

// ---- chunk allocator ----

MessageQueue::MemoryAllocator &MessageQueue::MemoryAllocator::getInstance() noexcept {
    static ProcessLifetime<MemoryAllocator> instance;
    return *instance;
}

MessageQueue::MemoryAllocator::MemoryAllocator() noexcept = default;

MessageQueue::MemoryAllocator::~MemoryAllocator() { destroy(); }

void MessageQueue::MemoryAllocator::destroy() noexcept {
    // At process exit every pooled and parked chunk goes back to the system.
    uint8_t *chunk = nullptr;
    while (_chunkPool.try_dequeue(chunk)) {
        std::free(chunk);
    }
    while (_chunkFreeQueueByUser.try_dequeue(chunk)) {
        std::free(chunk);
    }
    _chunkCount.store(0, std::memory_order_relaxed);
}

uint8_t *MessageQueue::MemoryAllocator::request() noexcept {
    uint8_t *chunk = nullptr;
    if (_chunkPool.try_dequeue(chunk)) {
        _chunkCount.fetch_sub(1, std::memory_order_acq_rel);
        return chunk;
    }
    chunk = static_cast<uint8_t *>(std::aligned_alloc(64, MEMORY_CHUNK_SIZE));
    if (chunk == nullptr) {
        OX_LOGE("MessageQueue: cannot allocate a memory chunk");
    }
    return chunk;
}

void MessageQueue::MemoryAllocator::recycle(uint8_t *chunk, bool freeByUser) noexcept {
    if (freeByUser) {
        if (!_chunkFreeQueueByUser.enqueue(chunk)) {
            std::free(chunk);
        }
    } else {
        free(chunk);
    }
}

void MessageQueue::MemoryAllocator::free(uint8_t *chunk) noexcept {
    // The cap is checked without a lock: the pool may briefly exceed it when threads race.
    if (_chunkCount.load(std::memory_order_acquire) >= MAX_FREE_CHUNKS || !_chunkPool.enqueue(chunk)) {
        std::free(chunk);
        return;
    }
    _chunkCount.fetch_add(1, std::memory_order_acq_rel);
}

void MessageQueue::MemoryAllocator::freeByUser(MessageQueue *queue) noexcept {
    if (queue->isImmediateMode()) {
        FreeChunksInFreeQueue(&_chunkFreeQueueByUser).execute();
        return;
    }
    if (queue->enqueue<FreeChunksInFreeQueue>(&_chunkFreeQueueByUser) != nullptr) {
        queue->kick();
    }
}

// ---- messages ----

MemoryChunkSwitchMessage::~MemoryChunkSwitchMessage() { _messageQueue->recycleMemoryChunk(_oldChunk); }

void MemoryChunkSwitchMessage::execute() {
    _messageQueue->_reader.currentMemoryChunk = _newChunk;
    _messageQueue->pullMessages();
}

void TerminateConsumerThreadMessage::execute() {
    _readerContext->terminateConsumerThread = true;
    _readerContext->flushingFinished = true;
    _event->signal();
}

// ---- queue ----

MessageQueue::MessageQueue() {
    uint8_t *chunk = MemoryAllocator::getInstance().request();
    _writer.currentMemoryChunk = chunk;
    _reader.currentMemoryChunk = chunk;
    if (chunk == nullptr) {
        return;
    }
    // The head message is the read position; it is never executed.
    auto *head = enqueue<DummyMessage>();
    pushMessages();
    _reader.lastMessage = head;
    _reader.lastWrittenMessageCount = _writer.writtenMessageCount.load(std::memory_order_relaxed);
    _reader.newMessageCount = 0;
}

MessageQueue::~MessageQueue() {
    if (_writer.currentMemoryChunk != nullptr) {
        recycleMemoryChunk(_writer.currentMemoryChunk);
    }
}

uint8_t *MessageQueue::allocateImpl(uint32_t /*unused*/, uint32_t requestSize) noexcept {
    // A fresh chunk starts with a 16-byte dummy message: a slot that does not fit behind it never
    // fits any chunk.
    OX_FAIL_IF(requestSize > MEMORY_CHUNK_SIZE || ALLOCATION_GRANULE + alignSlot(requestSize) >= SWITCH_LIMIT, nullptr,
               "MessageQueue: a slot of %u bytes cannot fit a memory chunk", requestSize);
    if (_writer.currentMemoryChunk == nullptr) {
        return nullptr;
    }
    const uint32_t size = alignSlot(requestSize);
    if (_writer.offset + size >= SWITCH_LIMIT) {
        switchMemoryChunk();
        if (_writer.offset + size >= SWITCH_LIMIT) {
            return nullptr; // no new chunk could be had
        }
    }
    uint8_t *slot = _writer.currentMemoryChunk + _writer.offset;
    _writer.offset += size;
    return slot;
}

void MessageQueue::switchMemoryChunk() noexcept {
    uint8_t *newChunk = MemoryAllocator::getInstance().request();
    if (newChunk == nullptr) {
        return;
    }
    uint8_t *oldChunk = _writer.currentMemoryChunk;
    // The last message's next already points here; the limit leaves room for this message.
    auto *switchMessage = new (oldChunk + _writer.offset) MemoryChunkSwitchMessage(this, newChunk, oldChunk);
    switchMessage->_next = reinterpret_cast<Message *>(newChunk);
    ++_writer.pendingMessageCount;
    _writer.lastMessage = switchMessage;

    _writer.currentMemoryChunk = newChunk;
    _writer.offset = 0;
    enqueue<DummyMessage>();

    if (_immediateMode) {
        pushMessages();
        pullMessages();
        executeMessages();
        executeMessages();
    }
}

void MessageQueue::pushMessages() noexcept {
    _writer.writtenMessageCount.fetch_add(_writer.pendingMessageCount, std::memory_order_acq_rel);
    _writer.pendingMessageCount = 0;
}

void MessageQueue::kick() noexcept {
    pushMessages();
    std::lock_guard<std::mutex> lock(_wakeup.mutex);
    _wakeup.condition.notify_all();
}

bool MessageQueue::kickAndWait() noexcept {
    Semaphore semaphore(0);
    if (_immediateMode) {
        semaphore.signal(1);
    } else if (enqueue<WaitUntilFinish>(&semaphore) == nullptr) {
        OX_LOGE("MessageQueue: cannot place the wait message; not waiting for the consumer");
        kick();
        return false;
    }
    kick();
    semaphore.wait();
    return true;
}

void MessageQueue::finishWriting() noexcept {
    if (_immediateMode) {
        return;
    }
    enqueue<FinishWriting>(&_reader.flushingFinished);
    kick();
}

void MessageQueue::runConsumerThread() noexcept {
    if (_immediateMode || _workerAttached.load(std::memory_order_acquire)) {
        return;
    }
    _reader.terminateConsumerThread = false;
    _reader.flushingFinished = false;
    try {
        _consumerThread = new (std::nothrow) std::thread(&MessageQueue::consumerThreadLoop, this);
    } catch (const std::system_error &e) {
        OX_LOGE("MessageQueue: cannot start the consumer thread: %s", e.what());
        _consumerThread = nullptr;
    }
    if (_consumerThread != nullptr) {
        _workerAttached.store(true, std::memory_order_release);
    }
}

void MessageQueue::terminateConsumerThread() noexcept {
    if (_immediateMode || !_workerAttached.load(std::memory_order_acquire)) {
        return;
    }
    Event<Semaphore> event;
    if (enqueue<TerminateConsumerThreadMessage>(&event, &_reader) == nullptr) {
        return;
    }
    kick();
    event.wait();
    if (_consumerThread->joinable()) {
        _consumerThread->join();
    }
    delete _consumerThread;
    _consumerThread = nullptr;
}

void MessageQueue::freeChunksInFreeQueue(MessageQueue *queue) noexcept {
    MemoryAllocator::getInstance().freeByUser(queue);
}

void MessageQueue::pullMessages() noexcept {
    const uint32_t written = _writer.writtenMessageCount.load(std::memory_order_acquire);
    _reader.newMessageCount += written - _reader.lastWrittenMessageCount;
    _reader.lastWrittenMessageCount = written;
}

Message *MessageQueue::readMessage() noexcept {
    if (_reader.newMessageCount == 0) {
        // The producer adds to the written count before it takes the mutex to notify, and the
        // count is read here under the mutex before sleeping: no wake-up is lost.
        std::unique_lock<std::mutex> lock(_wakeup.mutex);
        pullMessages();
        while (_reader.newMessageCount == 0) {
            _wakeup.condition.wait(lock);
            pullMessages();
        }
    }
    // The next field of the previous message is read only now: the producer may still have moved
    // it past a data block until the message after it was published.
    Message *msg = _reader.lastMessage->_next;
    _reader.lastMessage = msg;
    --_reader.newMessageCount;
    return msg;
}

void MessageQueue::executeMessages() noexcept {
    Message *msg = readMessage();
    msg->execute();
    msg->~Message();
}

void MessageQueue::flushMessages() noexcept {
    while (!_reader.flushingFinished) {
        executeMessages();
    }
    _reader.flushingFinished = false;
}

void MessageQueue::dropMessages() noexcept {
    while (!_reader.flushingFinished) {
        Message *msg = readMessage();
        if (msg->runsWhenDropped()) msg->execute();
        msg->~Message();
    }
    _reader.flushingFinished = false;
}

void MessageQueue::recycleMemoryChunk(uint8_t *chunk) const noexcept {
    MemoryAllocator::getInstance().recycle(chunk, _freeChunksByUser);
}

void MessageQueue::consumerThreadLoop(MessageQueue *queue) noexcept {
    while (!queue->_reader.terminateConsumerThread) {
        AutoReleasePool pool;
        queue->flushMessages();
        pool.drain();
    }
    queue->_workerAttached.store(false, std::memory_order_release);
}

} // namespace ox
