// The manifest format: keys and their defaults, the path rule, version rule, diff, write-back
// and search paths.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "base/Ptr.h"
#include "extensions/assets-manager/Manifest.h"
#include "extensions/assets-manager/PathRule.h"
#include "base/FileUtils.h"

namespace ox::test {
namespace {

namespace fs = std::filesystem;
using extension::Manifest;

IntrusivePtr<Manifest> fromText(const std::string &text, const std::string &root = "/s/") {
    return new Manifest(text, root);
}

class ManifestTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!FileUtils::getInstance()) createFileUtils();
        dir = fs::temp_directory_path() / ("ox-manifest-" + std::to_string(::getpid()));
        fs::create_directories(dir);
        savedPaths = FileUtils::getInstance()->getSearchPaths();
    }
    void TearDown() override {
        FileUtils::getInstance()->setSearchPaths(savedPaths);
        fs::remove_all(dir);
    }
    fs::path dir;
    std::vector<std::string> savedPaths;
};

TEST_F(ManifestTest, AssetKeysAndDefaults) {
    auto m = fromText(R"({"packageUrl":"http://h/base","assets":{
        "a/b.png":{"md5":"x"},
        "s1":{"md5":"y","path":"p/s1","size":1024,"compressed":true,"downloadState":1},
        "s2":{"size":1024.0,"compressed":1},
        "s3":{"size":3000000000,"downloadState":"2"}}})");
    ASSERT_TRUE(m->isLoaded());
    EXPECT_EQ(m->getPackageUrl(), "http://h/base/");
    const auto &assets = m->getAssets();
    struct Row { const char *key, *md5, *path; bool compressed; float size; int state; };
    const Row rows[] = {
        {"a/b.png", "x", "a/b.png", false, 0, 3},
        {"s1", "y", "p/s1", true, 1024, 1},
        {"s2", "", "s2", false, 0, 3},
        {"s3", "", "s3", false, 0, 3},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.key);
        const auto &a = assets.at(row.key);
        EXPECT_EQ(a.md5, row.md5);
        EXPECT_EQ(a.path, row.path);
        EXPECT_EQ(a.compressed, row.compressed);
        EXPECT_EQ(a.size, row.size);
        EXPECT_EQ(a.downloadState, row.state);
    }
    EXPECT_EQ(fromText(R"({"packageUrl":""})")->getPackageUrl(), "");
}

TEST_F(ManifestTest, DocumentsThatLoadNothing) {
    // Roots other than an object, bad JSON, and every break of the path and URL rules.
    const char *texts[] = {
        "[1,2]", "\"text\"", "{\"a\":1,}", "{\"assets\":{\"/abs\":{}}}",
        "{\"assets\":{\"k\":{\"path\":\"/etc/passwd\"}}}", "{\"assets\":{\"k\":{\"path\":\"a/../../b\"}}}",
        "{\"assets\":{\"k\":{\"path\":\"..\"}}}", "{\"assets\":{\"k\":{\"path\":\"a\\\\..\\\\b\"}}}",
        "{\"assets\":{\"k\":{\"path\":\"a\\u0000b\"}}}", "{\"assets\":{\"k\":{\"path\":\"\"}}}",
        "{\"assets\":{\"k\":{\"path\":\"project.manifest\"}}}", "{\"assets\":{\"version.manifest\":{}}}",
        // The manager's own files however spelt.
        "{\"assets\":{\"k\":{\"path\":\"./project.manifest.temp\"}}}", "{\"assets\":{\".//version.manifest\":{}}}",
        "{\"assets\":{\"k\":{\"path\":\".\\\\project.manifest\"}}}",
        "{\"searchPaths\":[\"../up\"]}", "{\"searchPaths\":[\"/abs\"]}",
        "{\"packageUrl\":\"file:///etc/\"}", "{\"remoteManifestUrl\":\"ftp://h/m\"}",
        "{\"remoteVersionUrl\":\"javascript:x\"}",
    };
    for (const char *text : texts) {
        SCOPED_TRACE(text);
        auto m = fromText(text);
        EXPECT_FALSE(m->isLoaded());
        EXPECT_FALSE(m->isVersionLoaded());
        EXPECT_TRUE(m->getAssets().empty());
    }
    // Paths the rule lets through.
    auto ok = fromText(R"({"assets":{"k":{"path":"a/..b/c..d/.x"},"l":{"path":"./sub/version.manifest"}},)"
                       R"("searchPaths":["","s/",3]})");
    EXPECT_TRUE(ok->isLoaded());
}

