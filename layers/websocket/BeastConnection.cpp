// The network thread and the script side's handle of a connection; the sessions themselves are
// compiled in BeastPlainSession.cpp and BeastTlsSession.cpp.
#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/post.hpp>

#include <openssl/crypto.h>
#include <openssl/ssl.h>

#include <algorithm>
#include <string>
#include <thread>
#include <utility>

#include "layers/websocket/internal/SessionBase.h"

namespace ox::layers::websocket {

namespace detail {

namespace {

// The process's network thread; stopped and joined at exit.
class NetworkThread {
public:
    static asio::io_context &context() {
        static NetworkThread instance;
        return instance._context;
    }
    ~NetworkThread() {
        _guard.reset();
        _context.stop();
        _thread.join();
    }

private:
    // OpenSSL is set up first, so that its clean-up at exit runs after this thread has ended
    // and given back its per-thread state.
    NetworkThread()
        : _sslReady(OPENSSL_init_ssl(0, nullptr) == 1), _guard(asio::make_work_guard(_context)), _thread([this] {
              _context.run();
              OPENSSL_thread_stop();
          }) {}

    bool _sslReady;

    asio::io_context _context{1};
    asio::executor_work_guard<asio::io_context::executor_type> _guard;
    std::thread _thread;
};

} // namespace

asio::io_context &networkContext() { return NetworkThread::context(); }

std::string sendQueueFullReason(size_t bound) {
    return "more than " + std::to_string(bound) + " bytes wait to be sent: the peer does not read them";
}

} // namespace detail

namespace {

using namespace detail;

class BeastConnection final : public Connection {
public:
    BeastConnection(std::shared_ptr<SessionBase> session, size_t maxQueuedBytes)
        : _session(std::move(session)), _maxQueuedBytes(maxQueuedBytes) {
        post([](SessionBase &s) { s.start(); });
    }
    ~BeastConnection() override {
        post([](SessionBase &s) { s.detach(); });
    }
    void messageDelivered(size_t bytes) override {
        post([bytes](SessionBase &s) { s.delivered(bytes); });
    }
    void sendText(std::string text) override { send(std::move(text), false); }
    void sendBinary(std::string bytes) override { send(std::move(bytes), true); }
    void close(uint16_t code, std::string reason) override {
        post([code, r = std::move(reason)](SessionBase &s) mutable { s.close(code, std::move(r)); });
    }

private:
    void send(std::string payload, bool binary) {
        if (_overBound) return;
        const size_t cost = payload.size() + MESSAGE_OVERHEAD;
        if (_session->queuedBytes.fetch_add(cost) + cost > _maxQueuedBytes) {
            _overBound = true;
            _session->queuedBytes.fetch_sub(cost);
            post([](SessionBase &s) { s.sendQueueFull(); });
            return;
        }
        post([p = std::move(payload), binary](SessionBase &s) mutable { s.send(std::move(p), binary); });
    }

    template <typename Fn>
    void post(Fn &&fn) {
        asio::post(networkContext(), [s = _session, f = std::forward<Fn>(fn)]() mutable { f(*s); });
    }

    std::shared_ptr<SessionBase> _session;
    size_t _maxQueuedBytes;
    bool _overBound{false}; // nothing more is sent once the bound was passed
};

// Bytes that would end or split a line of the upgrade request, so that what follows would be read
// as a header or a request of its own.
bool breaksRequestLine(const std::string &text) {
    return std::any_of(text.begin(), text.end(), [](char c) {
        const auto byte = static_cast<unsigned char>(c);
        return byte <= 0x20 || byte == 0x7F;
    });
}

// Every part of the address and every offered sub-protocol goes into the upgrade request as it stands.
std::string refusedRequestPart(const Options &options) {
    const Endpoint &e = options.endpoint;
    const std::pair<const std::string *, const char *> parts[] = {
        {&e.host, "host"}, {&e.hostHeader, "host"}, {&e.target, "path or query"}};
    for (const auto &[text, what] : parts) {
        if (breaksRequestLine(*text)) return std::string("the address's ") + what + " holds a control character or space";
    }
    for (const std::string &p : options.protocols) {
        if (breaksRequestLine(p)) return "a sub-protocol holds a control character or space";
    }
    return {};
}

} // namespace

std::unique_ptr<Connection> Connection::open(Options options, Events events) {
    std::string setupError = refusedRequestPart(options);
    const size_t maxQueuedBytes = options.maxQueuedBytes;
    std::shared_ptr<detail::SessionBase> session;
    if (options.endpoint.secure) {
        session = detail::makeTlsSession(std::move(options), std::move(events), std::move(setupError));
    } else {
        session = detail::makePlainSession(std::move(options), std::move(events), std::move(setupError));
    }
    return std::make_unique<BeastConnection>(std::move(session), maxQueuedBytes);
}

} // namespace ox::layers::websocket
