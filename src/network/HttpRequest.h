#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "base/RefCounted.h"
#include "layers/url-session/UrlSession.h"

namespace ox::network {

class HttpClient;
class HttpResponse;

using ccHttpRequestCallback = std::function<void(HttpClient *client, HttpResponse *response)>;

// One request for the HTTP client. The client reads it on a worker thread while it transfers,
// so callers leave it unchanged from hand-over until its callback has run.
class HttpRequest : public RefCounted {
public:
    enum class Type : int32_t { GET = 0, POST, PUT, DELETE, HEAD, PATCH, UNKNOWN };

    HttpRequest() = default;
    ~HttpRequest() override = default;

    void setRequestType(Type type) { _requestType = type; }
    Type getRequestType() const { return _requestType; }
    void setUrl(const std::string &url) { _url = url; }
    // Whole: a NUL in it is refused by the transfer, never cut short.
    const std::string &getUrl() const { return _url; }
    void setRequestData(const char *buffer, size_t length) { _requestData.assign(buffer, buffer + length); }
    const char *getRequestData() { return _requestData.data(); }
    size_t getRequestDataSize() const { return _requestData.size(); }
    void setTag(const std::string &tag) { _tag = tag; }
    const char *getTag() const { return _tag.c_str(); }
    void setResponseCallback(const ccHttpRequestCallback &callback) { _callback = callback; }
    const ccHttpRequestCallback &getResponseCallback() const { return _callback; }
    void setHeaders(const std::vector<std::string> &headers) { _headers = headers; }
    const std::vector<std::string> &getHeaders() const { return _headers; }
    void setTimeout(float seconds) { _timeoutInSeconds = seconds; }
    float getTimeout() const { return _timeoutInSeconds; }
    // The whole transfer's time, however slowly its bytes come; 0: the transfers' default.
    void setDeadline(float seconds) { _deadlineInSeconds = seconds; }
    float getDeadline() const { return _deadlineInSeconds; }

    // Ends the request's transfer at once, from any thread, or keeps it from starting; its
    // response follows as a failure ("The request was cancelled."), as for any other.
    void cancel() {
        std::shared_ptr<urlsession::Transfer> transfer;
        {
            std::lock_guard<std::mutex> lock(_transferMutex);
            _cancelled = true;
            transfer = _transfer;
        }
        if (transfer) transfer->cancel();
    }
    // The client hands over the transfer it started for the request.
    void attachTransfer(std::shared_ptr<urlsession::Transfer> transfer) {
        bool cancelled = false;
        {
            std::lock_guard<std::mutex> lock(_transferMutex);
            _transfer = transfer;
            cancelled = _cancelled;
        }
        if (cancelled && transfer) transfer->cancel();
    }
    // A CA file that pins this request alone, in place of the client-wide one.
    void setCaFile(const std::string &caFile) { _caFile = caFile; }
    const std::string &getCaFile() const { return _caFile; }

private:
    Type _requestType{Type::UNKNOWN};
    std::string _url;
    std::vector<char> _requestData;
    std::string _tag;
    ccHttpRequestCallback _callback;
    std::vector<std::string> _headers;
    float _timeoutInSeconds{10.0F};
    float _deadlineInSeconds{0.0F};
    std::string _caFile;
    std::mutex _transferMutex;
    bool _cancelled{false};
    std::shared_ptr<urlsession::Transfer> _transfer;
};

} // namespace ox::network
