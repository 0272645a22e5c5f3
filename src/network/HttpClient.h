#pragma once

#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <utility>

#include "network/HttpRequest.h"
#include "network/HttpResponse.h"

namespace ox {
class Scheduler;
}

namespace ox::network {

class HttpCookie;

// The engine's HTTP requester. Requests go either through one network thread, one at a time in
// order (send), or straight to the transfer session, all at once (sendImmediate): a transfer
// occupies no thread of its own, so a slow peer never holds up a request to another. Every
// response is delivered through the request's callback on the engine thread. The client deletes
// itself once it is retired and no thread or transfer works for it any more.
class HttpClient {
public:
    static HttpClient *getInstance();
    static void destroyInstance();

    void send(HttpRequest *request);
    void sendImmediate(HttpRequest *request);

    // Null selects "cookieFile.txt" in the writable folder; a name that does not exist yet is
    // made there too.
    void enableCookies(const char *cookieFile);
    void setSSLVerification(const std::string &caFile);
    std::string getSSLVerification();
    std::string getCookieFilename();

    HttpClient(const HttpClient &) = delete;
    HttpClient &operator=(const HttpClient &) = delete;

private:
    struct Pending {
        HttpRequest *request;
        HttpResponse *response;
    };
    // Gives back the references a queued or immediate request and its response hold.
    static void releasePending(const Pending &item) {
        item.response->release();
        item.request->release();
    }
    // Responses of the queued path waiting for delivery; shared with the posted deliveries so
    // that a delivery never reaches into a deleted client.
    struct ResponseQueue {
        std::mutex mutex;
        std::deque<Pending> items;
    };

    HttpClient();
    virtual ~HttpClient();

    void networkThread();
    void deliverImmediate(HttpRequest *request, HttpResponse *response, urlsession::TransferResult &result);
    void processResponse(HttpResponse *response, char *errorBuffer);
    urlsession::TransferRequest transferFor(HttpRequest *request);
    void fillResponse(HttpResponse *response, urlsession::TransferResult &result, char *errorBuffer);
    bool postToEngineThread(std::function<void()> function);
    void increaseThreadCount();
    void decreaseThreadCountAndMayDeleteThis();
    void syncCookiesFromStore();

    bool _threadStarted{false};
    int _threadCount{0};
    std::mutex _threadCountMutex;

    std::weak_ptr<Scheduler> _scheduler;
    std::mutex _schedulerMutex;

    std::deque<Pending> _requestQueue;
    std::mutex _requestQueueMutex;
    std::condition_variable _sleepCondition;
    std::shared_ptr<ResponseQueue> _responses = std::make_shared<ResponseQueue>();

    std::string _cookieFilename;
    std::mutex _cookieFileMutex;
    std::string _sslCaFilename;
    std::mutex _sslCaFileMutex;
    std::unique_ptr<HttpCookie> _cookie;
    std::mutex _cookieMutex; // the jar's list

    char _responseMessage[256] = {0};
    HttpRequest *_requestSentinel;
};

} // namespace ox::network
