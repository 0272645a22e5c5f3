// The cookie file: reading, writing and the jar's keys.
#include <gmock/gmock.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "network/HttpCookie.h"
#include "base/FileUtils.h"

namespace ox::test {
namespace {

using network::CookiesInfo;
using network::HttpCookie;

class HttpCookieTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!FileUtils::getInstance()) createFileUtils();
        dir = std::filesystem::temp_directory_path() / ("ox-cookie-" + std::to_string(::getpid()));
        std::filesystem::create_directories(dir);
        file = (dir / "cookies.txt").string();
        jar.setCookieFileName(file);
    }
    void TearDown() override { std::filesystem::remove_all(dir); }

    void writeText(const std::string &text) const { std::ofstream(file, std::ios::binary) << text; }
    std::string readText() const {
        std::ifstream in(file, std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    std::string names() const {
        std::string out;
        for (const auto &c : *jar.getCookies()) out += c.domain + "|" + c.path + "|" + c.name + "=" + c.value + ";";
        return out;
    }

    std::filesystem::path dir;
    std::string file;
    HttpCookie jar;
};

TEST_F(HttpCookieTest, ReadsTheFileFormat) {
    writeText("# Netscape HTTP Cookie File\n"
              "# a comment\n"
              "\n"
              "#HttpOnly_.site.example\tTRUE\t/\tFALSE\t1999999999\thttponly\th\n"
              "#HttpOnly_\n"
              "#anything else\n"
              "short.example\tTRUE\t/\n"
              "a.example\ttrue\t/p\tTRUE\t0\tflags\tlower\n"
              "a.example\tFALSE\t/\tFALSE\t0\tempty\t\n"
              "a.example\tFALSE\t/\tFALSE\t0\ttabbed\tx\ty\r\n"
              "last.example\tFALSE\t/\tFALSE\t0\tlast\tno-newline");
    jar.readFile();
    const auto &cookies = *jar.getCookies();
    ASSERT_EQ(cookies.size(), 5U) << names();
    EXPECT_EQ(cookies[0].domain, "site.example"); // leading dot dropped, HttpOnly prefix read
    EXPECT_TRUE(cookies[0].tailmatch);
    EXPECT_EQ(cookies[0].expires, "1999999999");
    EXPECT_FALSE(cookies[1].tailmatch); // flags are "TRUE" exactly
    EXPECT_TRUE(cookies[1].secure);
    EXPECT_EQ(cookies[1].path, "/p");
    EXPECT_EQ(cookies[2].value, "");
    EXPECT_EQ(cookies[3].value, "x\ty");
    EXPECT_EQ(cookies[4].value, "no-newline");
}

TEST_F(HttpCookieTest, RoundTripKeepsColumnsAndWritesPrivately) {
    writeText(".dot.example\tTRUE\t/\tFALSE\t1999999999\tn\tv\n");
    ::chmod(file.c_str(), 0644);
    jar.readFile();
    ASSERT_TRUE(jar.writeFile());
    struct stat st {};
    ASSERT_EQ(::stat(file.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600U);
    EXPECT_FALSE(std::filesystem::exists(file + ".tmp"));
    const std::string text = readText();
    EXPECT_THAT(text, ::testing::StartsWith("# Netscape HTTP Cookie File\n"));
    EXPECT_THAT(text, ::testing::EndsWith("\ndot.example\tTRUE\t/\tFALSE\t1999999999\tn\tv\n"));
    // The banner reads back as nothing, and a banner-only file empties the jar.
    HttpCookie again;
    again.setCookieFileName(file);
    again.readFile();
    EXPECT_EQ(again.getCookies()->size(), 1U);
    writeText(text.substr(0, text.find("dot.example")));
    again.readFile();
    EXPECT_TRUE(again.getCookies()->empty());
}

TEST_F(HttpCookieTest, MissingFileKeepsTheCookies) {
    CookiesInfo c{"a.example", false, "/", false, "n", "v", "0"};
    jar.updateOrAddCookie(&c);
    jar.setCookieFileName((dir / "missing.txt").string());
    jar.readFile();
    EXPECT_EQ(jar.getCookies()->size(), 1U);
    jar.setCookieFileName((dir / "no-such-dir/c.txt").string());
    EXPECT_FALSE(jar.writeFile());
}

// A site's cookies of different names or paths live side by side; the same key replaces.
TEST_F(HttpCookieTest, UpdateKeysByDomainPathAndName) {
    CookiesInfo cookies[] = {
        {"a.example", false, "/", false, "one", "1", "0"},   {"a.example", false, "/", false, "two", "2", "0"},
        {"a.example", false, "/x", false, "one", "3", "0"},  {"a.example", false, "/", true, "one", "4", "5"},
    };
    for (auto &c : cookies) jar.updateOrAddCookie(&c);
    EXPECT_EQ(names(), "a.example|/|one=4;a.example|/|two=2;a.example|/x|one=3;");
    EXPECT_TRUE((*jar.getCookies())[0].secure);
}

// A cookie matches the url's host as the transport's store matches it, never as text that
// merely occurs somewhere in the url.
TEST_F(HttpCookieTest, MatchCookieFollowsTheDomainMatchRule) {
    struct Case {
        const char *domain;
        bool tailmatch;
        const char *url;
        bool matches;
    } cases[] = {
        {"a.example", false, "http://a.example/", true},
        {"a.example", false, "https://A.Example:8080/x?y", true},
        {"A.example", false, "http://a.example/", true},
        {"a.example", false, "http://b.a.example/", false},
        {"a.example", true, "http://b.a.example/", true},
        {"a.example", true, "http://evila.example/", false},
        {"a.example", true, "http://a.example.evil/", false},
        {"a.example", false, "http://b.example/?to=a.example", false},
        {"a.example", false, "http://b.example/a.example", false},
        {"a.example", false, "http://a.example@b.example/", false},
        {"a.example", false, "http://user@a.example/", true},
        {"example", true, "http://a.example/", true},
        {"", false, "http://a.example/", false},
        {"a.example", false, "not a url", false},
    };
    for (const Case &c : cases) {
        HttpCookie one;
        CookiesInfo cookie{c.domain, c.tailmatch, "/", false, "n", "v", "0"};
        one.updateOrAddCookie(&cookie);
        EXPECT_EQ(one.getMatchCookie(c.url) != nullptr, c.matches) << c.domain << " " << c.url;
    }
}

TEST_F(HttpCookieTest, MatchCookieIsTheFirstThatMatches) {
    CookiesInfo other{"b.example", false, "/", false, "n", "0", "0"};
    CookiesInfo first{"a.example", false, "/", false, "n", "1", "0"};
    CookiesInfo second{"a.example", false, "/x", false, "n", "2", "0"};
    for (auto *c : {&other, &first, &second}) jar.updateOrAddCookie(c);
    ASSERT_NE(jar.getMatchCookie("http://a.example/x"), nullptr);
    EXPECT_EQ(jar.getMatchCookie("http://a.example/x")->value, "1");
}

} // namespace
} // namespace ox::test
