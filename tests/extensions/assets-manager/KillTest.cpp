// An update killed with SIGKILL at each named step (a file downloaded, an archive extracted,
// just before and just after the swap): the storage folder then holds the old or the new
// version file by file, and the next run finishes the update.
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cstdlib>
#include <thread>

#include "HotUpdateFixture.h"

extern char **environ;

namespace ox::test {
namespace {

const char *const STEP_ENV = "OX_HOTUPDATE_STOP_AT";
const char *const DIR_ENV = "OX_HOTUPDATE_DIR";

void stopHere(const char *step) {
    const char *wanted = std::getenv(STEP_ENV);
    if (wanted && std::string(wanted) == step) ::raise(SIGSTOP); // the parent kills us here
}

// The child: one update of the storage folder in $OX_HOTUPDATE_DIR, stopping at the step named
// by $OX_HOTUPDATE_STOP_AT. Run only by KilledAnywhereLeavesOldOrNewVersion.
TEST(HotUpdateChild, DISABLED_Run) {
    const char *root = std::getenv(DIR_ENV);
    ASSERT_NE(root, nullptr);
    if (!FileUtils::getInstance()) createFileUtils();
    const char *argv[] = {"child"};
    auto app = std::static_pointer_cast<SchedulerApplication>(
        ApplicationManager::getInstance()->createApplication<SchedulerApplication>(1, argv));
    AssetsManagerEx::setStepObserver(stopHere);
    IntrusivePtr<AssetsManagerEx> manager =
        new AssetsManagerEx(std::string(root) + "/package/project.manifest", std::string(root) + "/storage");
    bool done = false;
    manager->setEventCallback([&](extension::EventAssetsManagerEx *event) {
        // A run killed after its swap finds the new version installed.
        done |= event->getEventCode() == Code::UPDATE_DONE || event->getEventCode() == Code::NO_UPDATE_NEEDED;
    });
    manager->update();
    EXPECT_TRUE(pumpUntil(*app->engine->scheduler, [&] { return done; }, std::chrono::seconds(20)));
    manager = nullptr;
    ApplicationManager::getInstance()->releaseAllApplications();
}

// Runs the child; with a step, waits until it stops there and kills it. The exit status of a
// child that ran to the end, -1 for one that was killed as planned, -2 otherwise.
int runChild(const fs::path &dir, const std::string &step) {
    const std::string dirEnv = std::string(DIR_ENV) + "=" + dir.string();
    const std::string stepEnv = std::string(STEP_ENV) + "=" + step;
    std::vector<const char *> env;
    for (char **e = environ; *e; ++e) env.push_back(*e);
    env.push_back(dirEnv.c_str());
    env.push_back(stepEnv.c_str());
    env.push_back(nullptr);
    const char *argv[] = {"child", "--gtest_filter=HotUpdateChild.DISABLED_Run", "--gtest_also_run_disabled_tests",
                          nullptr};
    pid_t pid = -1;
    if (posix_spawn(&pid, "/proc/self/exe", nullptr, nullptr, const_cast<char *const *>(argv),
                    const_cast<char *const *>(env.data())) != 0) {
        return -2;
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    int status = 0;
    while (std::chrono::steady_clock::now() < deadline) {
        const pid_t got = ::waitpid(pid, &status, WNOHANG | WUNTRACED);
        if (got == pid && WIFSTOPPED(status)) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, &status, 0);
            return step.empty() ? -2 : -1;
        }
        if (got == pid) return WIFEXITED(status) ? WEXITSTATUS(status) : -2;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ::kill(pid, SIGKILL);
    ::waitpid(pid, &status, 0);
    return -2;
}

std::string installedVersion(const std::string &storage) {
    IntrusivePtr<extension::Manifest> manifest = new extension::Manifest(storage + "/project.manifest");
    return manifest->getVersion();
}

TEST_F(HotUpdateTest, KilledAnywhereLeavesOldOrNewVersion) {
    make()->update();
    ASSERT_TRUE(pumpUntilEvent(Code::UPDATE_DONE));
    managers.clear();
    const fs::path installed = dir / "v1-storage";
    fs::copy(storage, installed, fs::copy_options::recursive);
    const auto v1 = release("v1");
    const auto v2 = release("v2");
    control("latest=v2");

    for (const char *step : {"download", "extract", "before-swap", "after-swap"}) {
        SCOPED_TRACE(step);
        fs::remove_all(storage);
        fs::remove_all(storage + "_temp");
        fs::copy(installed, storage, fs::copy_options::recursive);
        ASSERT_EQ(runChild(dir, step), -1);
        const auto tree = treeOf(storage);
        const std::string version = installedVersion(storage);
        EXPECT_TRUE((tree == v1 && version == "1.0") || (tree == v2 && version == "2.0")) << version;
        EXPECT_EQ(runChild(dir, ""), 0);
        EXPECT_EQ(treeOf(storage), v2);
        EXPECT_EQ(installedVersion(storage), "2.0");
    }
}

} // namespace
} // namespace ox::test
