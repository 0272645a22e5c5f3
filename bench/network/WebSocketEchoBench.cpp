// 1 KiB echo round trips against an in-process Beast echo server on 127.0.0.1: through the
// WebSocket facade (events handed to the engine thread, whose queue the loop pumps) against a
// bare synchronous Beast client. Ratio runs both in turn each iteration and reports facade/bare.
#include <benchmark/benchmark.h>

#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/websocket.hpp>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>
#include <numeric>
#include <string>
#include <thread>
#include <vector>

#include "application/ApplicationManager.h"
#include "base/Ptr.h"
#include "network/WebSocket.h"
#include "support/StubApplication.h"

namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace ws = boost::beast::websocket;
using tcp = boost::asio::ip::tcp;

constexpr size_t MESSAGE_BYTES = 1024;

// Echoes every message of every connection, one thread per connection; lives for the process.
class EchoServer {
public:
    static EchoServer &get() {
        static EchoServer server;
        return server;
    }
    unsigned short port() const { return _port; }

private:
    EchoServer() : _acceptor(_context, tcp::endpoint(asio::ip::make_address("127.0.0.1"), 0)) {
        _port = _acceptor.local_endpoint().port();
        std::thread([this] {
            for (;;) {
                tcp::socket socket(_context);
                boost::system::error_code ec;
                _acceptor.accept(socket, ec);
                if (ec) return;
                std::thread(serve, std::move(socket)).detach();
            }
        }).detach();
    }
    static void serve(tcp::socket socket) {
        ws::stream<tcp::socket> stream(std::move(socket));
        boost::system::error_code ec;
        stream.accept(ec);
        beast::flat_buffer buffer;
        while (!ec) {
            stream.read(buffer, ec);
            if (ec) break;
            stream.text(stream.got_text());
            stream.write(buffer.data(), ec);
            buffer.consume(buffer.size());
        }
    }

    asio::io_context _context;
    tcp::acceptor _acceptor;
    unsigned short _port{0};
};

class Counter : public ox::network::WebSocket::Delegate {
public:
    void onOpen(ox::network::WebSocket *) override { open = true; }
    void onMessage(ox::network::WebSocket *, const ox::network::WebSocket::Data &) override { ++messages; }
    void onClose(ox::network::WebSocket *, uint16_t, const std::string &, bool) override { closed = true; }
    void onError(ox::network::WebSocket *, const ox::network::WebSocket::ErrorCode &) override { closed = true; }
    bool open{false};
    bool closed{false};
    int messages{0};
};

// A facade socket with the engine-thread queue that the loop pumps.
class FacadeClient {
public:
    FacadeClient() {
        _app = std::static_pointer_cast<ox::test::SchedulerApplication>(
            ox::ApplicationManager::getInstance()->createApplication<ox::test::SchedulerApplication>(0, nullptr));
        _ws->init(_counter, "ws://127.0.0.1:" + std::to_string(EchoServer::get().port()) + "/");
        while (!_counter.open && !_counter.closed) pump();
    }
    ~FacadeClient() {
        _ws->close();
        ox::ApplicationManager::getInstance()->releaseAllApplications();
    }
    bool ready() const { return _counter.open && !_counter.closed; }
    void roundTrip(const std::string &message) {
        const int expected = _counter.messages + 1;
        _ws->send(message);
        while (_counter.messages < expected && !_counter.closed) {
            pump();
            std::this_thread::yield(); // leave the core to the network thread
        }
    }

private:
    void pump() { _app->engine->scheduler->runFunctionsToBePerformedInOrvixThread(); }

    std::shared_ptr<ox::test::SchedulerApplication> _app;
    Counter _counter;
    ox::IntrusivePtr<ox::network::WebSocket> _ws{new ox::network::WebSocket()};
};

class BareClient {
public:
    BareClient() {
        _stream.next_layer().connect(tcp::endpoint(asio::ip::make_address("127.0.0.1"), EchoServer::get().port()));
        _stream.handshake("127.0.0.1", "/");
    }
    void roundTrip(const std::string &message) {
        _stream.write(asio::buffer(message));
        _stream.read(_buffer);
        _buffer.consume(_buffer.size());
    }

private:
    asio::io_context _context;
    ws::stream<tcp::socket> _stream{_context};
    beast::flat_buffer _buffer;
};

