#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "base/RefCounted.h"
#include "network/HttpRequest.h"

namespace ox::network {

// The answer to one request; holds a reference to it for its whole life.
class HttpResponse : public RefCounted {
public:
    explicit HttpResponse(HttpRequest *request) : _request(request) {
        if (_request) _request->addRef();
    }
    ~HttpResponse() override {
        if (_request) _request->release();
    }
    HttpResponse(const HttpResponse &) = delete;
    HttpResponse &operator=(const HttpResponse &) = delete;

    HttpRequest *getHttpRequest() const { return _request; }
    bool isSucceed() const { return _succeed; }
    void setSucceed(bool value) { _succeed = value; }
    std::vector<char> *getResponseData() { return &_responseData; }
    std::vector<char> *getResponseHeader() { return &_responseHeader; }
    int64_t getResponseCode() const { return _responseCode; }
    void setResponseCode(int64_t code) { _responseCode = code; }
    const char *getErrorBuffer() const { return _errorBuffer.c_str(); }
    void setErrorBuffer(const char *text) { _errorBuffer = text ? text : ""; }

private:
    HttpRequest *_request;
    bool _succeed{false};
    std::vector<char> _responseData;
    std::vector<char> _responseHeader;
    int64_t _responseCode{0};
    std::string _errorBuffer;
};

} // namespace ox::network
