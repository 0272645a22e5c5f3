// What one transfer of the HTTP client does: the request as the transport takes it, the
// response as callers read it, and the cookie jar kept in step with the transport's store.
#include <algorithm>
#include <cstdio>
#include <cstring>

#include "base/Log.h"
#include "layers/url-session/CookieStore.h"
#include "layers/url-session/UrlSession.h"
#include "network/HttpClient.h"
#include "network/HttpCookie.h"
#include "base/FileUtils.h"

namespace ox::network {

namespace {

constexpr size_t ERROR_TEXT_MAX = 255;

const char *methodName(HttpRequest::Type type) {
    switch (type) {
        case HttpRequest::Type::GET: return "GET";
        case HttpRequest::Type::POST: return "POST";
        case HttpRequest::Type::PUT: return "PUT";
        case HttpRequest::Type::DELETE: return "DELETE";
        case HttpRequest::Type::HEAD: return "HEAD";
        case HttpRequest::Type::PATCH: return "PATCH";
        default: return "GET"; // an unknown type has no name of its own
    }
}

// "Name: value" lines: the name before the first ':', the value after it without one trailing
// newline and then one leading space; a line without ':' is name and value at once.
urlsession::HeaderFields headerFields(const std::vector<std::string> &lines) {
    urlsession::HeaderFields fields;
    for (const auto &line : lines) {
        const size_t colon = line.find(':');
        if (colon == std::string::npos) {
            fields.emplace_back(line, line);
            continue;
        }
        std::string value = line.substr(colon + 1);
        if (!value.empty() && value.back() == '\n') value.pop_back();
        if (!value.empty() && value.front() == ' ') value.erase(0, 1);
        fields.emplace_back(line.substr(0, colon), std::move(value));
    }
    return fields;
}

// The pinned certificate "<name without its extension>.der" through the file utilities; an
// empty certificate when it cannot be read, which refuses the transfer.
std::vector<uint8_t> pinnedCertificate(const std::string &caFile) {
    const size_t dot = caFile.rfind('.');
    const std::string name = (dot == std::string::npos ? caFile : caFile.substr(0, dot)) + ".der";
    FileUtils *fs = FileUtils::getInstance();
    if (!fs) return {};
    const Data data = fs->getDataFromFile(fs->fullPathForFilename(name));
    OX_FAIL_IF(data.isNull(), {}, "HttpClient: pinned certificate %s could not be read", name.c_str());
    return {data.getBytes(), data.getBytes() + data.getSize()};
}

} // namespace

urlsession::TransferRequest HttpClient::transferFor(HttpRequest *request) {
    const char *method = methodName(request->getRequestType());
    urlsession::TransferRequest transfer;
    transfer.method = method;
    transfer.url = request->getUrl();
    transfer.headers = headerFields(request->getHeaders());
    transfer.timeoutSeconds = request->getTimeout();
    transfer.deadlineSeconds = request->getDeadline();
    const bool bodyMethod = !std::strcmp(method, "POST") || !std::strcmp(method, "PUT") || !std::strcmp(method, "PATCH");
    if (bodyMethod && request->getRequestDataSize() > 0) {
        transfer.body.assign(request->getRequestData(), request->getRequestDataSize());
    }
    const std::string caFile = request->getCaFile().empty() ? getSSLVerification() : request->getCaFile();
    if (!caFile.empty()) {
        transfer.pinnedDer = pinnedCertificate(caFile);
    }
    return transfer;
}

// The queued path waits for its transfer on the network thread, so requests go one at a time.
void HttpClient::processResponse(HttpResponse *response, char *errorBuffer) {
    HttpRequest *request = response->getHttpRequest();
    urlsession::TransferResult result;
    urlsession::perform(transferFor(request), result,
                        [request](const std::shared_ptr<urlsession::Transfer> &t) { request->attachTransfer(t); });
    fillResponse(response, result, errorBuffer);
}

void HttpClient::fillResponse(HttpResponse *response, urlsession::TransferResult &result, char *errorBuffer) {
    if (result.transportFailed) {
        const size_t n = std::min(result.errorText.size(), ERROR_TEXT_MAX);
        std::memcpy(errorBuffer, result.errorText.data(), n);
        errorBuffer[n] = '\0';
        response->setResponseCode(-1);
        response->setSucceed(false);
        response->setErrorBuffer(errorBuffer);
        return;
    }
    response->setResponseCode(result.statusCode);
    if (!getCookieFilename().empty()) syncCookiesFromStore();

    char statusLine[64];
    std::snprintf(statusLine, sizeof(statusLine), "HTTP/1.1 %ld ", result.statusCode);
    std::string header = statusLine + result.statusText + "\n";
    for (const auto &[name, value] : result.headers) header += name + ": " + value + "\n";
    header.pop_back();
    response->getResponseHeader()->assign(header.begin(), header.end());
    response->getResponseData()->assign(result.body.begin(), result.body.end());
    std::string().swap(result.body); // the body is held once, by the response
    response->setSucceed(true);
}

void HttpClient::syncCookiesFromStore() {
    const auto lines = urlsession::CookieStore::lines();
    std::lock_guard<std::mutex> lock(_cookieMutex);
    if (!_cookie) return;
    for (const auto &line : lines) {
        if (auto cookie = HttpCookie::parseLine(line)) _cookie->updateOrAddCookie(&*cookie);
    }
}

void HttpClient::enableCookies(const char *cookieFile) {
    FileUtils *fs = FileUtils::getInstance();
    OX_FAIL_IF(!fs, , "HttpClient: cookies need the file utilities");
    std::string path;
    if (!cookieFile) {
        path = fs->getWritablePath() + "cookieFile.txt";
    } else {
        path = fs->fullPathForFilename(cookieFile);
        // A file that does not exist yet is made in the writable folder.
        if (path.empty() && *cookieFile) path = fs->isAbsolutePath(cookieFile) ? cookieFile : fs->getWritablePath() + cookieFile;
    }
    {
        std::lock_guard<std::mutex> lock(_cookieFileMutex);
        _cookieFilename = path;
    }
    std::vector<std::string> lines;
    {
        std::lock_guard<std::mutex> lock(_cookieMutex);
        if (!_cookie) _cookie = std::make_unique<HttpCookie>();
        _cookie->setCookieFileName(path);
        _cookie->readFile();
        lines = _cookie->toLines();
    }
    urlsession::CookieStore::prime(lines);
}

} // namespace ox::network
