// The downloader over libcurl against the Python test server: data and file
// tasks, failures, resume, the start queue, abort and destroy in flight.
#include <gmock/gmock.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <future>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "application/ApplicationManager.h"
#include "layers/url-session/DownloaderCurl.h"
#include "layers/url-session/internal/DownloadWorker.h"
#include "network/Downloader.h"
#include "base/FileUtils.h"
#include "support/LoweredLimits.h"
#include "support/PumpUntil.h"
#include "support/StubApplication.h"
#include "support/TestHttpServer.h"

namespace ox::test {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;

// What the server's file route sends: byte j is (7j + seed) mod 256.
std::string fileBytes(size_t size, int seed = 3) {
    std::string out(size, '\0');
    for (size_t j = 0; j < size; ++j) out[j] = static_cast<char>((j * 7 + seed) & 0xFF);
    return out;
}

std::string readFile(const fs::path &path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

struct Report {
    std::string identifier;
    int32_t code{0};
    int32_t internal{0};
    std::string text;
    std::string data;
    bool onEngineThread{false};
};

class DownloaderTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_NE(server.port(), 0);
        if (!FileUtils::getInstance()) createFileUtils();
        dir = fs::temp_directory_path() / ("ox-downloader-" + std::to_string(::getpid()) + "-" +
                                           ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir);
        fs::create_directories(dir);
        savedWritable = FileUtils::getInstance()->getWritablePath();
        FileUtils::getInstance()->setWritablePath(dir.string() + "/");
        const char *argv[] = {"test"};
        app = std::static_pointer_cast<SchedulerApplication>(
            ApplicationManager::getInstance()->createApplication<SchedulerApplication>(1, argv));
    }
    void TearDown() override {
        downloader.reset();
        app->engine->scheduler->removeAllFunctionsToBePerformedInOrvixThread();
        ApplicationManager::getInstance()->releaseAllApplications();
        FileUtils::getInstance()->setWritablePath(savedWritable);
        fs::remove_all(dir);
    }

    network::Downloader &make(const network::DownloaderHints &hints = {}) {
        downloader = std::make_unique<network::Downloader>(hints);
        const auto engineThread = std::this_thread::get_id();
        auto record = [this, engineThread](const network::DownloadTask &task, int32_t code, int32_t internal,
                                           const std::string &text, std::string data) {
            reports.push_back(
                {task.identifier, code, internal, text, std::move(data), std::this_thread::get_id() == engineThread});
        };
        downloader->onDataTaskSuccess = [record](const network::DownloadTask &t, const std::vector<uint8_t> &d) {
            record(t, 0, 0, "data", std::string(d.begin(), d.end()));
        };
        downloader->onFileTaskSuccess = [record](const network::DownloadTask &t) { record(t, 0, 0, "file", {}); };
        downloader->onTaskError = [record](const network::DownloadTask &t, int32_t c, int32_t i, const std::string &s) {
            record(t, c, i, s, {});
        };
        downloader->onTaskProgress = [this](const network::DownloadTask &t, uint32_t, uint32_t total, uint32_t) {
            ++progressCalls;
            progressTotal[t.identifier] = total;
        };
        return *downloader;
    }

    template <typename Pred>
    bool pumpUntil(Pred &&pred, std::chrono::milliseconds limit = std::chrono::milliseconds(8000)) {
        return ox::test::pumpUntil(*app->engine->scheduler, std::forward<Pred>(pred), limit);
    }
    bool waitReports(size_t n) {
        return pumpUntil([&] { return reports.size() >= n; });
    }
    const Report *reportOf(const std::string &identifier) const {
        for (const auto &r : reports) {
            if (r.identifier == identifier) return &r;
        }
        return nullptr;
    }
    std::string stats() {
        downloader->createDataTask(server.url("/stats"), "stats");
        const size_t before = reports.size();
        EXPECT_TRUE(waitReports(before + 1));
        return reports.back().data;
    }

    TestHttpServer server;
    fs::path dir;
    std::string savedWritable;
    std::shared_ptr<SchedulerApplication> app;
    std::unique_ptr<network::Downloader> downloader;
    std::vector<Report> reports;
    int progressCalls{0};
    std::map<std::string, uint32_t> progressTotal;
};

