#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <new>
#include <thread>
#include <utility>

#include <concurrentqueue/concurrentqueue.h>

#include "base/ProcessLifetime.h"
#include "base/threading/Semaphore.h"

namespace ox {

// A single-producer, single-consumer stream of small command objects built in place, back to
// back, in 64 KiB chunks. The consumer runs each message once, in order, and destroys it in
// place; no message touches the heap. In immediate mode (the initial mode) producers do the work
// themselves and place nothing.

// Base of every message. The consumer calls execute() and then the destructor in place.
class Message {
public:
    Message() = default;
    virtual ~Message() = default;
    Message(const Message &) = delete;
    Message &operator=(const Message &) = delete;

    virtual void execute() = 0;
    virtual const char *getName() const noexcept = 0;
    // Whether the message still runs in a batch that is dropped: the queue's own messages (chunk
    // switches, batch ends, chunk releases) must, everything else is only destroyed.
    virtual bool runsWhenDropped() const noexcept { return false; }
    Message *getNext() const noexcept { return _next; }

private:
    // Where the following message begins; data placed behind a message is stepped over.
    Message *_next{nullptr};

    friend class MessageQueue;
};

// Written by the producer only; on a cache line of its own.
struct alignas(64) WriterContext final {
    uint8_t *currentMemoryChunk{nullptr};
    Message *lastMessage{nullptr};
    uint32_t offset{0};
    uint32_t pendingMessageCount{0};
    std::atomic<uint32_t> writtenMessageCount{0};
};

// Used by the consumer only, apart from the two flags set by messages it runs.
struct alignas(64) ReaderContext final {
    uint8_t *currentMemoryChunk{nullptr};
    Message *lastMessage{nullptr};
    uint32_t lastWrittenMessageCount{0};
    uint32_t newMessageCount{0};
    bool terminateConsumerThread{false};
    bool flushingFinished{false};
};

class MessageQueue final {
public:
    static constexpr uint32_t MEMORY_CHUNK_SIZE = 64 * 1024;
    static constexpr uint32_t ALLOCATION_GRANULE = 16;
    // A slot is served from the current chunk only while the new offset stays below this, so that
    // the chunk-switch message (five pointer-sized fields) always fits behind the last slot.
    static constexpr uint32_t SWITCH_LIMIT = MEMORY_CHUNK_SIZE - 5 * sizeof(void *) + 1;

    // Process-wide pool of free chunks shared by every queue and thread.
    class MemoryAllocator final {
    public:
        static constexpr uint32_t MAX_FREE_CHUNKS = 64;
        static constexpr size_t FREE_QUEUE_CAPACITY = 192;

        static MemoryAllocator &getInstance() noexcept;
        ~MemoryAllocator();

        // A chunk of MEMORY_CHUNK_SIZE bytes, or null when the system has no memory left.
        uint8_t *request() noexcept;
        // freeByUser parks the chunk until a producer asks for it to be released (freeByUser()),
        // because data blocks in it may still be named by messages of the following chunk.
        void recycle(uint8_t *chunk, bool freeByUser) noexcept;
        // Back to the pool, or to the system once the pool holds MAX_FREE_CHUNKS.
        void free(uint8_t *chunk) noexcept;
        // Releases the parked chunks through the queue's consumer (at once in immediate mode).
        void freeByUser(MessageQueue *queue) noexcept;

        uint32_t freeChunkCount() const noexcept { return _chunkCount.load(std::memory_order_relaxed); }
        moodycamel::ConcurrentQueue<uint8_t *> &byUserQueue() noexcept { return _chunkFreeQueueByUser; }

    private:
        friend class ProcessLifetime<MemoryAllocator>;
        MemoryAllocator() noexcept;
        void destroy() noexcept;

        std::atomic<uint32_t> _chunkCount{0};
        moodycamel::ConcurrentQueue<uint8_t *> _chunkPool{FREE_QUEUE_CAPACITY};
        moodycamel::ConcurrentQueue<uint8_t *> _chunkFreeQueueByUser{FREE_QUEUE_CAPACITY};
    };

    MessageQueue();
    ~MessageQueue();
    MessageQueue(const MessageQueue &) = delete;
    MessageQueue &operator=(const MessageQueue &) = delete;

    // ---- producer side ----

    // Constructs a message in queue memory; it is not published until pushMessages or a kick.
    // Null (nothing placed) when no chunk could be had.
    template <typename T, typename... Args>
    T *enqueue(Args &&...args) noexcept;
    // A block for `count` elements that a message will point to; the consumer steps over it.
    // It lives as long as its chunk.
    template <typename T>
    T *allocate(uint32_t count) noexcept;
    // A slot of `requestSize` bytes rounded up to 16, switching chunks when needed; null when
    // the slot can never fit a chunk or no chunk could be had. The first argument is unused.
    uint8_t *allocateImpl(uint32_t unused, uint32_t requestSize) noexcept;

