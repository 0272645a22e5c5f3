#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "base/RefCounted.h"

namespace ox::network {

class WebSocketImpl;

// One WebSocket client connection. Events reach the delegate on the engine thread; after a
// synchronous close() or the last release nothing more reaches it.
class WebSocket : public RefCounted {
public:
    enum class ReadyState : int32_t { CONNECTING = 0, OPEN = 1, CLOSING = 2, CLOSED = 3 };
    enum class ErrorCode : int32_t { TIME_OUT = 0, CONNECTION_FAILURE = 1, UNKNOWN = 2 };

    // A received message, valid during the onMessage call only. A text payload is followed by
    // a NUL that length does not count.
    struct Data {
        char *bytes{nullptr};
        uint32_t length{0};
        uint32_t auxCount{0};
        bool isBinary{false};
        void *auxPointer{nullptr};
    };

    // The reason onClose reports for a close that gave none.
    static constexpr const char *NO_REASON = "no_reason";

    class Delegate {
    public:
        virtual ~Delegate() = default;
        virtual void onOpen(WebSocket *ws) = 0;
        virtual void onMessage(WebSocket *ws, const Data &data) = 0;
        virtual void onClose(WebSocket *ws, uint16_t code, const std::string &reason, bool wasClean) = 0;
        virtual void onError(WebSocket *ws, const ErrorCode &error) = 0;
    };

    WebSocket();
    ~WebSocket() override;

    // Starts connecting to a ws:// or wss:// address; false only for an empty address or when no
    // engine thread exists to deliver events. The CA file, when found through the file
    // utilities, is the only trust anchor of a wss:// connection.
    bool init(Delegate &delegate, const std::string &url, const std::vector<std::string> *protocols = nullptr,
              const std::string &caFilePath = "");

    void send(const std::string &text);
    void send(const unsigned char *bytes, uint32_t length);

    // Closes at once: the delegate hears onClose(1000, "close_normal", true) before it returns.
    void close();
    // Starts the closing handshake; onClose follows with what the peer answered.
    void closeAsync();
    // As closeAsync(), sending the code and reason when the protocol allows them (1000 or
    // 3000-4999, reason at most 123 bytes), else 1000 and no reason.
    void closeAsync(int32_t code, const std::string &reason);

    ReadyState getReadyState() const;
    const std::string &getUrl() const;
    const std::string &getProtocol() const;
    Delegate *getDelegate() const;
    const std::string &getExtensions() const;
    uint32_t getBufferedAmount() const { return 0; }

    // Closes every socket that is not closing or closed, synchronously, and forgets them all.
    static void closeAllConnections();

private:
    WebSocketImpl *_impl{nullptr};
};

} // namespace ox::network