TEST_F(DownloaderTest, DataAndFileTasksDeliverOnTheEngineThread) {
    auto &d = make();
    d.createDataTask(server.url("/file/1000"), "data");
    d.createDataTask(server.url("/status/404"),
                     "data404"); // a data task delivers any status's body
    d.createDownloadTask(server.url("/file/70000"), "out/relative.bin", "file");
    fs::create_directories(dir / "out");
    EXPECT_THAT(readFile(dir / "resumeData.plist"), HasSubstr("<key>" + server.url("/file/70000") + "</key>"));
    ASSERT_TRUE(waitReports(3));
    for (const char *id : {"data", "data404", "file"}) {
        SCOPED_TRACE(id);
        ASSERT_NE(reportOf(id), nullptr);
        EXPECT_EQ(reportOf(id)->code, 0);
        EXPECT_TRUE(reportOf(id)->onEngineThread);
    }
    EXPECT_EQ(reportOf("data")->data, fileBytes(1000));
    EXPECT_EQ(reportOf("data404")->data, "status 404");
    EXPECT_EQ(readFile(dir / "out/relative.bin"),
              fileBytes(70000)); // relative paths land in the writable folder
    EXPECT_FALSE(fs::exists(dir / "out/relative.bin.tmp"));
    EXPECT_GT(progressCalls, 0);
    EXPECT_EQ(progressTotal["file"], 70000u);
    EXPECT_THAT(readFile(dir / "resumeData.plist"), HasSubstr("<dict/>"));
}

TEST_F(DownloaderTest, FailuresKeepTheOldFile) {
    ASSERT_TRUE(makeTestCertificates(dir / "certs"));
    TestHttpServer tls((dir / "certs/server.pem").string(), (dir / "certs/server.key").string());
    fs::create_directories(dir / "taken.bin");
    std::ofstream(dir / "old.bin") << "old";
    auto &d = make();
    struct Case {
        const char *name;
        std::string url;
        std::string path;
        int32_t code;
        int32_t internal; // -1: any non-zero
        std::string text;
    } cases[] = {
        {"status 404", server.url("/status/404"), (dir / "old.bin").string(), -3, 0,
         "Downloader: Failed to download " + server.url("/status/404") + " with status code (404)"},
        {"destination is a folder", server.url("/file/10"), (dir / "taken.bin").string(), -2, EISDIR, ""},
        {"missing folder", server.url("/file/10"), (dir / "none/x.bin").string(), -2, ENOENT, ""},
        {"closed port", "http://127.0.0.1:" + std::to_string(closedPort()) + "/x", (dir / "old.bin").string(), -3, 7,
         ""},
        {"untrusted certificate", tls.url("/file/10", "https"), (dir / "old.bin").string(), -3, -1, ""},
    };
    for (const auto &c : cases) d.createDownloadTask(c.url, c.path, c.name);
    ASSERT_TRUE(waitReports(std::size(cases)));
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const Report *r = reportOf(c.name);
        ASSERT_NE(r, nullptr);
        EXPECT_EQ(r->code, c.code);
        if (c.internal == -1) {
            EXPECT_NE(r->internal, 0);
        } else {
            EXPECT_EQ(r->internal, c.internal);
        }
        if (!c.text.empty()) {
            EXPECT_EQ(r->text, c.text);
        }
    }
    EXPECT_EQ(readFile(dir / "old.bin"), "old");
    EXPECT_TRUE(fs::is_directory(dir / "taken.bin"));
}

TEST_F(DownloaderTest, RefusalsAreReportedBeforeTheCallReturns) {
    auto &d = make();
    EXPECT_EQ(d.createDataTask("", "a"), nullptr);
    EXPECT_EQ(d.createDownloadTask(server.url("/file/1"), "", "b"), nullptr);
    EXPECT_EQ(d.createDownloadTask("", "x.bin", "c"), nullptr);
    ASSERT_EQ(reports.size(), 3u);
    EXPECT_EQ(reports[0].text, "URL or is empty.");
    for (const auto &r : reports) {
        EXPECT_EQ(r.code, -1);
        EXPECT_EQ(r.internal, 0);
    }
    EXPECT_EQ(reports[1].text, "URL or storage path is empty.");
    d.abort(std::make_shared<network::DownloadTask>()); // no platform part: ignored
    d.onTaskError = nullptr;
    EXPECT_EQ(d.createDataTask("", "silent"), nullptr);
}

