// The hot-update manager against release_server.py: check and update flows, failures and
// retry, cancel, concurrency, removed assets, resume, two managers, events.
#include <sys/resource.h>

#include <algorithm>
#include <csignal>
#include <functional>

#include "HotUpdateFixture.h"
#include "support/FileSizeLimit.h"

namespace ox::test {
namespace {

const char *const VERIFY_FAILED = "Asset file verification failed after downloaded";

struct Row {
    const char *name;
    const char *setup;                        // server control query
    void (AssetsManagerEx::*call)();          // what the script calls
    Code until;                               // the event that ends the flow
    State state;                              // state after it
    std::vector<Code> milestones;             // events other than progress and single files
    std::vector<std::string> failed;          // FILE_FAILED asset ids
    const char *storage;                      // release the storage holds afterwards ("" = nothing)
    bool retry;                               // then downloadFailedAssets finishes v1
};

TEST_F(HotUpdateTest, StateByCallTable) {
    using M = AssetsManagerEx;
    const Row rows[] = {
        {"check finds v1", "", &M::checkUpdate, Code::UPDATE_AVAILABLE, State::PREPARED, {Code::UPDATE_AVAILABLE}, {}, "", false},
        {"update to v1", "", &M::update, Code::UPDATE_DONE, State::CURRENT,
         {Code::UPDATE_AVAILABLE, Code::UPDATE_DONE}, {}, "v1", false},
        {"same version", "latest=v0", &M::checkUpdate, Code::NO_UPDATE_NEEDED, State::CURRENT, {Code::NO_UPDATE_NEEDED}, {}, "", false},
        {"version file missing", "fault=version.manifest&kind=404", &M::update, Code::UPDATE_DONE, State::CURRENT,
         {Code::UPDATE_AVAILABLE, Code::UPDATE_DONE}, {}, "v1", false},
        {"manifest missing", "fault=project.manifest&kind=404", &M::update, Code::MANIFEST_DOWNLOAD_FAILED,
         State::FAILED, {Code::MANIFEST_DOWNLOAD_FAILED}, {}, "", false},
        {"manifest not JSON", "fault=project.manifest&kind=garbage", &M::checkUpdate, Code::MANIFEST_PARSE_FAILED,
         State::IDLE, {Code::MANIFEST_PARSE_FAILED}, {}, "", false},
        {"manifest nests 200,000 deep", "fault=project.manifest&kind=deep", &M::checkUpdate,
         Code::MANIFEST_PARSE_FAILED, State::IDLE, {Code::MANIFEST_PARSE_FAILED}, {}, "", false},
        {"version file nests 200,000 deep", "fault=version.manifest&kind=deep", &M::checkUpdate,
         Code::UPDATE_AVAILABLE, State::PREPARED, {Code::UPDATE_AVAILABLE}, {}, "", false},
        {"file 404", "fault=b.txt&kind=404", &M::update, Code::UPDATE_INCOMPLETE, State::FAILED,
         {Code::UPDATE_AVAILABLE, Code::UPDATE_INCOMPLETE}, {"b.txt"}, "", true},
        {"wrong bytes", "fault=a.txt&kind=wrong", &M::update, Code::UPDATE_INCOMPLETE, State::FAILED,
         {Code::UPDATE_AVAILABLE, Code::UPDATE_INCOMPLETE}, {"a.txt"}, "", true},
        {"truncated", "fault=dir/c.txt&kind=truncate", &M::update, Code::UPDATE_INCOMPLETE, State::FAILED,
         {Code::UPDATE_AVAILABLE, Code::UPDATE_INCOMPLETE}, {"dir/c.txt"}, "", true},
        {"connection dropped", "fault=pack.zip&kind=drop", &M::update, Code::UPDATE_INCOMPLETE, State::FAILED,
         {Code::UPDATE_AVAILABLE, Code::UPDATE_INCOMPLETE}, {"pack.zip"}, "", true},
    };
    const auto v1 = release("v1");
    ASSERT_FALSE(v1.empty());
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        control(std::string(row.setup) + "&reset=1&latest=v1"); // the first value of a key counts
        fs::remove_all(storage);
        fs::remove_all(storage + "_temp");
        events.clear();
        managers.clear();
        AssetsManagerEx *manager = make();
        ASSERT_EQ(manager->getState(), State::IDLE);
        (manager->*row.call)();
        ASSERT_TRUE(pumpUntilEvent(row.until));
        EXPECT_EQ(manager->getState(), row.state);
        EXPECT_EQ(milestones(), row.milestones);
        EXPECT_EQ(ids(Code::FILE_FAILED), row.failed);
        EXPECT_EQ(treeOf(storage), std::string(row.storage).empty() ? decltype(v1){} : release(row.storage));
        if (row.until == Code::UPDATE_AVAILABLE) {
            EXPECT_EQ(manager->getTotalFiles(), 5);
        }
        if (std::string(row.name) == "wrong bytes") {
            EXPECT_EQ(events[std::find_if(events.begin(), events.end(), [](auto &e) {
                                                                         return e.code == Code::FILE_FAILED;
                                                                     }) - events.begin()].message,
                                                                  VERIFY_FAILED);
        }
        if (!row.retry) continue;
        events.clear();
        manager->downloadFailedAssets();
        EXPECT_EQ(manager->getTotalFiles(), 1);
        ASSERT_TRUE(pumpUntilEvent(Code::UPDATE_DONE));
        EXPECT_EQ(manager->getState(), State::CURRENT);
        EXPECT_EQ(ids(Code::FILE_UPDATED), row.failed);
        EXPECT_EQ(treeOf(storage), v1);
    }
}

TEST_F(HotUpdateTest, CommitInstallsNewVersionAndDropsRemovedAssets) {
    AssetsManagerEx *manager = make();
    manager->update();
    ASSERT_TRUE(pumpUntilEvent(Code::UPDATE_DONE));
    EXPECT_EQ(FileUtils::getInstance()->getSearchPaths().front(), storage + "/");

    control("latest=v2");
    events.clear();
    managers.clear();
    manager = make(); // a later start: the cached manifest is the local one
    ASSERT_EQ(manager->getLocalManifest()->getVersion(), "1.0");
    manager->update();
    ASSERT_TRUE(pumpUntilEvent(Code::UPDATE_DONE));
    EXPECT_EQ(treeOf(storage), release("v2"));
    EXPECT_FALSE(fs::exists(storage + "/gone.txt"));
    EXPECT_FALSE(fs::exists(storage + "_temp"));
    EXPECT_EQ(manager->getLocalManifest()->getVersion(), "2.0");
    EXPECT_EQ(manager->get("new/n.txt"), storage + "/new/n.txt");
    EXPECT_EQ(manager->get("gone.txt"), "");
    // b.txt changed, a.txt did not: only the changed and new files were fetched again.
    const std::string counts = stats();
    EXPECT_NE(counts.find("\"a.txt\": 1"), std::string::npos) << counts;
    EXPECT_NE(counts.find("\"b.txt\": 2"), std::string::npos) << counts;
}

TEST_F(HotUpdateTest, EmptyDifferenceCommitsWithoutDownloads) {
    make()->update();
    ASSERT_TRUE(pumpUntilEvent(Code::UPDATE_DONE));
    control("latest=same");
    events.clear();
    managers.clear();
    AssetsManagerEx *manager = make();
    manager->checkUpdate();
    ASSERT_TRUE(pumpUntilEvent(Code::UPDATE_DONE));
    EXPECT_EQ(milestones(), (std::vector<Code>{Code::UPDATE_DONE}));
    EXPECT_EQ(manager->getState(), State::CURRENT);
    EXPECT_EQ(manager->getLocalManifest()->getVersion(), "3.0");
    EXPECT_EQ(treeOf(storage), release("v1"));
    EXPECT_NE(stats().find("\"a.txt\": 1"), std::string::npos);
}

TEST_F(HotUpdateTest, RestartResumesOnlyUnfinishedAssets) {
    control("fault=b.txt&kind=404");
    make()->update();
    ASSERT_TRUE(pumpUntilEvent(Code::UPDATE_INCOMPLETE));
    events.clear();
    managers.clear();
    AssetsManagerEx *manager = make();
    manager->update();
    ASSERT_TRUE(pumpUntilEvent(Code::UPDATE_DONE));
    EXPECT_TRUE(manager->isResuming());
    EXPECT_EQ(ids(Code::FILE_UPDATED), std::vector<std::string>{"b.txt"});
    ASSERT_FALSE(events.empty());
    bool resumedText = false;
    for (const auto &event : events) {
        resumedText |= event.message == "Resuming from previous unfinished update, 1 files remains to be finished.";
    }
    EXPECT_TRUE(resumedText);
    EXPECT_EQ(treeOf(storage), release("v1"));
}

TEST_F(HotUpdateTest, ResumeNeedsTheSameAssets) {
    control("fault=b.txt&kind=404");
    make()->update();
    ASSERT_TRUE(pumpUntilEvent(Code::UPDATE_INCOMPLETE));
    // Same version text, other files: the staged progress is not used.
    writeInitialManifest();
    control("latest=v2");
    events.clear();
    managers.clear();
    AssetsManagerEx *manager = make();
    manager->update();
    ASSERT_TRUE(pumpUntilEvent(Code::UPDATE_DONE));
    EXPECT_FALSE(manager->isResuming());
    EXPECT_EQ(treeOf(storage), release("v2"));
}

TEST_F(HotUpdateTest, CancelNeverCommitsMissingUnits) {
    control("delay=0.2");
    AssetsManagerEx *manager = make();
    manager->setMaxConcurrentTask(1);
    manager->update();
    ASSERT_TRUE(pump([&] { return manager->getState() == State::DOWNLOADING; }));
    manager->cancelUpdate();
    ASSERT_TRUE(pumpUntilEvent(Code::UPDATE_INCOMPLETE));
    EXPECT_EQ(manager->getState(), State::FAILED);
    EXPECT_EQ(manager->getFailedAssets().size(), 5U);
    EXPECT_TRUE(treeOf(storage).empty());
}

TEST_F(HotUpdateTest, CancelAbortsAStalledDownload) {
    control("fault=a.txt&kind=stall");
    AssetsManagerEx *manager = make();
    manager->update();
    ASSERT_TRUE(pump([&] { return ids(Code::FILE_UPDATED).size() == 4; }));
    manager->cancelUpdate();
    ASSERT_TRUE(pumpUntilEvent(Code::UPDATE_INCOMPLETE)); // well before the stall ends
    EXPECT_EQ(ids(Code::FILE_FAILED), std::vector<std::string>{"a.txt"});
    EXPECT_EQ(manager->getState(), State::FAILED);
    EXPECT_TRUE(treeOf(storage).empty());
}

// The maximum reads back as set; one below 1 runs one download at a time: with none the update
// would wait in DOWNLOADING for ever.
TEST_F(HotUpdateTest, AtMostTheMaximumRunsAtOnce) {
    const struct {
        int set, inFlight;
    } cases[] = {{2, 2}, {0, 1}, {-5, 1}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.set);
        control("reset=1&latest=five&delay=0.15");
        fs::remove_all(storage);
        fs::remove_all(storage + "_temp");
        events.clear();
        AssetsManagerEx *manager = make();
        manager->setMaxConcurrentTask(c.set);
        EXPECT_EQ(manager->getMaxConcurrentTask(), c.set);
        manager->update();
        ASSERT_TRUE(pumpUntilEvent(Code::UPDATE_DONE));
        EXPECT_EQ(ids(Code::FILE_UPDATED).size(), 5U);
        EXPECT_NE(stats().find("\"maxInFlight\": " + std::to_string(c.inFlight)), std::string::npos) << stats();
    }
}

