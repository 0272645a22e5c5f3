#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace ox::test {

// RSA keys and signatures made by the openssl tool in a temporary folder.
class RsaFixture {
public:
    RsaFixture() {
        _dir = std::filesystem::temp_directory_path() / ("ox-rsa-" + std::to_string(::getpid()) + "-" +
                                                          std::to_string(reinterpret_cast<uintptr_t>(this)));
        std::filesystem::create_directories(_dir);
    }
    ~RsaFixture() {
        std::error_code ec;
        std::filesystem::remove_all(_dir, ec);
    }

    // Makes key `name` with the given size and public exponent.
    bool makeKey(const std::string &name, int bits, unsigned long exponent = 65537) {
        return run("openssl genpkey -algorithm RSA -pkeyopt rsa_keygen_bits:" + std::to_string(bits) +
                   " -pkeyopt rsa_keygen_pubexp:" + std::to_string(exponent) + " -out " + path(name + ".pem")) &&
               run("openssl rsa -in " + path(name + ".pem") + " -RSAPublicKey_out -outform DER -out " +
                   path(name + ".der"));
    }

    // The PKCS#1 RSAPublicKey of the key, as DER.
    std::vector<uint8_t> publicKeyDer(const std::string &name) { return read(path(name + ".der")); }

    // Big-endian modulus bytes (no sign byte).
    std::vector<uint8_t> modulus(const std::string &name) {
        const std::string out = path(name + ".mod");
        if (!run("openssl rsa -in " + path(name + ".pem") + " -noout -modulus -out " + out)) return {};
        std::vector<uint8_t> raw = read(out);
        std::string text(raw.begin(), raw.end());
        text = text.substr(text.find('=') + 1);
        std::vector<uint8_t> bytes;
        for (size_t i = 0; i + 1 < text.size() && std::isxdigit(static_cast<unsigned char>(text[i])); i += 2) {
            bytes.push_back(static_cast<uint8_t>(std::stoi(text.substr(i, 2), nullptr, 16)));
        }
        return bytes;
    }

    std::vector<uint8_t> sign(const std::string &name, const std::string &message) {
        const std::string in = path(name + ".msg");
        std::ofstream(in, std::ios::binary) << message;
        if (!run("openssl dgst -sha256 -sign " + path(name + ".pem") + " -out " + path(name + ".sig") + " " + in)) {
            return {};
        }
        return read(path(name + ".sig"));
    }

private:
    std::string path(const std::string &file) const { return (_dir / file).string(); }
    static bool run(const std::string &command) { return std::system((command + " 2>/dev/null").c_str()) == 0; }
    static std::vector<uint8_t> read(const std::string &file) {
        std::ifstream in(file, std::ios::binary);
        return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }

    std::filesystem::path _dir;
};

} // namespace ox::test