// A body that stalls after a first burst ends at the idle time-out in wall time (libcurl's averaged
// low-speed check let it run to about twice the value). A request with time-out 0 gets the worker's
// finite default instead of none: the stalled server would hold its start slot for ever.
TEST_F(DownloaderTest, StalledTransfersEndAtTheirIdleTimeOut) {
    using Clock = std::chrono::steady_clock;
    const auto inWindow = [](Clock::duration took) {
        return took >= std::chrono::milliseconds(1000) && took < std::chrono::milliseconds(1500);
    };
    network::DownloaderHints hints;
    hints.timeoutInSeconds = 1;
    auto &d = make(hints);
    const auto begin = Clock::now();
    d.createDataTask(server.url("/stall"), "data");
    d.createDownloadTask(server.url("/stall"), "stalled.bin", "file");
    std::map<std::string, Clock::duration> took;
    ASSERT_TRUE(pumpUntil([&] {
        for (const auto &r : reports) took.emplace(r.identifier, Clock::now() - begin);
        return reports.size() >= 2;
    }));
    for (const auto &r : reports) {
        SCOPED_TRACE(r.identifier);
        EXPECT_EQ(r.code, network::ERROR_PLATFORM);
        EXPECT_EQ(r.internal, CURLE_OPERATION_TIMEDOUT);
        EXPECT_EQ(r.text, "The request timed out.");
        EXPECT_TRUE(inWindow(took[r.identifier])) << std::chrono::duration<double>(took[r.identifier]).count() << " s";
    }

    std::promise<int32_t> outcome;
    network::internal::DownloadWorker worker(
        [&](std::shared_ptr<network::internal::TransferEvent> e) {
            if (e->kind == network::internal::TransferEvent::Kind::Finish) outcome.set_value(e->errorCodeInternal);
        },
        1);
    network::internal::TransferOrder order;
    order.id = 1;
    order.url = server.url("/stall");
    order.timeoutSeconds = 0;
    const auto workerBegin = Clock::now();
    worker.start(order);
    auto finished = outcome.get_future();
    ASSERT_EQ(finished.wait_for(std::chrono::seconds(5)), std::future_status::ready) << "no time-out at all";
    EXPECT_EQ(finished.get(), CURLE_OPERATION_TIMEDOUT);
    EXPECT_TRUE(inWindow(Clock::now() - workerBegin));
    EXPECT_GT(network::internal::DEFAULT_TIMEOUT_SECONDS, 0u);
}

// Data tasks end at the transfers' ceiling and deadline, whatever their peer does; a header
// field past what the network library keeps names its cause on any task.
TEST_F(DownloaderTest, DataTasksEndAtTheirBoundsAndHugeHeadersNameTheirCause) {
    LoweredLimits limits(1.5, 1 << 20);
    auto &d = make();
    d.createDataTask(server.url("/endless"), "endless");
    d.createDataTask(server.url("/endless?chunk=1&ms=100"), "trickle");
    d.createDataTask(server.url("/bigheader"), "data header");
    d.createDownloadTask(server.url("/bigheader"), "big.bin", "file header");
    ASSERT_TRUE(waitReports(4));
    const std::pair<const char *, const char *> expected[] = {
        {"endless", "The response body is larger than the limit of 1048576 bytes."},
        {"trickle", "The request passed its deadline of 1.5 s."},
        {"data header", "A response header field is larger than the 102400 bytes allowed."},
        {"file header", "A response header field is larger than the 102400 bytes allowed."},
    };
    for (const auto &[identifier, text] : expected) {
        const Report *r = reportOf(identifier);
        ASSERT_TRUE(r) << identifier;
        EXPECT_EQ(r->code, network::ERROR_PLATFORM) << identifier;
        EXPECT_EQ(r->text, text) << identifier;
    }
    EXPECT_FALSE(fs::exists(dir / "big.bin"));
}