// The facade's threads without the facade: a bare asynchronous Beast client on a network thread
// of its own, driven from the calling thread, which waits for the echo the way the facade's
// engine thread does. It tells the cost of the hand-offs between threads from that of the code.
class ThreadedBareClient {
public:
    ThreadedBareClient() {
        _stream.next_layer().connect(tcp::endpoint(asio::ip::make_address("127.0.0.1"), EchoServer::get().port()));
        _stream.handshake("127.0.0.1", "/");
        _thread = std::thread([this] { _context.run(); });
    }
    ~ThreadedBareClient() {
        _guard.reset();
        _context.stop();
        _thread.join();
    }
    void roundTrip(const std::string &message) {
        _done.store(false, std::memory_order_relaxed);
        asio::post(_context, [this, &message] {
            _stream.async_write(asio::buffer(message), [this](boost::system::error_code, size_t) {
                _stream.async_read(_buffer, [this](boost::system::error_code, size_t) {
                    _buffer.consume(_buffer.size());
                    _done.store(true, std::memory_order_release);
                });
            });
        });
        while (!_done.load(std::memory_order_acquire)) std::this_thread::yield();
    }

private:
    asio::io_context _context{1};
    asio::executor_work_guard<asio::io_context::executor_type> _guard{asio::make_work_guard(_context)};
    ws::stream<tcp::socket> _stream{_context};
    beast::flat_buffer _buffer;
    std::atomic<bool> _done{false};
    std::thread _thread;
};

const std::string &message() {
    static const std::string text(MESSAGE_BYTES, 'e');
    return text;
}

void BM_WebSocketFacadeEcho(benchmark::State &state) {
    FacadeClient client;
    if (!client.ready()) return state.SkipWithError("no connection");
    for (auto _ : state) client.roundTrip(message());
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(MESSAGE_BYTES) * 2);
}
BENCHMARK(BM_WebSocketFacadeEcho)->UseRealTime();

void BM_Baseline_BeastSyncEcho(benchmark::State &state) {
    BareClient client;
    for (auto _ : state) client.roundTrip(message());
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(MESSAGE_BYTES) * 2);
}
BENCHMARK(BM_Baseline_BeastSyncEcho)->UseRealTime();

double median(std::vector<double> &samples) {
    if (samples.empty()) return 0;
    auto middle = samples.begin() + static_cast<std::ptrdiff_t>(samples.size() / 2);
    std::nth_element(samples.begin(), middle, samples.end());
    return *middle;
}

// Both clients in turn each iteration, so that load changes hit both alike. On a machine with
// more runnable threads than cores a round trip now and then waits for a core; the medians
// ("ratio_p50") leave those out, the means ("ratio") keep them.
void Ratio_WebSocketEcho(benchmark::State &state) {
    FacadeClient facade;
    BareClient bare;
    ThreadedBareClient threaded;
    if (!facade.ready()) return state.SkipWithError("no connection");
    std::vector<double> nanos[3];
    for (auto _ : state) {
        auto begin = std::chrono::steady_clock::now();
        facade.roundTrip(message());
        auto middle = std::chrono::steady_clock::now();
        bare.roundTrip(message());
        auto end = std::chrono::steady_clock::now();
        threaded.roundTrip(message());
        auto last = std::chrono::steady_clock::now();
        nanos[0].push_back(std::chrono::duration<double, std::nano>(middle - begin).count());
        nanos[1].push_back(std::chrono::duration<double, std::nano>(end - middle).count());
        nanos[2].push_back(std::chrono::duration<double, std::nano>(last - end).count());
    }
    const double threadedP50 = median(nanos[2]);
    state.counters["threaded_bare_p50_us"] = threadedP50 / 1000;
    const double sums[2] = {std::accumulate(nanos[0].begin(), nanos[0].end(), 0.0),
                            std::accumulate(nanos[1].begin(), nanos[1].end(), 0.0)};
    const double n = static_cast<double>(state.iterations());
    state.counters["facade_us"] = sums[0] / n / 1000;
    state.counters["bare_us"] = sums[1] / n / 1000;
    state.counters["ratio"] = sums[1] > 0 ? sums[0] / sums[1] : 0;
    const double p50[2] = {median(nanos[0]), median(nanos[1])};
    state.counters["facade_p50_us"] = p50[0] / 1000;
    state.counters["bare_p50_us"] = p50[1] / 1000;
    state.counters["ratio_p50"] = p50[1] > 0 ? p50[0] / p50[1] : 0;
    // The facade against the same threads without its code.
    state.counters["ratio_p50_vs_threaded"] = threadedP50 > 0 ? p50[0] / threadedP50 : 0;
}
BENCHMARK(Ratio_WebSocketEcho)->UseRealTime();

} // namespace
