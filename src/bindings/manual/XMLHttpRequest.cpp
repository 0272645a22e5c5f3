#include "bindings/manual/XMLHttpRequest.h"

#include <cstdint>
#include <cstdio>

#include "base/EngineServices.h"
#include "base/Log.h"
#include "base/Scheduler.h"
#include "layers/url-session/UrlSession.h"
#include "network/HttpClient.h"

namespace ox {

namespace {

constexpr const char *TIMER_KEY = "XMLHttpRequest";
constexpr const char *TIMED_OUT_END_KEY = "XMLHttpRequest.timedOutEnd";

struct MethodType {
    const char *lower;
    const char *upper;
    network::HttpRequest::Type type;
};
constexpr MethodType METHODS[] = {
    {"get", "GET", network::HttpRequest::Type::GET},       {"post", "POST", network::HttpRequest::Type::POST},
    {"put", "PUT", network::HttpRequest::Type::PUT},       {"delete", "DELETE", network::HttpRequest::Type::DELETE},
    {"head", "HEAD", network::HttpRequest::Type::HEAD},    {"patch", "PATCH", network::HttpRequest::Type::PATCH},
};

std::string lowerAscii(std::string text) {
    for (char &c : text) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return text;
}

} // namespace

XMLHttpRequest::XMLHttpRequest() : _scheduler(engineScheduler()) {}

XMLHttpRequest::~XMLHttpRequest() {
    if (_scheduler) _scheduler->unscheduleAllForTarget(this);
    cancelActiveRequest();
}

void XMLHttpRequest::emit(const std::function<void()> &event) {
    if (event) event();
}

void XMLHttpRequest::setReadyState(ReadyState state) {
    if (_readyState == state) return;
    _readyState = state;
    emit(onreadystatechange);
}

// The transfer ends at once, so an abandoned request never keeps reading from its peer.
void XMLHttpRequest::cancelActiveRequest() {
    if (_activeRequest) {
        _activeRequest->setResponseCallback(nullptr);
        _activeRequest->cancel();
    }
    _activeRequest = nullptr;
}

bool XMLHttpRequest::open(const std::string &method, const std::string &url) {
    if (_readyState != ReadyState::UNSENT) return false;
    _method = method;
    _url = url;
    _requestType = static_cast<int32_t>(network::HttpRequest::Type::UNKNOWN);
    for (const auto &m : METHODS) {
        if (method == m.lower || method == m.upper) _requestType = static_cast<int32_t>(m.type);
    }
    // A new request starts clean: nothing of the previous one is sent or reported again.
    _requestHeaders.clear();
    _requestData.clear();
    _responseHeaders.clear();
    _responseText.clear();
    _responseData.clear();
    _statusText.clear();
    _status = 0;
    _isAborted = false;
    ++_requestSerial;
    setReadyState(ReadyState::OPENED);
    return true;
}

void XMLHttpRequest::setHttpRequestData(const char *data, size_t length) {
    if (length == 0) return;
    const std::string &m = _method;
    if (m == "post" || m == "POST" || m == "put" || m == "PUT" || m == "patch" || m == "PATCH") {
        _requestData.assign(data, data + length);
    }
}

void XMLHttpRequest::send() { sendRequest(); }

void XMLHttpRequest::sendString(const std::string &body) {
    setHttpRequestData(body.data(), body.size());
    sendRequest();
}

void XMLHttpRequest::sendBinary(const uint8_t *data, size_t length) {
    setHttpRequestData(reinterpret_cast<const char *>(data), length);
    sendRequest();
}

void XMLHttpRequest::sendRequest() {
    // Before an open there is nothing to send; while a send is outstanding nothing is sent.
    if (_isSending || _readyState == ReadyState::UNSENT) return;
    _isTimeout = false;
    _isSending = true;
    if (_timeoutInMilliseconds != 0 && _scheduler) {
        _scheduler->schedule([this](float) { onTimedOut(); }, this, static_cast<float>(_timeoutInMilliseconds) / 1000.0F,
                             0, 0.0F, false, TIMER_KEY);
    }
    IntrusivePtr<network::HttpRequest> request(new network::HttpRequest());
    request->setRequestType(static_cast<network::HttpRequest::Type>(_requestType));
    request->setUrl(_url);
    request->setRequestData(_requestData.data(), _requestData.size());
    std::vector<std::string> lines;
    for (const auto &[name, value] : _requestHeaders) lines.push_back(name + ": " + value);
    request->setHeaders(lines);
    request->setTimeout(_requestTimeoutSeconds);
    // With a script time-out the transfer ends with it (the timer cancels it; the deadline is the
    // backstop); without one, the transfers' default deadline applies.
    request->setDeadline(_timeoutInMilliseconds != 0 ? _requestTimeoutSeconds : 0.0F);
    request->setResponseCallback([this](network::HttpClient *, network::HttpResponse *response) { onResponse(response); });
    _activeRequest = request;
    if (network::HttpClient *client = network::HttpClient::getInstance()) client->sendImmediate(request.get());
    emit(onloadstart);
    _isSent = true;
}

// The timed-out transfer is ended; its loadend follows when the client delivers the failure.
void XMLHttpRequest::onTimedOut() {
    IntrusivePtr<XMLHttpRequest> keepAlive(this);
    if (_activeRequest) _activeRequest->cancel();
    emit(ontimeout);
    _isTimeout = true;
    _readyState = ReadyState::UNSENT;
}

void XMLHttpRequest::endTimedOutSend() {
    IntrusivePtr<XMLHttpRequest> keepAlive(this);
    _isSending = false;
    emit(onloadend);
}

void XMLHttpRequest::onResponse(network::HttpResponse *response) {
    IntrusivePtr<XMLHttpRequest> keepAlive(this);
    if (_scheduler) _scheduler->unscheduleAllForTarget(this);
    _activeRequest = nullptr;
    if (_isTimeout) {
        // However soon the client ends the cancelled transfer, the send stays outstanding until a
        // frame after its time-out, where its loadend comes.
        if (_scheduler) {
            _scheduler->schedule([this](float) { endTimedOutSend(); }, this, 0.0F, 0, 0.0F, false, TIMED_OUT_END_KEY);
        } else {
            endTimedOutSend();
        }
        return;
    }
    _isSending = false;
    if (_isAborted || _readyState == ReadyState::UNSENT) return;
    _responseText.clear();
    _responseData.clear();
    if (!response->isSucceed() && (response->getResponseCode() == 0 || response->getResponseCode() == -1)) {
        OX_LOGW("XMLHttpRequest: %s %s failed: %s", _method.c_str(), _url.substr(0, _url.find_first_of("?#")).c_str(),
                response->getErrorBuffer());
        _status = 0;
        _statusText.clear();
        // The request is over: scripts that wait for readyState 4 learn of the failure too.
        const uint32_t serial = _requestSerial;
        setReadyState(ReadyState::DONE);
        if (!isCurrent(serial)) return;
        emit(onerror);
        if (!isCurrent(serial)) return;
        emit(onloadend);
        return;
    }
    const std::vector<char> &header = *response->getResponseHeader();
    std::string text(header.begin(), header.end());
    size_t start = 0;
    while (start <= text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        getHeader(text.substr(start, end - start));
        start = end + 1;
    }
    const std::vector<char> &body = *response->getResponseData();
    if (_responseType == ResponseType::TEXT || _responseType == ResponseType::JSON) {
        _responseText.append(body.begin(), body.end());
    } else {
        _responseData.assign(body.begin(), body.end());
    }
    _status = static_cast<uint16_t>(response->getResponseCode());
    // A handler that aborts or re-opens the request ends this answer's events: the rest would
    // belong to a request that no longer exists, and its loadend would let go of the new one.
    const uint32_t serial = _requestSerial;
    setReadyState(ReadyState::DONE);
    if (!isCurrent(serial)) return;
    emit(onload);
    if (!isCurrent(serial)) return;
    emit(onloadend);
}

void XMLHttpRequest::getHeader(const std::string &line) {
    const size_t colon = line.find(':');
    if (colon != std::string::npos) {
        std::string value = line.substr(colon + 1);
        if (!value.empty() && value.back() == '\n') value.pop_back();
        if (!value.empty() && value.front() == ' ') value.erase(0, 1);
        _responseHeaders[lowerAscii(line.substr(0, colon))] = value;
        return;
    }
    if (line.rfind("HTTP", 0) != 0) return;
    int major = 0;
    int minor = 0;
    int code = 0;
    char statusText[64] = {0};
    if (std::sscanf(line.c_str(), "HTTP/%d.%d %d %63[^\n]", &major, &minor, &code, statusText) < 3) return;
    _statusText = statusText;
    if (_statusText.empty()) {
        if (const char *phrase = urlsession::reasonPhrase(code)) {
            _statusText = phrase;
        } else {
            OX_LOGD("XMLHTTPRequest invalid response code %d", code);
        }
    }
}

bool XMLHttpRequest::setRequestHeader(const std::string &name, const std::string &value) {
    if (!urlsession::isHeaderName(name) || !urlsession::isHeaderValue(value)) return false;
    auto it = _requestHeaders.find(name);
    if (it != _requestHeaders.end()) {
        it->second += "," + value;
    } else {
        _requestHeaders.emplace(name, value);
    }
    return true;
}

std::string XMLHttpRequest::getResponseHeader(const std::string &name) const {
    auto it = _responseHeaders.find(lowerAscii(name));
    return it != _responseHeaders.end() ? it->second : std::string();
}

std::string XMLHttpRequest::getAllResponseHeaders() const {
    std::string out;
    for (const auto &[name, value] : _responseHeaders) out += name + ": " + value + "\n";
    return out;
}

std::string XMLHttpRequest::getMimeType() const {
    if (!_overrideMimeType.empty()) return _overrideMimeType;
    std::string type = getResponseHeader("content-type");
    return type.empty() ? "text" : type;
}

void XMLHttpRequest::setTimeout(uint32_t ms) {
    _timeoutInMilliseconds = ms;
    _requestTimeoutSeconds = static_cast<float>(ms) / 1000.0F + 2.0F;
}

uint32_t XMLHttpRequest::getTimeout() const {
    const double ms = static_cast<double>(_requestTimeoutSeconds) * 1000.0;
    return ms >= static_cast<double>(UINT32_MAX) ? UINT32_MAX : static_cast<uint32_t>(ms);
}

void XMLHttpRequest::abort() {
    // A handler of this abort's events that aborts again adds nothing: the abort is under way.
    if (!_isSent || _isAborting) return;
    IntrusivePtr<XMLHttpRequest> keepAlive(this);
    _isAborting = true;
    _isAborted = true;
    _isSending = false;
    ++_requestSerial;
    if (_readyState != ReadyState::DONE) setReadyState(ReadyState::DONE);
    if (_scheduler) _scheduler->unscheduleAllForTarget(this);
    emit(onabort);
    emit(onloadend);
    _isAborting = false;
    _readyState = ReadyState::UNSENT;
    cancelActiveRequest();
}

} // namespace ox
