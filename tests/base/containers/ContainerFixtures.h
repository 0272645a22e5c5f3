#pragma once

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include <minizip/zip.h>
#include <zlib.h>

namespace ox::test {

using Bytes = std::string;

inline Bytes zlibCompress(const Bytes &plain) {
    uLongf size = compressBound(static_cast<uLong>(plain.size()));
    Bytes out(size, '\0');
    compress2(reinterpret_cast<Bytef *>(out.data()), &size, reinterpret_cast<const Bytef *>(plain.data()),
              static_cast<uLong>(plain.size()), Z_BEST_COMPRESSION);
    out.resize(size);
    return out;
}

inline Bytes gzipCompress(const Bytes &plain) {
    z_stream s{};
    deflateInit2(&s, Z_BEST_COMPRESSION, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY);
    Bytes out(deflateBound(&s, static_cast<uLong>(plain.size())) + 32, '\0');
    s.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(plain.data()));
    s.avail_in = static_cast<uInt>(plain.size());
    s.next_out = reinterpret_cast<Bytef *>(out.data());
    s.avail_out = static_cast<uInt>(out.size());
    deflate(&s, Z_FINISH);
    out.resize(s.total_out);
    deflateEnd(&s);
    return out;
}

// Bytes that compress poorly, so streams are long enough to cut and damage anywhere.
inline Bytes noise(size_t n, uint32_t seed = 1) {
    Bytes b(n, '\0');
    for (auto &c : b) {
        seed = seed * 1664525U + 1013904223U;
        c = static_cast<char>(seed >> 24);
    }
    return b;
}

// A fresh folder under the system temp folder, removed at the end.
class TempDir {
public:
    TempDir() {
        char pattern[] = "/tmp/ox_containers_XXXXXX";
        const char *made = mkdtemp(pattern);
        _root = made != nullptr ? std::string(made) + "/" : std::string();
    }
    ~TempDir() {
        std::error_code ignored;
        if (!_root.empty()) {
            std::filesystem::remove_all(_root, ignored);
        }
    }
    std::string path(const std::string &name) const { return _root + name; }
    std::string write(const std::string &name, const Bytes &contents) const {
        std::ofstream(path(name), std::ios::binary) << contents;
        return path(name);
    }
    static Bytes read(const std::string &full) {
        std::ifstream in(full, std::ios::binary);
        return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }

private:
    std::string _root;
};

// A zip archive made with minizip; entries stored when level is 0, deflated otherwise.
inline Bytes makeZip(const TempDir &dir, const std::vector<std::pair<std::string, Bytes>> &entries, int level = 6) {
    const std::string file = dir.path("fixture.zip");
    zipFile zip = zipOpen(file.c_str(), APPEND_STATUS_CREATE);
    for (const auto &[name, data] : entries) {
        zip_fileinfo info{};
        zipOpenNewFileInZip(zip, name.c_str(), &info, nullptr, 0, nullptr, 0, nullptr, level == 0 ? 0 : Z_DEFLATED,
                            level);
        zipWriteInFileInZip(zip, data.data(), static_cast<unsigned>(data.size()));
        zipCloseFileInZip(zip);
    }
    zipClose(zip, nullptr);
    return TempDir::read(file);
}

} // namespace ox::test
