// Cookies through the client: the jar feeds the transport's store and follows it to the file.
#include <gmock/gmock.h>
#include <sys/stat.h>

#include <fstream>
#include <sstream>

#include "HttpClientFixture.h"

namespace ox::test {
namespace {

using network::HttpRequest;
using ::testing::HasSubstr;

class HttpClientCookies : public HttpClientTest {
protected:
    std::string fileText(const std::filesystem::path &path) {
        std::ifstream in(path, std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    // The retired client writes its jar once its last thread lets it go.
    bool retireAndWaitFor(const std::filesystem::path &path, const std::string &text) {
        network::HttpClient::destroyInstance();
        client = nullptr;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(3);
        while (fileText(path).find(text) == std::string::npos) {
            if (std::chrono::steady_clock::now() > deadline) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return true;
    }
};

TEST_F(HttpClientCookies, PersistAcrossClientsInThePrivateFile) {
    client->enableCookies(nullptr);
    const auto file = dir / "cookieFile.txt";
    EXPECT_EQ(client->getCookieFilename(), file.string());
    immediate(request(HttpRequest::Type::GET, server.url("/setcookie?c=a%3D1&c=b%3D2%3B%20Max-Age%3D3600")));
    ASSERT_TRUE(retireAndWaitFor(file, "\tb\t2"));
    const std::string text = fileText(file);
    EXPECT_THAT(text, HasSubstr("127.0.0.1\tFALSE\t/\tFALSE\t0\ta\t1\n")); // a site's two cookies both kept
    struct stat st {};
    ASSERT_EQ(::stat(file.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600U);

    // A new process: the store starts empty and is primed from the file.
    urlsession::CookieStore::clear();
    client = network::HttpClient::getInstance();
    client->enableCookies(nullptr);
    const std::string sent = immediate(request(HttpRequest::Type::GET, server.url("/cookies"))).body;
    EXPECT_THAT(sent, HasSubstr("a=1"));
    EXPECT_THAT(sent, HasSubstr("b=2"));
}

// Sending is decided by the cookie rules, not by the domain text occurring in the URL.
TEST_F(HttpClientCookies, JarCookiesGoOnlyToTheirSite) {
    std::ofstream(dir / "jar.txt") << "a.example\tFALSE\t/\tFALSE\t0\tsecret\ts\n"
                                      "127.0.0.1\tFALSE\t/\tFALSE\t0\tmine\tm\n";
    client->enableCookies((dir / "jar.txt").c_str());
    const std::string sent = immediate(request(HttpRequest::Type::GET, server.url("/cookies?a.example"))).body;
    EXPECT_EQ(sent, "mine=m");
}

// A file name that does not exist yet is made in the writable folder, not left unset.
TEST_F(HttpClientCookies, NewNamedFileLandsInTheWritableFolder) {
    client->enableCookies("named.txt");
    EXPECT_EQ(client->getCookieFilename(), (dir / "named.txt").string());
    immediate(request(HttpRequest::Type::GET, server.url("/setcookie?c=n%3D1")));
    EXPECT_TRUE(retireAndWaitFor(dir / "named.txt", "\tn\t1"));
}

} // namespace
} // namespace ox::test
