#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "base/RefCounted.h"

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
    const char *getUrl() const { return _url.c_str(); }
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
    std::string _caFile;
};

} // namespace ox::network