// A full disk fails every file of the batch and the progress save: no partial "*.tmp" file (nor
// resume record) is left, and the end of the batch says that the progress was not saved.
TEST_F(HotUpdateTest, FullDiskLeavesNoPartialFilesAndReportsTheLostProgress) {
    control("latest=five");
    AssetsManagerEx *manager = make();
    manager->checkUpdate();
    ASSERT_TRUE(pumpUntilEvent(Code::UPDATE_AVAILABLE)); // staged and prepared with room to spare
    {
        FileSizeLimit full(0);
        ASSERT_TRUE(full.applied());
        manager->update();
        ASSERT_TRUE(pumpUntilEvent(Code::UPDATE_INCOMPLETE));
    }
    EXPECT_EQ(ids(Code::FILE_FAILED).size(), 5U);
    EXPECT_EQ(events.back().code, Code::UPDATE_INCOMPLETE);
    EXPECT_EQ(events.back().message, "Unable to save the update progress");
    std::vector<std::string> leftOver;
    for (const auto &entry : fs::recursive_directory_iterator(dir)) {
        const std::string name = entry.path().filename().string();
        if (name.find(".tmp") != std::string::npos || name.find(".saving") != std::string::npos) {
            leftOver.push_back(entry.path().string());
        }
    }
    EXPECT_TRUE(leftOver.empty()) << testing::PrintToString(leftOver);
    // With room again the same manager finishes the update.
    manager->downloadFailedAssets();
    ASSERT_TRUE(pumpUntilEvent(Code::UPDATE_DONE));
}

