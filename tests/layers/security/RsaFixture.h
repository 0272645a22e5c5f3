#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <unistd.h>

#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

namespace ox::test {

// RSA keys and signatures made by the openssl tool at test time. Keys go to OX_TEST_KEY_DIR when
// it is set, so the test processes of one run share them (large keys take seconds to make);
// otherwise to a temporary folder removed afterwards.
class RsaFixture {
public:
    RsaFixture() {
        if (const char *shared = std::getenv("OX_TEST_KEY_DIR"); shared && *shared) {
            _dir = shared;
        } else {
            _dir = std::filesystem::temp_directory_path() / ("ox-rsa-" + std::to_string(::getpid()));
            _owned = true;
        }
        std::filesystem::create_directories(_dir);
        _scratch = _dir / ("work-" + std::to_string(::getpid()));
        std::filesystem::create_directories(_scratch);
    }
    ~RsaFixture() {
        std::error_code ec;
        std::filesystem::remove_all(_owned ? _dir : _scratch, ec);
    }

    // Makes key `name` with the given size and public exponent, unless an earlier process did.
    bool makeKey(const std::string &name, int bits, unsigned long exponent = 65537) {
        const std::string tag = name + "-" + std::to_string(bits) + "-" + std::to_string(exponent);
        _keys[name] = tag + "/key";
        if (std::filesystem::exists(path(tag + "/key.der"))) return true;
        // Both halves are made in a folder of this process and the folder is renamed into place in
        // one step: processes racing for the same key never mix one's private half with another's
        // public half, and a reader never sees half a key.
        const std::filesystem::path made = _scratch / tag;
        std::filesystem::create_directories(made);
        const std::string pem = (made / "key.pem").string();
        const std::string der = (made / "key.der").string();
        if (!run("openssl genpkey -algorithm RSA -pkeyopt rsa_keygen_bits:" + std::to_string(bits) +
                 " -pkeyopt rsa_keygen_pubexp:" + std::to_string(exponent) + " -out " + pem) ||
            !run("openssl rsa -in " + pem + " -RSAPublicKey_out -outform DER -out " + der)) {
            return false;
        }
        std::error_code ec;
        std::filesystem::rename(made, _dir / tag, ec); // refused when another process got there first
        return std::filesystem::exists(path(tag + "/key.der"));
    }

    // The PKCS#1 RSAPublicKey of the key, as DER.
    std::vector<uint8_t> publicKeyDer(const std::string &name) { return read(path(_keys[name] + ".der")); }

    // Big-endian modulus bytes (no sign byte).
    std::vector<uint8_t> modulus(const std::string &name) {
        const std::string out = scratch(name + ".mod");
        if (!run("openssl rsa -in " + path(_keys[name] + ".pem") + " -noout -modulus -out " + out)) return {};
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
        const std::string in = scratch(name + ".msg");
        std::ofstream(in, std::ios::binary) << message;
        if (!run("openssl dgst -sha256 -sign " + path(_keys[name] + ".pem") + " -out " + scratch(name + ".sig") + " " +
                 in)) {
            return {};
        }
        return read(scratch(name + ".sig"));
    }

private:
    std::string path(const std::string &file) const { return (_dir / file).string(); }
    std::string scratch(const std::string &file) const { return (_scratch / file).string(); }
    static bool run(const std::string &command) { return std::system((command + " 2>/dev/null").c_str()) == 0; }
    static std::vector<uint8_t> read(const std::string &file) {
        std::ifstream in(file, std::ios::binary);
        return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }

    std::filesystem::path _dir;
    std::filesystem::path _scratch;
    bool _owned{false};
    std::map<std::string, std::string> _keys; // name -> file stem
};

} // namespace ox::test
