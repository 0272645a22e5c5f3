// 1,000 GETs of 1 KiB: the HTTP client's immediate path (every request handed at once to the
// transfer session, which keeps up to 6 connections to one host; responses handed to the engine
// thread) against bare libcurl multi over 4 connections.
#include <benchmark/benchmark.h>
#include <curl/curl.h>

#include <chrono>
#include <thread>

#include "KeepAliveServer.h"
#include "application/ApplicationManager.h"
#include "network/HttpClient.h"
#include "support/StubApplication.h"

namespace {

constexpr int REQUESTS = 1000;
constexpr size_t RESPONSE_BYTES = 1024;
constexpr int CONNECTIONS = 4;

ox::bench::KeepAliveServer &server() {
    static ox::bench::KeepAliveServer s(RESPONSE_BYTES);
    return s;
}

void BM_HttpClient_Immediate1000Gets(benchmark::State &state) {
    const char *argv[] = {"bench"};
    auto app = std::static_pointer_cast<ox::test::SchedulerApplication>(
        ox::ApplicationManager::getInstance()->createApplication<ox::test::SchedulerApplication>(1, argv));
    auto *client = ox::network::HttpClient::getInstance();
    const std::string url = server().url();
    int failures = 0;
    for (auto _ : state) {
        int done = 0;
        for (int i = 0; i < REQUESTS; ++i) {
            auto *request = new ox::network::HttpRequest();
            request->setRequestType(ox::network::HttpRequest::Type::GET);
            request->setUrl(url);
            request->setResponseCallback([&](ox::network::HttpClient *, ox::network::HttpResponse *response) {
                ++done;
                if (response->getResponseCode() != 200 || response->getResponseData()->size() != RESPONSE_BYTES) ++failures;
            });
            client->sendImmediate(request);
        }
        while (done < REQUESTS) {
            app->engine->scheduler->runFunctionsToBePerformedInOrvixThread();
            std::this_thread::sleep_for(std::chrono::microseconds(50));
        }
    }
    ox::network::HttpClient::destroyInstance();
    ox::ApplicationManager::getInstance()->releaseAllApplications();
    if (failures) state.SkipWithError("a response was not 200 with the full body");
    state.SetItemsProcessed(state.iterations() * REQUESTS);
}
BENCHMARK(BM_HttpClient_Immediate1000Gets)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(1.0);

size_t discard(char *, size_t size, size_t count, void *user) {
    *static_cast<size_t *>(user) += size * count;
    return size * count;
}

// Baseline: one multi handle, 4 easy handles kept across transfers, each doing its share in turn.
void BM_Baseline_CurlMulti1000Gets(benchmark::State &state) {
    curl_global_init(CURL_GLOBAL_DEFAULT);
    CURLM *multi = curl_multi_init();
    CURL *easy[CONNECTIONS];
    size_t received[CONNECTIONS] = {};
    const std::string url = server().url();
    for (int i = 0; i < CONNECTIONS; ++i) {
        easy[i] = curl_easy_init();
        curl_easy_setopt(easy[i], CURLOPT_URL, url.c_str());
        curl_easy_setopt(easy[i], CURLOPT_WRITEFUNCTION, discard);
        curl_easy_setopt(easy[i], CURLOPT_WRITEDATA, &received[i]);
    }
    for (auto _ : state) {
        int started = 0;
        int finished = 0;
        for (int i = 0; i < CONNECTIONS; ++i, ++started) curl_multi_add_handle(multi, easy[i]);
        while (finished < REQUESTS) {
            int running = 0;
            curl_multi_perform(multi, &running);
            int queued = 0;
            while (CURLMsg *msg = curl_multi_info_read(multi, &queued)) {
                if (msg->msg != CURLMSG_DONE) continue;
                ++finished;
                CURL *done = msg->easy_handle;
                curl_multi_remove_handle(multi, done);
                if (started < REQUESTS) {
                    curl_multi_add_handle(multi, done);
                    ++started;
                }
            }
            if (finished < REQUESTS) curl_multi_poll(multi, nullptr, 0, 100, nullptr);
        }
    }
    for (auto *e : easy) curl_easy_cleanup(e);
    curl_multi_cleanup(multi);
    size_t total = 0;
    for (size_t r : received) total += r;
    if (total != static_cast<size_t>(state.iterations()) * REQUESTS * RESPONSE_BYTES) state.SkipWithError("short bodies");
    state.SetItemsProcessed(state.iterations() * REQUESTS);
}
BENCHMARK(BM_Baseline_CurlMulti1000Gets)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(1.0);

} // namespace