TEST_F(HotUpdateTest, ArchiveClimbingOutFailsAndWritesNothingOutside) {
    control("latest=evilzip");
    AssetsManagerEx *manager = make();
    manager->update();
    ASSERT_TRUE(pumpUntilEvent(Code::UPDATE_INCOMPLETE));
    EXPECT_EQ(milestones(), (std::vector<Code>{Code::UPDATE_AVAILABLE, Code::UNZIP_FAILED, Code::UPDATE_INCOMPLETE}));
    EXPECT_EQ(ids(Code::FILE_FAILED), std::vector<std::string>{"evil.zip"});
    for (const auto &entry : fs::recursive_directory_iterator(dir)) {
        EXPECT_NE(entry.path().filename(), "escape.txt") << entry.path();
    }
    EXPECT_FALSE(fs::exists(storage + "_temp/evil.zip")); // the archive goes either way
}

TEST_F(HotUpdateTest, OnlyTheCurrentManagerRaisesEvents) {
    AssetsManagerEx *first = make();
    AssetsManagerEx *second = make();
    EXPECT_EQ(AssetsManagerEx::getCurrentManager(), second);
    first->checkUpdate();
    ASSERT_TRUE(pump([&] { return first->getState() == State::PREPARED; }));
    EXPECT_TRUE(events.empty());
    managers.erase(managers.begin()); // the first goes; the second stays current
    EXPECT_EQ(AssetsManagerEx::getCurrentManager(), second);
    second->checkUpdate();
    ASSERT_TRUE(pumpUntilEvent(Code::UPDATE_AVAILABLE));
    managers.clear();
    EXPECT_EQ(AssetsManagerEx::getCurrentManager(), nullptr);
}

