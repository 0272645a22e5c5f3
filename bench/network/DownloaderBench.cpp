// 200 parallel 64 KiB file downloads until the last success callback, against bare libcurl
// multi writing the same files, both from the keep-alive server on 127.0.0.1. Each iteration
// runs both in turn; "ratio" is the downloader's time over the baseline's.
#include <benchmark/benchmark.h>
#include <curl/curl.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <thread>

#include "KeepAliveServer.h"
#include "application/ApplicationManager.h"
#include "network/Downloader.h"
#include "base/FileUtils.h"
#include "support/StubApplication.h"

namespace {

constexpr int FILES = 200;
constexpr size_t DOWNLOAD_BYTES = 64 * 1024;

ox::bench::KeepAliveServer &fileServer() {
    static ox::bench::KeepAliveServer s(DOWNLOAD_BYTES);
    return s;
}

std::string fileName(const std::filesystem::path &dir, int i) { return (dir / ("f" + std::to_string(i))).string(); }

int downloadWithDownloader(ox::test::SchedulerApplication &app, const std::filesystem::path &dir) {
    ox::network::DownloaderHints hints;
    hints.countOfMaxProcessingTasks = FILES;
    ox::network::Downloader downloader(hints);
    int done = 0;
    int failures = 0;
    downloader.onFileTaskSuccess = [&](const ox::network::DownloadTask &) { ++done; };
    downloader.onTaskError = [&](const ox::network::DownloadTask &, int32_t, int32_t, const std::string &) {
        ++done;
        ++failures;
    };
    const std::string url = fileServer().url();
    for (int i = 0; i < FILES; ++i) downloader.createDownloadTask(url, fileName(dir, i));
    while (done < FILES) {
        app.engine->scheduler->runFunctionsToBePerformedInOrvixThread();
        std::this_thread::sleep_for(std::chrono::microseconds(50));
    }
    return failures;
}

size_t writeToFile(char *data, size_t size, size_t count, void *user) {
    return std::fwrite(data, size, count, static_cast<FILE *>(user)) * size;
}

int downloadWithCurlMulti(const std::filesystem::path &dir) {
    CURLM *multi = curl_multi_init();
    CURL *easy[FILES];
    FILE *files[FILES];
    const std::string url = fileServer().url();
    for (int i = 0; i < FILES; ++i) {
        files[i] = std::fopen(fileName(dir, i).c_str(), "wb");
        easy[i] = curl_easy_init();
        curl_easy_setopt(easy[i], CURLOPT_URL, url.c_str());
        curl_easy_setopt(easy[i], CURLOPT_WRITEFUNCTION, writeToFile);
        curl_easy_setopt(easy[i], CURLOPT_WRITEDATA, files[i]);
        curl_multi_add_handle(multi, easy[i]);
    }
    int finished = 0;
    int failures = 0;
    while (finished < FILES) {
        int running = 0;
        curl_multi_perform(multi, &running);
        int queued = 0;
        while (CURLMsg *msg = curl_multi_info_read(multi, &queued)) {
            if (msg->msg != CURLMSG_DONE) continue;
            ++finished;
            if (msg->data.result != CURLE_OK) ++failures;
        }
        if (finished < FILES) curl_multi_poll(multi, nullptr, 0, 100, nullptr);
    }
    for (int i = 0; i < FILES; ++i) {
        curl_multi_remove_handle(multi, easy[i]);
        curl_easy_cleanup(easy[i]);
        std::fclose(files[i]);
    }
    curl_multi_cleanup(multi);
    return failures;
}

void BM_Downloader_200FileTasksVsCurlMulti(benchmark::State &state) {
    curl_global_init(CURL_GLOBAL_DEFAULT);
    const char *argv[] = {"bench"};
    auto app = std::static_pointer_cast<ox::test::SchedulerApplication>(
        ox::ApplicationManager::getInstance()->createApplication<ox::test::SchedulerApplication>(1, argv));
    if (!ox::FileUtils::getInstance()) ox::createFileUtils();
    const auto dir = std::filesystem::temp_directory_path() / ("ox-downloader-bench-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    ox::FileUtils::getInstance()->setWritablePath(dir.string() + "/");
    double ours = 0;
    double baseline = 0;
    int failures = 0;
    // The order alternates: whichever runs second meets the server still closing the first's
    // connections.
    bool oursFirst = true;
    for (auto _ : state) {
        for (int k = 0; k < 2; ++k) {
            const bool runOurs = (k == 0) == oursFirst;
            const auto begin = std::chrono::steady_clock::now();
            failures += runOurs ? downloadWithDownloader(*app, dir) : downloadWithCurlMulti(dir);
            const double ms =
                std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - begin).count();
            (runOurs ? ours : baseline) += ms;
        }
        oursFirst = !oursFirst;
    }
    std::filesystem::remove_all(dir);
    ox::ApplicationManager::getInstance()->releaseAllApplications();
    if (failures) state.SkipWithError("a download failed");
    state.counters["downloader_ms"] = ours / static_cast<double>(state.iterations());
    state.counters["curl_multi_ms"] = baseline / static_cast<double>(state.iterations());
    state.counters["ratio"] = baseline > 0 ? ours / baseline : 0;
}
BENCHMARK(BM_Downloader_200FileTasksVsCurlMulti)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

} // namespace
