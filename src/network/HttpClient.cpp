#include "network/HttpClient.h"

#include <memory>
#include <thread>

#include "base/EngineServices.h"
#include "base/Log.h"
#include "base/Scheduler.h"
#include "network/HttpCookie.h"

namespace ox::network {

namespace {

HttpClient *gHttpClient = nullptr;

} // namespace

HttpClient *HttpClient::getInstance() {
    if (!gHttpClient) gHttpClient = new (std::nothrow) HttpClient();
    return gHttpClient;
}

void HttpClient::destroyInstance() {
    if (!gHttpClient) {
        OX_LOGD("HttpClient singleton is nullptr");
        return;
    }
    OX_LOGD("HttpClient::destroyInstance begin");
    HttpClient *client = gHttpClient;
    gHttpClient = nullptr;
    {
        std::lock_guard<std::mutex> lock(client->_schedulerMutex);
        if (auto scheduler = client->_scheduler.lock()) scheduler->unscheduleAllForTarget(client);
        client->_scheduler.reset(); // from now on nothing is delivered
    }
    {
        std::lock_guard<std::mutex> lock(client->_requestQueueMutex);
        client->_requestQueue.push_back({client->_requestSentinel, nullptr});
    }
    client->_sleepCondition.notify_one();
    client->decreaseThreadCountAndMayDeleteThis();
    OX_LOGD("HttpClient::destroyInstance() finished!");
}

HttpClient::HttpClient() : _requestSentinel(new HttpRequest()) {
    OX_LOGD("In the constructor of HttpClient!");
    _requestSentinel->addRef();
    _scheduler = engineScheduler();
    increaseThreadCount();
}

HttpClient::~HttpClient() {
    _requestSentinel->release();
    if (!_cookieFilename.empty() && _cookie) {
        syncCookiesFromStore();
        _cookie->writeFile();
    }
    _cookie.reset();
    OX_LOGD("HttpClient destructor");
}

void HttpClient::increaseThreadCount() {
    std::lock_guard<std::mutex> lock(_threadCountMutex);
    ++_threadCount;
}

void HttpClient::decreaseThreadCountAndMayDeleteThis() {
    bool last = false;
    {
        std::lock_guard<std::mutex> lock(_threadCountMutex);
        last = --_threadCount == 0;
    }
    if (last) delete this;
}

bool HttpClient::postToEngineThread(std::function<void()> function) {
    std::lock_guard<std::mutex> lock(_schedulerMutex);
    auto scheduler = _scheduler.lock();
    if (!scheduler) return false;
    scheduler->performFunctionInOrvixThread(function);
    return true;
}

// Reference counts belong to the engine thread: the request's send reference and the response
// are taken here, and dropped by the delivery there.
void HttpClient::send(HttpRequest *request) {
    if (!_threadStarted) {
        increaseThreadCount(); // before the thread runs, so a retirement cannot delete the client under it
        std::thread(&HttpClient::networkThread, this).detach();
        _threadStarted = true;
    }
    if (!request) return;
    request->addRef();
    auto *response = new HttpResponse(request);
    response->addRef();
    {
        std::lock_guard<std::mutex> lock(_requestQueueMutex);
        _requestQueue.push_back({request, response});
    }
    _sleepCondition.notify_one();
}

void HttpClient::networkThread() {
    for (;;) {
        Pending next{};
        {
            std::unique_lock<std::mutex> lock(_requestQueueMutex);
            _sleepCondition.wait(lock, [this] { return !_requestQueue.empty(); });
            next = _requestQueue.front();
            _requestQueue.pop_front();
        }
        if (next.request == _requestSentinel) break;
        processResponse(next.response, _responseMessage);
        {
            std::lock_guard<std::mutex> lock(_responses->mutex);
            _responses->items.push_back(next);
        }
        // One delivery per processed response; each takes the oldest.
        postToEngineThread([client = this, responses = _responses] {
            Pending oldest{};
            {
                std::lock_guard<std::mutex> lock(responses->mutex);
                if (responses->items.empty()) return;
                oldest = responses->items.front();
                responses->items.pop_front();
            }
            // A copy: the callback may drop the request's own while it runs.
            if (auto callback = oldest.request->getResponseCallback()) callback(client, oldest.response);
            releasePending(oldest);
        });
    }
    // Retired: whatever was not delivered is let go without a callback.
    std::deque<Pending> left;
    {
        std::lock_guard<std::mutex> lock(_requestQueueMutex);
        left.swap(_requestQueue);
    }
    {
        std::lock_guard<std::mutex> lock(_responses->mutex);
        for (auto &p : _responses->items) left.push_back(p);
        _responses->items.clear();
    }
    for (auto &p : left) {
        if (p.request == _requestSentinel) continue;
        releasePending(p);
    }
    decreaseThreadCountAndMayDeleteThis();
}

// The transfer runs on the transfer session, with no thread of its own; its completion fills
// the response there and hands it to the engine thread.
void HttpClient::sendImmediate(HttpRequest *request) {
    if (!request) return;
    request->addRef();
    auto *response = new HttpResponse(request);
    response->addRef();
    increaseThreadCount(); // the transfer holds the client until its completion has run
    request->attachTransfer(urlsession::start(transferFor(request), [this, request, response](urlsession::TransferResult &&result) {
        deliverImmediate(request, response, result);
    }));
}

void HttpClient::deliverImmediate(HttpRequest *request, HttpResponse *response, urlsession::TransferResult &result) {
    char errorBuffer[256] = {0};
    fillResponse(response, result, errorBuffer);
    // The references travel with the task: delivered, they are given back on the engine thread;
    // a task the engine drops unrun (it stopped or restarted first) gives them back as it goes.
    struct Delivery {
        explicit Delivery(Pending held) : item(held) {}
        Delivery(const Delivery &) = delete;
        Delivery &operator=(const Delivery &) = delete;
        ~Delivery() {
            if (!delivered) releasePending(item);
        }
        Pending item;
        bool delivered{false};
    };
    auto delivery = std::make_shared<Delivery>(Pending{request, response});
    postToEngineThread([client = this, delivery] {
        const Pending &item = delivery->item;
        if (auto callback = item.request->getResponseCallback()) callback(client, item.response);
        releasePending(item);
        delivery->delivered = true;
    });
    decreaseThreadCountAndMayDeleteThis();
}

void HttpClient::setSSLVerification(const std::string &caFile) {
    std::lock_guard<std::mutex> lock(_sslCaFileMutex);
    _sslCaFilename = caFile;
}

std::string HttpClient::getSSLVerification() {
    std::lock_guard<std::mutex> lock(_sslCaFileMutex);
    return _sslCaFilename;
}

std::string HttpClient::getCookieFilename() {
    std::lock_guard<std::mutex> lock(_cookieFileMutex);
    return _cookieFilename;
}

} // namespace ox::network