TEST_F(HotUpdateTest, SecondCallWhileOneRunsIsRefused) {
    AssetsManagerEx *manager = make();
    manager->checkUpdate();
    const State state = manager->getState();
    manager->checkUpdate();
    manager->update();
    EXPECT_EQ(manager->getState(), state);
    ASSERT_TRUE(pumpUntilEvent(Code::UPDATE_AVAILABLE));
    EXPECT_EQ(milestones(), std::vector<Code>{Code::UPDATE_AVAILABLE});
}

TEST_F(HotUpdateTest, NoManifestUrlEndsTheCheck) {
    std::ofstream(initialManifest(), std::ios::trunc) << R"({"version":"0.9","assets":{}})";
    AssetsManagerEx *manager = make();
    manager->checkUpdate();
    EXPECT_EQ(milestones(), std::vector<Code>{Code::MANIFEST_DOWNLOAD_FAILED});
    EXPECT_EQ(manager->getState(), State::IDLE);
    events.clear();
    AssetsManagerEx *absent = make(false);
    EXPECT_FALSE(absent->loadLocalManifest((dir / "absent.manifest").string()));
    EXPECT_EQ(milestones(), std::vector<Code>{Code::LOCAL_MANIFEST_MISSING});
}

TEST_F(HotUpdateTest, EventKeptAfterItsManagerWasDropped) {
    IntrusivePtr<extension::EventAssetsManagerEx> kept;
    AssetsManagerEx *manager = make();
    manager->setEventCallback([&](extension::EventAssetsManagerEx *event) {
        if (event->getEventCode() == Code::UPDATE_AVAILABLE) kept = event;
    });
    manager->checkUpdate();
    ASSERT_TRUE(pump([&] { return kept.get() != nullptr; }));
    managers.clear(); // the event holds the last reference
    EXPECT_EQ(kept->getTotalFiles(), 5);
    EXPECT_EQ(kept->getDownloadedFiles(), 0);
    EXPECT_EQ(kept->getPercent(), 0.0F);
    EXPECT_EQ(kept->getAssetsManagerEx()->getState(), State::PREPARED);
}

} // namespace
} // namespace ox::test
