#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "base/Ptr.h"
#include "base/RefCounted.h"

namespace ox {
class Scheduler;
namespace network {
class HttpClient;
class HttpRequest;
class HttpResponse;
} // namespace network

// The native side of script's XMLHttpRequest. Engine thread only; each send travels as a
// request record of its own on the HTTP client's immediate path.
class XMLHttpRequest : public RefCounted {
public:
    enum class ResponseType : uint8_t { TEXT = 0, ARRAY_BUFFER, BLOB, DOCUMENT, JSON };
    enum class ReadyState : uint8_t { UNSENT = 0, OPENED, HEADERS_RECEIVED, LOADING, DONE };

    std::function<void()> onloadstart, onload, onloadend, onreadystatechange, onabort, onerror, ontimeout;

    XMLHttpRequest();
    ~XMLHttpRequest() override;

    bool open(const std::string &method, const std::string &url);
    void send();
    void sendString(const std::string &body);
    void sendBinary(const uint8_t *data, size_t length);
    void abort();

    // False, and nothing stored, for a name that is not an HTTP token or a value with CR, LF or NUL.
    bool setRequestHeader(const std::string &name, const std::string &value);
    std::string getResponseHeader(const std::string &name) const;
    std::string getAllResponseHeaders() const;
    void overrideMimeType(const std::string &mime) { _overrideMimeType = mime; }
    std::string getMimeType() const;

    void setTimeout(uint32_t ms);
    uint32_t getTimeout() const;

    ReadyState getReadyState() const { return _readyState; }
    uint16_t getStatus() const { return _status; }
    const std::string &getStatusText() const { return _statusText; }
    const std::string &getResponseText() const { return _responseText; }
    const std::vector<uint8_t> &getResponseData() const { return _responseData; }
    ResponseType getResponseType() const { return _responseType; }
    void setResponseType(ResponseType type) { _responseType = type; }

private:
    void setHttpRequestData(const char *data, size_t length);
    void sendRequest();
    void onResponse(network::HttpResponse *response);
    void onTimedOut();
    void endTimedOutSend();
    void getHeader(const std::string &line);
    void setReadyState(ReadyState state);
    void cancelActiveRequest();
    static void emit(const std::function<void()> &event);
    // True while no handler has aborted or re-opened the request since `serial` was taken.
    bool isCurrent(uint32_t serial) const { return _requestSerial == serial; }

    std::shared_ptr<Scheduler> _scheduler;
    std::map<std::string, std::string> _responseHeaders; // names lower-case
    std::map<std::string, std::string> _requestHeaders;
    std::string _url;
    std::string _method;
    std::string _responseText;
    std::string _statusText;
    std::string _overrideMimeType;
    std::vector<uint8_t> _responseData;
    std::vector<char> _requestData;
    int32_t _requestType{6}; // HttpRequest::Type::UNKNOWN
    float _requestTimeoutSeconds{10.0F};
    IntrusivePtr<network::HttpRequest> _activeRequest; // the outstanding send, if any
    uint32_t _timeoutInMilliseconds{0};
    uint32_t _requestSerial{0}; // moves on at every open and abort: older events are stale
    uint16_t _status{0};
    ResponseType _responseType{ResponseType::TEXT};
    ReadyState _readyState{ReadyState::UNSENT};
    bool _isAborted{false};
    bool _isSent{false};
    bool _isTimeout{false}; // of the outstanding send
    bool _isSending{false};
    bool _isAborting{false}; // while an abort's events run
};

} // namespace ox
