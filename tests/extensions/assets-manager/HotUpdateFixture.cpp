#include "HotUpdateFixture.h"

#include <rapidjson/document.h>

#include <openssl/evp.h>

namespace ox::test {

std::unique_ptr<TestHttpServer> HotUpdateTest::server;

namespace {

std::string md5Hex(const std::string &data) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    EVP_Digest(data.data(), data.size(), digest, &length, EVP_md5(), nullptr);
    static const char HEX[] = "0123456789abcdef";
    std::string out;
    for (unsigned i = 0; i < length; ++i) {
        out += HEX[digest[i] >> 4];
        out += HEX[digest[i] & 15];
    }
    return out;
}

} // namespace

std::map<std::string, std::string> treeOf(const fs::path &root) {
    std::map<std::string, std::string> out;
    if (!fs::exists(root)) return out;
    for (const auto &entry : fs::recursive_directory_iterator(root)) {
        if (!entry.is_regular_file()) continue;
        const std::string relative = fs::relative(entry.path(), root).string();
        if (relative == "project.manifest") continue;
        out[relative] = md5Hex(readAll(entry.path()));
    }
    return out;
}

std::map<std::string, std::string> releaseTree(const std::string &json) {
    std::map<std::string, std::string> out;
    rapidjson::Document doc;
    doc.Parse(json.c_str());
    if (!doc.IsObject()) return out;
    for (const auto &member : doc.GetObject()) out[member.name.GetString()] = member.value.GetString();
    return out;
}

} // namespace ox::test