// A file task given a ceiling ends at it, whether the body never ends or announces more; what it
// received is dropped, and an existing file stays. A body of exactly the ceiling is taken.
TEST_F(DownloaderTest, FileTasksEndAtTheirCeiling) {
    auto &d = make();
    std::ofstream(dir / "kept.bin") << "old";
    const struct {
        const char *id, *route;
        uint64_t ceiling;
        const char *text; // nullptr: the file arrives
    } rows[] = {
        {"endless", "/endless", 300000, "The response body is larger than the limit of 300000 bytes."},
        {"announced", "/file/50000", 49999, "The response body is larger than the limit of 49999 bytes."},
        {"exact", "/file/50000", 50000, nullptr},
    };
    for (const auto &row : rows) {
        d.createDownloadTask(server.url(row.route), (dir / (std::string(row.id) + ".bin")).string(), row.id, row.ceiling);
    }
    d.createDownloadTask(server.url("/endless"), (dir / "kept.bin").string(), "kept", 1000);
    ASSERT_TRUE(waitReports(4));
    for (const auto &row : rows) {
        SCOPED_TRACE(row.id);
        const Report *r = reportOf(row.id);
        ASSERT_TRUE(r);
        const fs::path file = dir / (std::string(row.id) + ".bin");
        if (!row.text) {
            EXPECT_EQ(r->code, 0) << r->text;
            EXPECT_EQ(readFile(file), fileBytes(50000));
            continue;
        }
        EXPECT_EQ(r->code, network::ERROR_PLATFORM);
        EXPECT_EQ(r->text, row.text);
        EXPECT_FALSE(fs::exists(file));
        EXPECT_FALSE(fs::exists(file.string() + ".tmp"));
    }
    EXPECT_EQ(readFile(dir / "kept.bin"), "old");
    EXPECT_LE(progressTotal["endless"], 300000U);
}

TEST_F(DownloaderTest, AbortThenResumeContinuesThePartialFile) {
    auto &d = make();
    const std::string url = server.url("/file/300000?ms=5");
    const fs::path target = dir / "big.bin";
    auto task = d.createDownloadTask(url, target.string(), "first");
    ASSERT_TRUE(pumpUntil([&] { return progressTotal["first"] >= 8192; }));
    d.abort(task);
    ASSERT_TRUE(waitReports(1));
    EXPECT_EQ(reports[0].code, -3);
    EXPECT_EQ(reports[0].internal, -4);
    EXPECT_EQ(reports[0].text, "downloadFile:abort");
    d.abort(task); // finished: nothing happens
    const auto partialSize = fs::file_size(dir / "big.bin.tmp");
    EXPECT_GT(partialSize, 0u);

    d.createDownloadTask(url, target.string(), "second");
    ASSERT_TRUE(waitReports(2));
    EXPECT_EQ(reports[1].code, 0) << reports[1].text;
    EXPECT_EQ(readFile(target), fileBytes(300000));
    EXPECT_FALSE(fs::exists(dir / "big.bin.tmp"));
    const std::string seen = stats();
    EXPECT_THAT(seen, HasSubstr("\"bytes=" + std::to_string(partialSize) + "-\""));
    EXPECT_THAT(seen, HasSubstr("\"\\\"v1\\\"\"")); // If-Range on the stored ETag
}

// A partial file with its resume record, as an earlier run left it.
TEST_F(DownloaderTest, ResumeOnlyWhenTheServerStillHasTheSameVersion) {
    struct Case {
        const char *name;
        const char *query;
        const char *storedEtag;
        bool ranged; // the server answered 206
    } cases[] = {
        {"same version", "", "\"v1\"", true},
        {"changed version", "?etag=v2", "\"v1\"", false},
        {"range ignored", "?norange=1", "\"v1\"", false},
    };
    auto &d = make();
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const std::string url = server.url(std::string("/file/50000") + c.query);
        const fs::path target = dir / (std::string(c.name) + ".bin");
        std::ofstream(target.string() + ".tmp", std::ios::binary) << fileBytes(50000).substr(0, 20000);
        std::ofstream(target.string() + ".tmp.resume") << url << "\n" << c.storedEtag << "\n20000\n";
        const size_t before = reports.size();
        d.createDownloadTask(url, target.string(), c.name);
        ASSERT_TRUE(waitReports(before + 1));
        EXPECT_EQ(reports.back().code, 0) << reports.back().text;
        EXPECT_EQ(readFile(target), fileBytes(50000));
    }
    // Every request asked for the rest; only the first was answered with it.
    const std::string seen = stats();
    EXPECT_THAT(seen, HasSubstr("\"ranges\": [\"bytes=20000-\", \"bytes=20000-\", \"bytes=20000-\""));
}

TEST_F(DownloaderTest, CutBodyIsResumed) {
    auto &d = make();
    const std::string url = server.url("/file/100000?cut=30000");
    const fs::path target = dir / "cut.bin";
    d.createDownloadTask(url, target.string(), "cut");
    ASSERT_TRUE(waitReports(1));
    EXPECT_EQ(reports[0].code, -3);
    EXPECT_EQ(reports[0].internal, 18); // transfer closed with data outstanding
    d.createDownloadTask(url, target.string(), "rest");
    ASSERT_TRUE(waitReports(2));
    EXPECT_EQ(reports[1].code, 0) << reports[1].text;
    EXPECT_EQ(readFile(target), fileBytes(100000));
    EXPECT_THAT(stats(), HasSubstr("\"bytes=30000-\""));
}

