// Message queue, inflater and UTF-8 conversion against the library calls they wrap or compete with.
#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include <concurrentqueue/concurrentqueue.h>
#include <unicode/ustring.h>
#include <zlib.h>

#include "base/UTF8.h"
#include "base/ZipUtils.h"
#include "base/threading/MessageQueue.h"

namespace {

constexpr int MESSAGES = 100000;
constexpr int PUBLISH_BATCH = 64;

struct Payload {
    uint64_t *sum;
    uint32_t a;
    uint32_t b;
};

class AddMessage final : public ox::Message {
public:
    explicit AddMessage(const Payload &p) : _p(p) {}
    void execute() override { *_p.sum += _p.a + _p.b; }
    const char *getName() const noexcept override { return "Add"; }

private:
    Payload _p;
};

void BM_MessageQueue_100kMessages(benchmark::State &state) {
    ox::MessageQueue queue;
    queue.setImmediateMode(false);
    queue.runConsumerThread();
    uint64_t sum = 0;
    for (auto _ : state) {
        for (int i = 0; i < MESSAGES; ++i) {
            queue.enqueue<AddMessage>(Payload{&sum, static_cast<uint32_t>(i), 1});
            if (i % PUBLISH_BATCH == PUBLISH_BATCH - 1) {
                queue.kick();
            }
        }
        queue.kickAndWait();
        ox::MessageQueue::freeChunksInFreeQueue(&queue);
    }
    queue.terminateConsumerThread();
    queue.setImmediateMode(true);
    ox::MessageQueue::freeChunksInFreeQueue(&queue);
    benchmark::DoNotOptimize(sum);
    state.SetItemsProcessed(state.iterations() * MESSAGES);
}
BENCHMARK(BM_MessageQueue_100kMessages)->Unit(benchmark::kMillisecond)->UseRealTime();

// Baseline: the same payloads through moodycamel's lock-free queue to a spinning consumer.
void BM_Baseline_ConcurrentQueue_100kMessages(benchmark::State &state) {
    moodycamel::ConcurrentQueue<Payload> queue(1024);
    moodycamel::ProducerToken token(queue);
    std::atomic<bool> stop{false};
    std::atomic<uint64_t> consumed{0};
    std::thread consumer([&] {
        Payload p{};
        while (!stop.load(std::memory_order_acquire)) {
            if (queue.try_dequeue(p)) {
                *p.sum += p.a + p.b;
                consumed.fetch_add(1, std::memory_order_release);
            }
        }
    });
    uint64_t sum = 0;
    uint64_t target = 0;
    for (auto _ : state) {
        for (int i = 0; i < MESSAGES; ++i) {
            queue.enqueue(token, Payload{&sum, static_cast<uint32_t>(i), 1});
        }
        target += MESSAGES;
        while (consumed.load(std::memory_order_acquire) != target) {
        }
    }
    stop = true;
    consumer.join();
    benchmark::DoNotOptimize(sum);
    state.SetItemsProcessed(state.iterations() * MESSAGES);
}
BENCHMARK(BM_Baseline_ConcurrentQueue_100kMessages)->Unit(benchmark::kMillisecond)->UseRealTime();

// 16 MiB of text-like data with some noise: compresses about as well as game assets.
const std::string &inflateInput(std::string *plainOut = nullptr) {
    static std::string plain;
    static std::string packed;
    if (packed.empty()) {
        plain.resize(16 << 20);
        uint32_t seed = 7;
        const std::string words[] = {"sprite ", "texture ", "node ", "0.5 ", "{\"x\":", "}, ", "\n"};
        for (size_t i = 0; i < plain.size();) {
            seed = seed * 1664525U + 1013904223U;
            const std::string &w = words[(seed >> 16) % 7];
            for (size_t k = 0; k < w.size() && i < plain.size(); ++k) {
                plain[i++] = w[k];
            }
            if (i < plain.size() && (seed & 0xF) == 0) {
                plain[i++] = static_cast<char>(seed >> 24);
            }
        }
        uLongf size = compressBound(static_cast<uLong>(plain.size()));
        packed.resize(size);
        compress2(reinterpret_cast<Bytef *>(packed.data()), &size, reinterpret_cast<const Bytef *>(plain.data()),
                  static_cast<uLong>(plain.size()), 6);
        packed.resize(size);
    }
    if (plainOut != nullptr) {
        *plainOut = plain;
    }
    return packed;
}

void BM_InflateMemory_16MiB(benchmark::State &state) {
    const std::string &packed = inflateInput();
    for (auto _ : state) {
        unsigned char *out = nullptr;
        const uint32_t n = ox::ZipUtils::inflateMemory(reinterpret_cast<const unsigned char *>(packed.data()),
                                                      static_cast<uint32_t>(packed.size()), &out);
        benchmark::DoNotOptimize(n);
        std::free(out);
    }
    state.SetBytesProcessed(state.iterations() * (16 << 20));
}
BENCHMARK(BM_InflateMemory_16MiB)->Unit(benchmark::kMillisecond);

// Baseline: zlib's one-shot uncompress into a buffer of the known size.
void BM_Baseline_Uncompress_16MiB(benchmark::State &state) {
    const std::string &packed = inflateInput();
    for (auto _ : state) {
        auto *out = static_cast<unsigned char *>(std::malloc(16 << 20));
        uLongf size = 16 << 20;
        const int rc = uncompress(out, &size, reinterpret_cast<const Bytef *>(packed.data()), static_cast<uLong>(packed.size()));
        benchmark::DoNotOptimize(rc);
        std::free(out);
    }
    state.SetBytesProcessed(state.iterations() * (16 << 20));
}
BENCHMARK(BM_Baseline_Uncompress_16MiB)->Unit(benchmark::kMillisecond);

// 1 MiB of mixed text: ASCII, Latin, CJK and emoji.
const std::string &mixedText() {
    static std::string text;
    if (text.empty()) {
        const std::string pieces[] = {"Hello, world! ", "caf\xC3\xA9 ", "\xE4\xBD\xA0\xE5\xA5\xBD ", "\xF0\x9F\x98\x80 ",
                                      "score: 12345 "};
        for (size_t i = 0; text.size() < (1 << 20); ++i) {
            text += pieces[i % 5];
        }
        text.resize(1 << 20);
        // Do not end inside a character.
        while ((static_cast<unsigned char>(text.back()) & 0xC0) == 0x80 || static_cast<unsigned char>(text.back()) >= 0xC0) {
            text.pop_back();
        }
    }
    return text;
}

void BM_UTF8ToUTF16_1MiB(benchmark::State &state) {
    const std::string &text = mixedText();
    std::u16string out;
    for (auto _ : state) {
        const bool ok = ox::StringUtils::UTF8ToUTF16(text, out);
        benchmark::DoNotOptimize(ok);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_UTF8ToUTF16_1MiB)->Unit(benchmark::kMicrosecond);

// Baseline: one bare ICU conversion into a buffer that is already large enough.
void BM_Baseline_u_strFromUTF8_1MiB(benchmark::State &state) {
    const std::string &text = mixedText();
    std::u16string out(text.size(), u'\0');
    for (auto _ : state) {
        int32_t length = 0;
        UErrorCode status = U_ZERO_ERROR;
        u_strFromUTF8(reinterpret_cast<UChar *>(out.data()), static_cast<int32_t>(out.size()), &length, text.data(),
                      static_cast<int32_t>(text.size()), &status);
        benchmark::DoNotOptimize(length);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_Baseline_u_strFromUTF8_1MiB)->Unit(benchmark::kMicrosecond);

} // namespace
