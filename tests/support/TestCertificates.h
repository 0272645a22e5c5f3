#pragma once

#include <cstdlib>
#include <filesystem>
#include <string>

// Test certificates made by openssl in dir (see make_test_certs.sh for the files). Binaries that
// use it define OX_TEST_SUPPORT_DIR.
namespace ox::test {

inline bool makeTestCertificates(const std::filesystem::path &dir) {
    std::filesystem::create_directories(dir);
    const std::string command =
        "sh '" + std::string(OX_TEST_SUPPORT_DIR) + "/make_test_certs.sh' '" + dir.string() + "'";
    return std::system(command.c_str()) == 0;
}

} // namespace ox::test