// A failed download also leaves a copy kept per URL in the writable folder ("<digits>.tmp"); a task
// for that URL continues from it when its own path has no partial file, unless it has header fields.
// Once that URL's file is in place the copy goes; an abort leaves none.
TEST_F(DownloaderTest, AFailedDownloadContinuesFromItsUrlCopyAtAnotherPath) {
    auto urlCopies = [&] {
        std::vector<fs::path> found;
        for (const auto &entry : fs::directory_iterator(dir)) {
            const std::string name = entry.path().filename().string();
            if (name.size() > 4 && name.compare(name.size() - 4, 4, ".tmp") == 0 &&
                name.find_first_not_of("0123456789") == name.size() - 4) {
                found.push_back(entry.path());
            }
        }
        return found;
    };
    auto &d = make();
    const std::string url = server.url("/file/100000?cut=30000");
    fs::create_directories(dir / "a");
    fs::create_directories(dir / "b");
    auto aborted = d.createDownloadTask(server.url("/file/300000?ms=5"), (dir / "a" / "aborted.bin").string(), "aborted");
    ASSERT_TRUE(pumpUntil([&] { return progressTotal["aborted"] >= 8192; }));
    d.abort(aborted);
    d.createDownloadTask(url, (dir / "a" / "cut.bin").string(), "cut");
    ASSERT_TRUE(waitReports(2));
    const auto copies = urlCopies();
    ASSERT_EQ(copies.size(), 1U);
    EXPECT_EQ(readFile(copies[0]), fileBytes(100000).substr(0, 30000));

    d.createDownloadTask(url, (dir / "b" / "headers.bin").string(), {{"X-Test", "1"}}, "headers");
    ASSERT_TRUE(waitReports(3));
    EXPECT_EQ(reportOf("headers")->internal, 18); // fetched from the start, and cut again
    d.createDownloadTask(url, (dir / "b" / "rest.bin").string(), "rest");
    ASSERT_TRUE(waitReports(4));
    EXPECT_EQ(reportOf("rest")->code, 0) << reportOf("rest")->text;
    EXPECT_EQ(readFile(dir / "b" / "rest.bin"), fileBytes(100000));
    EXPECT_TRUE(urlCopies().empty());
    EXPECT_TRUE(fs::exists(dir / "a" / "cut.bin.tmp")); // the candidate beside the first path stays
    EXPECT_THAT(stats(), HasSubstr("\"ranges\": [null, null, null, \"bytes=30000-\"]"));
}

TEST_F(DownloaderTest, HeaderFieldsPreventResume) {
    auto &d = make();
    const std::string url = server.url("/file/50000");
    const fs::path target = dir / "h.bin";
    std::ofstream(target.string() + ".tmp", std::ios::binary) << fileBytes(50000).substr(0, 20000);
    std::ofstream(target.string() + ".tmp.resume") << url << "\n\"v1\"\n20000\n";
    d.createDownloadTask(url, target.string(), {{"X-Test", "1"}}, "h");
    ASSERT_TRUE(waitReports(1));
    EXPECT_EQ(readFile(target), fileBytes(50000));
    EXPECT_THAT(stats(), HasSubstr("\"ranges\": [null"));
}

TEST_F(DownloaderTest, StartQueueKeepsPlaceholdersForTasksStartedAtOnce) {
    network::DownloaderHints hints;
    hints.countOfMaxProcessingTasks = 2;
    auto &d = make(hints);
    const std::string slow = server.url("/file/200000?ms=6");
    d.createDataTask(server.url("/file/10"), "1");
    d.createDataTask(slow, "2");
    d.createDataTask(slow, "3");
    d.createDataTask(slow, "4");
    ASSERT_TRUE(waitReports(1));
    EXPECT_EQ(reports[0].identifier, "1");
    // Both placeholders went with the first completion, which started 3 and left
    // 4 waiting: a new task starts at once, so three run.
    d.createDataTask(slow, "5");
    ASSERT_TRUE(waitReports(5));
    for (const auto &r : reports) EXPECT_EQ(r.code, 0) << r.identifier;
    EXPECT_THAT(stats(), HasSubstr("\"maxActive\": 3"));
}