// The first member of a name decides, whatever its type; values the format does not read are
// skipped whole, checked by no rule.
TEST_F(ManifestTest, FirstMemberOfANameDecides) {
    auto m = fromText(R"({"version":"1","version":"2","packageUrl":3,"packageUrl":"http://h/p",
        "extra":{"assets":{"bad":{"path":"/abs"}},"version":"9"},
        "groupVersions":{"g":{"x":1},"h":"2","g":"3"},
        "assets":{"k":{"md5":"a","md5":"b","size":5,"nested":{"md5":"c","path":"/abs"}},"k":{"md5":"z"},"l":[1,2]},
        "assets":{"m":{"md5":"m"}},
        "searchPaths":["s",{"x":"/abs"},["/abs"],7]})");
    ASSERT_TRUE(m->isLoaded()) << m->getLoadError();
    EXPECT_EQ(m->getVersion(), "1");
    EXPECT_EQ(m->getPackageUrl(), "");
    EXPECT_EQ(m->getGroups(), (std::vector<std::string>{"g", "h"}));
    EXPECT_EQ(m->getGroupVersion("g"), "0");
    EXPECT_EQ(m->getGroupVersion("h"), "2");
    ASSERT_EQ(m->getAssets().size(), 2U);
    const auto &k = m->getAssets().at("k");
    EXPECT_EQ(k.md5 + "|" + k.path + "|" + std::to_string(k.size), "a|k|5.000000");
    EXPECT_EQ(m->getAssets().at("l").downloadState, 3);
    EXPECT_EQ(m->getSearchPaths(), (std::vector<std::string>{"/s/", "/s/s/"}));
}