    bool isImmediateMode() const noexcept { return _immediateMode; }
    void setImmediateMode(bool immediateMode) noexcept { _immediateMode = immediateMode; }

    void pushMessages() noexcept;
    void kick() noexcept;
    // Returns once the consumer has run everything placed before: true. False (logged) when the
    // wait message could not be placed, and nothing was waited for.
    bool kickAndWait() noexcept;
    // Ends one batch (one frame) for the consumer.
    void finishWriting() noexcept;
    void runConsumerThread() noexcept;
    void terminateConsumerThread() noexcept;

    static void freeChunksInFreeQueue(MessageQueue *queue) noexcept;

    // ---- consumer side ----

    void pullMessages() noexcept;
    // The next published message, sleeping while none is published.
    Message *readMessage() noexcept;
    void executeMessages() noexcept;
    // Runs messages on the calling thread until a finishWriting message has run.
    void flushMessages() noexcept;
    // The same, but destroys the batch's messages without running them (a batch that is dropped).
    void dropMessages() noexcept;

    void recycleMemoryChunk(uint8_t *chunk) const noexcept;

private:
    static void consumerThreadLoop(MessageQueue *queue) noexcept;
    void switchMemoryChunk() noexcept;

    WriterContext _writer;
    ReaderContext _reader;
    struct alignas(64) Wakeup {
        std::mutex mutex;
        std::condition_variable condition;
    } _wakeup;
    bool _immediateMode{true};
    std::atomic<bool> _workerAttached{false};
    bool _freeChunksByUser{true};
    std::thread *_consumerThread{nullptr};

    friend class MemoryChunkSwitchMessage;
};

template <typename T, typename... Args>
T *MessageQueue::enqueue(Args &&...args) noexcept {
    static_assert(std::is_base_of_v<Message, T>);
    static_assert(alignof(T) <= ALLOCATION_GRANULE);
    constexpr uint32_t size = (sizeof(T) + ALLOCATION_GRANULE - 1) & ~(ALLOCATION_GRANULE - 1);
    uint8_t *slot = nullptr;
    // A recorded command is a message: the usual slot, one that fits the current chunk, is served
    // here without a call; allocateImpl switches chunks and refuses what never fits one.
    if (ALLOCATION_GRANULE + size < SWITCH_LIMIT && _writer.currentMemoryChunk != nullptr &&
        _writer.offset + size < SWITCH_LIMIT) {
        slot = _writer.currentMemoryChunk + _writer.offset;
        _writer.offset += size;
    } else {
        slot = allocateImpl(0, sizeof(T));
    }
    if (slot == nullptr) {
        return nullptr;
    }
    T *msg = new (slot) T(std::forward<Args>(args)...);
    msg->_next = reinterpret_cast<Message *>(_writer.currentMemoryChunk + _writer.offset);
    ++_writer.pendingMessageCount;
    _writer.lastMessage = msg;
    return msg;
}

template <typename T>
T *MessageQueue::allocate(uint32_t count) noexcept {
    static_assert(alignof(T) <= ALLOCATION_GRANULE);
    const uint64_t size = static_cast<uint64_t>(sizeof(T)) * count;
    if (size > UINT32_MAX) {
        return nullptr;
    }
    uint8_t *block = allocateImpl(0, static_cast<uint32_t>(size));
    if (block == nullptr) {
        return nullptr;
    }
    _writer.lastMessage->_next = reinterpret_cast<Message *>(_writer.currentMemoryChunk + _writer.offset);
    return reinterpret_cast<T *>(block);
}

// Marks the end of a chunk: moves the reader to the next chunk and hands the old one back.
class MemoryChunkSwitchMessage final : public Message {
public:
    MemoryChunkSwitchMessage(MessageQueue *queue, uint8_t *newChunk, uint8_t *oldChunk) noexcept
    : _messageQueue(queue), _newChunk(newChunk), _oldChunk(oldChunk) {}
    ~MemoryChunkSwitchMessage() override;
    void execute() override;
    const char *getName() const noexcept override { return "MemoryChunkSwitch"; }
    bool runsWhenDropped() const noexcept override { return true; }

private:
    MessageQueue *_messageQueue;
    uint8_t *_newChunk;
    uint8_t *_oldChunk;
};

// Keeps a message chain going at the start of a fresh chunk.
class DummyMessage final : public Message {
public:
    void execute() override {}
    const char *getName() const noexcept override { return "Dummy"; }
    bool runsWhenDropped() const noexcept override { return true; }
};

class TerminateConsumerThreadMessage final : public Message {
public:
    TerminateConsumerThreadMessage(Event<Semaphore> *event, ReaderContext *readerContext) noexcept
    : _event(event), _readerContext(readerContext) {}
    void execute() override;
    const char *getName() const noexcept override { return "TerminateConsumerThread"; }
    bool runsWhenDropped() const noexcept override { return true; }

private:
    Event<Semaphore> *_event;
    ReaderContext *_readerContext;
};

} // namespace ox
