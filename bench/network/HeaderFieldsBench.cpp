// One response of 40,000 short header fields (every name twice, so half of them join an earlier
// field): a transfer of the URL session, which merges fields by name, against bare libcurl keeping
// each field line as it comes. The ratio is what merging costs; a scan of the earlier fields per
// field would make it grow with the square of their number.
#include <benchmark/benchmark.h>
#include <curl/curl.h>

#include <string>
#include <vector>

#include "KeepAliveServer.h"
#include "layers/url-session/UrlSession.h"

namespace {

constexpr size_t FIELDS = 40000;

ox::bench::KeepAliveServer &fieldsServer() {
    static ox::bench::KeepAliveServer s(16, FIELDS);
    return s;
}

void BM_UrlSession_40000HeaderFields(benchmark::State &state) {
    ox::urlsession::TransferRequest request;
    request.url = fieldsServer().url();
    for (auto _ : state) {
        ox::urlsession::TransferResult result;
        ox::urlsession::perform(request, result);
        if (result.statusCode != 200 || result.headers.size() != FIELDS / 2 + 2) {
            state.SkipWithError("the fields did not arrive merged");
            break;
        }
    }
}
BENCHMARK(BM_UrlSession_40000HeaderFields)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(1.0);

size_t keepLine(char *data, size_t size, size_t count, void *user) {
    static_cast<std::vector<std::string> *>(user)->emplace_back(data, size * count);
    return size * count;
}

size_t discardBody(char *, size_t size, size_t count, void *) { return size * count; }

// Baseline: one easy handle kept across transfers, every header line stored as it comes.
void BM_Baseline_CurlEasy40000HeaderFields(benchmark::State &state) {
    curl_global_init(CURL_GLOBAL_DEFAULT);
    CURL *easy = curl_easy_init();
    const std::string url = fieldsServer().url();
    std::vector<std::string> lines;
    curl_easy_setopt(easy, CURLOPT_URL, url.c_str());
    curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, keepLine);
    curl_easy_setopt(easy, CURLOPT_HEADERDATA, &lines);
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, discardBody);
    for (auto _ : state) {
        lines.clear();
        if (curl_easy_perform(easy) != CURLE_OK || lines.size() < FIELDS) {
            state.SkipWithError("the fields did not arrive");
            break;
        }
    }
    curl_easy_cleanup(easy);
}
BENCHMARK(BM_Baseline_CurlEasy40000HeaderFields)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(1.0);

} // namespace