// Why a document loaded nothing, as the hot-update events pass it on.
TEST_F(ManifestTest, RefusalsSayWhy) {
    const std::string deep = "{\"a\":" + std::string(200, '[') + std::string(200, ']') + "}";
    const std::pair<std::string, std::string> rows[] = {
        {"[1]", "the document is not a JSON object"},
        {R"({"assets":{"k":{"path":"../x"}}})", R"(unsafe asset path "../x")"},
        {R"({"assets":{"k":{"path":"a\u0000b"}}})", R"(unsafe asset path "a\x00b")"},
        {R"({"assets":{"version.manifest":5}})", R"(unsafe asset path "version.manifest")"},
        {R"({"searchPaths":["/abs"]})", R"(unsafe search path "/abs")"},
        {R"({"packageUrl":"file:///etc/"})", "packageUrl is not an http(s) URL: file:///etc/"},
        {R"({"a":1,})", "not JSON at offset 7: Missing a name for object member."},
        {deep, "nesting deeper than 128 levels at offset 132"},
    };
    for (const auto &[text, why] : rows) {
        SCOPED_TRACE(text.substr(0, 60));
        auto m = fromText(text);
        EXPECT_FALSE(m->isLoaded());
        EXPECT_EQ(m->getLoadError(), why);
    }
    IntrusivePtr<Manifest> m = new Manifest((dir / "absent").string());
    EXPECT_EQ(m->getLoadError(), "no file " + (dir / "absent").string());
    std::ofstream(dir / "ok.manifest") << R"({"version":"1"})";
    m->parseFile((dir / "ok.manifest").string());
    EXPECT_TRUE(m->isLoaded());
    EXPECT_EQ(m->getLoadError(), "");
}

TEST_F(ManifestTest, PathRuleTable) {
    struct Row { std::string path; bool contained; };
    const Row rows[] = {
        {"a", true}, {"a/b/c.png", true}, {"a..b", true}, {".hidden/x", true},
        {"", false}, {"/a", false}, {"\\a", false}, {"..", false}, {"../x", false},
        {"a/..", false}, {"a/../b", false}, {"a\\..\\b", false}, {"C:x", false},
        {std::string("a\0b", 3), false},
    };
    for (const auto &row : rows) EXPECT_EQ(extension::isContainedPath(row.path), row.contained) << row.path;
    EXPECT_TRUE(extension::isHttpUrl("HTTPS://h/x"));
    EXPECT_FALSE(extension::isHttpUrl("http://"));
    EXPECT_FALSE(extension::isHttpUrl("file:///x"));
}

TEST_F(ManifestTest, VersionRule) {
    struct Row { const char *a, *b; int sign; };
    const Row rows[] = {
        {"1.2", "1.2.0.0", 0}, {"1.10", "1.9", 1}, {"1.2.3.4.5", "1.2.3.4", 0}, {"1.0.0", "1.0.0.1", -1},
        {"", "0", 0}, {"", "1.0", -1}, {"abc", "abd", -1}, {"99999999999", "1", 1},
        {"beta", "1.0", 1}, // byte-wise: 'b' > '1'
    };
    for (const auto &row : rows) {
        const int r = Manifest::compareVersions(row.a, row.b);
        EXPECT_EQ((r > 0) - (r < 0), row.sign) << row.a << " vs " << row.b;
    }
    auto older = fromText(R"({"version":"1.0","groupVersions":{"g":"1","h":2}})");
    auto newer = fromText(R"({"version":"1.1","groupVersions":{"g":"1","h":"0"}})");
    EXPECT_EQ(older->getGroups(), (std::vector<std::string>{"g", "h"}));
    EXPECT_EQ(older->getGroupVersion("h"), "0");
    EXPECT_TRUE(newer->versionGreater(older.get(), nullptr));
    EXPECT_FALSE(older->versionGreaterOrEquals(newer.get(), nullptr));
    EXPECT_TRUE(older->versionGreater(newer.get(), [](const std::string &, const std::string &) { return 1; }));
    EXPECT_FALSE(older->versionEquals(newer.get()));
}

TEST_F(ManifestTest, DiffByMd5Only) {
    auto older = fromText(R"({"version":"1","assets":{"same":{"md5":"1"},"moved":{"md5":"2","path":"x"},
                              "changed":{"md5":"3"},"gone":{"md5":"4"}}})");
    auto newer = fromText(R"({"version":"2","assets":{"same":{"md5":"1"},"moved":{"md5":"2","path":"y","size":5},
                              "changed":{"md5":"33"},"fresh":{"md5":"5"}}})");
    auto diff = older->genDiff(newer.get());
    ASSERT_EQ(diff.size(), 3U);
    EXPECT_EQ(diff.at("changed").type, Manifest::DiffKind::CHANGED);
    EXPECT_EQ(diff.at("changed").asset.md5, "33");
    EXPECT_EQ(diff.at("gone").type, Manifest::DiffKind::REMOVED);
    EXPECT_EQ(diff.at("gone").asset.md5, "4");
    EXPECT_EQ(diff.at("fresh").type, Manifest::DiffKind::NEW);
    EXPECT_TRUE(older->genDiff(fromText(R"({"version":"9","assets":{"same":{"md5":"1"},"moved":{"md5":"2"},
        "changed":{"md5":"3"},"gone":{"md5":"4"}}})").get()).empty());
}