TEST_F(DownloaderTest, WithNoStartSlotsAnAbortAdvancesTheQueue) {
    network::DownloaderHints hints;
    hints.countOfMaxProcessingTasks = 0;
    auto &d = make(hints);
    auto first = d.createDataTask(server.url("/file/10"), "1");
    d.createDataTask(server.url("/file/20"), "2");
    d.abort(first);
    ASSERT_TRUE(waitReports(2));
    EXPECT_EQ(reports[0].identifier, "1");
    EXPECT_EQ(reports[0].internal, -4);
    EXPECT_EQ(reports[1].identifier, "2");
    EXPECT_EQ(reports[1].data, fileBytes(20));
}

TEST(DownloadUrlEscaping, FileTaskUrls) {
    struct Case {
        const char *in;
        const char *out;
    } cases[] = {
        {"http://h/a b", "http://h/a%20b"},
        {"http://h/a%20b", "http://h/a%20b"},
        {"http://h/100%", "http://h/100%25"},
        {"http://h/%zz%4", "http://h/%25zz%254"},
        {"http://h/{x}[y]|<>^`\"\\", "http://h/%7Bx%7D%5By%5D%7C%3C%3E%5E%60%22%5C"},
        {"http://h/p?q=1#frag", "http://h/p?q=1%23frag"},
    };
    for (const auto &c : cases) EXPECT_EQ(network::escapeDownloadUrl(c.in), c.out) << c.in;
}

TEST_F(DownloaderTest, DestroyInFlightStopsReportsAndKeepsResumeData) {
    auto &d = make();
    d.createDownloadTask(server.url("/file/300000?ms=5"), (dir / "d.bin").string(), "file");
    d.createDataTask(server.url("/file/300000?ms=5"), "data");
    ASSERT_TRUE(pumpUntil([&] { return progressCalls >= 4; }));
    downloader.reset();
    const size_t before = reports.size();
    const int progressBefore = progressCalls;
    // Reports already queued for the engine thread find the downloader gone.
    pumpUntil([] { return false; }, std::chrono::milliseconds(200));
    EXPECT_EQ(reports.size(), before);
    EXPECT_EQ(progressCalls, progressBefore);
    EXPECT_GT(fs::file_size(dir / "d.bin.tmp"), 0u);
    EXPECT_TRUE(fs::exists(dir / "d.bin.tmp.resume"));
}

TEST_F(DownloaderTest, DownloaderDestroyedByItsOwnCallback) {
    auto &d = make();
    d.onDataTaskSuccess = [this](const network::DownloadTask &, const std::vector<uint8_t> &) {
        downloader.reset();
        reports.emplace_back();
        reports.back().identifier = "gone";
    };
    int ended = 0;
    d.onTaskEnded = [&ended](const network::DownloadTask &) { ++ended; };
    d.createDataTask(server.url("/file/10"), "a");
    d.createDataTask(server.url("/file/300000?ms=5"), "b");
    ASSERT_TRUE(waitReports(1));
    pumpUntil([] { return false; }, std::chrono::milliseconds(100));
    EXPECT_EQ(reports.size(), 1u);
    EXPECT_EQ(ended, 0); // the end hook belongs to the destroyed downloader
}

TEST_F(DownloaderTest, EndHookRunsOnceForEveryCreatedTaskAfterItsCallback) {
    auto &d = make();
    std::vector<std::string> order;
    d.onTaskEnded = [&](const network::DownloadTask &task) {
        order.push_back(task.identifier + (reportOf(task.identifier) ? " reported" : " unreported"));
    };
    EXPECT_EQ(d.createDownloadTask("", "x.bin", "refused"), nullptr); // no task, no end
    d.createDataTask(server.url("/file/10"), "data");
    d.createDownloadTask(server.url("/status/404"), (dir / "e.bin").string(), "error");
    auto slow = d.createDownloadTask(server.url("/file/300000?ms=5"), (dir / "s.bin").string(), "aborted");
    d.abort(slow);
    ASSERT_TRUE(pumpUntil([&] { return order.size() >= 3; }));
    pumpUntil([] { return false; }, std::chrono::milliseconds(100));
    std::sort(order.begin(), order.end()); // completions race each other
    EXPECT_THAT(order, ::testing::ElementsAre("aborted reported", "data reported", "error reported"));
}

} // namespace
} // namespace ox::test