TEST_F(ManifestTest, WriteBackSaveAndReload) {
    const std::string file = (dir / "m.json").string();
    auto m = fromText(R"({"version":"1","extra":[1,{"z":true}],"packageUrl":"http://h/",
        "assets":{"k":{"md5":"a"},"w":{"md5":"b","downloadState":"bad"},"p":{"md5":"c","downloadState":0}}})", "/r/");
    m->setAssetDownloadState("k", Manifest::DownloadState::DONE);
    m->setAssetDownloadState("w", Manifest::DownloadState::IN_PROGRESS);
    m->setAssetDownloadState("missing", Manifest::DownloadState::DONE);
    EXPECT_TRUE(m->hasUnfinishedAssets()); // "p" was read as pending, "w" is in progress
    m->setUpdating(true);
    ASSERT_TRUE(m->saveToFile(file));
    std::ifstream in(file);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_NE(text.find("    \"extra\": [\n"), std::string::npos) << text;
    EXPECT_NE(text.find("\"md5\": \"a\",\n            \"downloadState\": 2\n"), std::string::npos) << text;
    EXPECT_EQ(text.back(), '\n');
    EXPECT_FALSE(fs::exists(file + ".saving"));

    auto again = IntrusivePtr<Manifest>(new Manifest(file));
    ASSERT_TRUE(again->isLoaded());
    EXPECT_TRUE(again->isUpdating());
    EXPECT_EQ(again->getManifestRoot(), dir.string() + "/");
    EXPECT_EQ(again->getAssets().at("k").downloadState, 2);
    EXPECT_EQ(again->getAssets().at("w").downloadState, 1);

    extension::DownloadUnits units;
    units["p"] = {"keep", "", "p", 0};
    again->genResumeAssetsList(&units);
    ASSERT_EQ(units.size(), 2U);
    EXPECT_EQ(units.at("p").srcUrl, "keep");
    EXPECT_EQ(units.at("w").srcUrl, "http://h/w");
    EXPECT_EQ(units.at("w").storagePath, dir.string() + "/w");
    // What a batch's end asks: kept through every change of state, not only counted at the load.
    EXPECT_TRUE(again->hasUnfinishedAssets());
    again->setAssetDownloadState("w", Manifest::DownloadState::DONE);
    again->setAssetDownloadState("w", Manifest::DownloadState::DONE);
    EXPECT_TRUE(again->hasUnfinishedAssets());
    again->setAssetDownloadState("p", Manifest::DownloadState::UNTRACKED);
    EXPECT_FALSE(again->hasUnfinishedAssets());
    again->setAssetDownloadState("k", Manifest::DownloadState::IN_PROGRESS);
    EXPECT_TRUE(again->hasUnfinishedAssets());
    again->parseFile((dir / "absent").string());
    EXPECT_FALSE(again->hasUnfinishedAssets());

    IntrusivePtr<Manifest> empty = new Manifest();
    empty->setUpdating(true);
    EXPECT_FALSE(empty->isUpdating());

    // A repeated asset name: the first member is the asset, and the one written to; the first
    // "updating" is replaced whatever it held, nested values and all.
    auto twice = fromText(R"({"updating":[1,{"x":2}],"assets":{"k":{"md5":"a"},"k":{"md5":"b","downloadState":0}}})");
    EXPECT_FALSE(twice->hasUnfinishedAssets()); // the pending second member is no asset
    twice->setAssetDownloadState("k", Manifest::DownloadState::DONE);
    twice->setUpdating(true);
    ASSERT_TRUE(twice->saveToFile(file));
    std::ifstream again2(file);
    const std::string saved((std::istreambuf_iterator<char>(again2)), std::istreambuf_iterator<char>());
    EXPECT_EQ(saved, "{\n    \"updating\": true,\n    \"assets\": {\n        \"k\": {\n            \"md5\": \"a\",\n"
                     "            \"downloadState\": 2\n        },\n        \"k\": {\n            \"md5\": \"b\",\n"
                     "            \"downloadState\": 0\n        }\n    }\n}\n");
}

TEST_F(ManifestTest, FailedLoadKeepsNothingOfTheOldDocument) {
    const std::string file = (dir / "m.json").string();
    std::ofstream(file) << R"({"version":"1","assets":{"k":{"md5":"a"}}})";
    IntrusivePtr<Manifest> m = new Manifest(file);
    ASSERT_TRUE(m->isLoaded());
    std::ofstream(file, std::ios::trunc) << R"({"version":"2",)";
    m->parseFile(file);
    EXPECT_FALSE(m->isLoaded());
    m->parseVersion((dir / "absent").string());
    EXPECT_FALSE(m->isVersionLoaded()); // the first document is not read back
    EXPECT_TRUE(m->getAssets().empty());
}

TEST_F(ManifestTest, SearchPaths) {
    auto m = fromText(R"({"searchPaths":["a","b/"]})", "/s/");
    EXPECT_EQ(m->getSearchPaths(), (std::vector<std::string>{"/s/", "/s/b/", "/s/a/"}));
    auto *fu = FileUtils::getInstance();
    fu->setSearchPaths({"/x/"});
    // The file utilities keep their default root last.
    auto front = [&](size_t n) {
        auto paths = fu->getSearchPaths();
        paths.resize(std::min(n, paths.size()));
        return paths;
    };
    m->prependSearchPaths();
    EXPECT_EQ(front(4), (std::vector<std::string>{"/s/a/", "/s/b/", "/s/", "/x/"}));
    m->prependSearchPaths();
    EXPECT_EQ(front(6), (std::vector<std::string>{"/s/a/", "/s/b/", "/s/a/", "/s/b/", "/s/", "/x/"}));
}

} // namespace
} // namespace ox::test
