#include "bindings/manual/jsb_global_init.h"

#include <uv.h>

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "base/Data.h"
#include "base/ZipUtils.h"
#include "base/xxtea/xxtea.h"
#include "script/jswrapper/v8/LogWithTag.h"
#include "script/jswrapper/v8/ScriptEngine.h"
#include "base/FileUtils.h"

namespace {

std::string scriptDecryptionKey; // NOLINT(readability-identifier-naming)

struct MallocDeleter {
    void operator()(unsigned char *p) const { std::free(p); }
};
using MallocBytes = std::unique_ptr<unsigned char, MallocDeleter>;

std::string compiledVariant(const std::string &path) { return removeFileExt(path) + ".jsc"; }

// Decrypts (and, when it is gzip, inflates) a compiled script; hands the bytes to sink.
template <typename Sink>
bool decodeCompiledScript(const std::string &jscPath, Sink &&sink) {
    ox::Data file = ox::FileUtils::getInstance()->getDataFromFile(jscPath);
    uint32_t plainLength = 0;
    MallocBytes plain(xxtea_decrypt(file.getBytes(), static_cast<uint32_t>(file.getSize()),
                                    reinterpret_cast<const unsigned char *>(scriptDecryptionKey.data()),
                                    static_cast<uint32_t>(scriptDecryptionKey.size()), &plainLength));
    if (!plain) {
        SE_REPORT_ERROR("Can't decrypt code for %s", jscPath.c_str());
        return false;
    }
    if (!ox::ZipUtils::isGZipBuffer(plain.get(), plainLength)) {
        sink(plain.get(), plainLength);
        return true;
    }
    unsigned char *inflatedRaw = nullptr;
    const uint32_t inflatedLength = ox::ZipUtils::inflateMemory(plain.get(), plainLength, &inflatedRaw);
    MallocBytes inflated(inflatedRaw);
    if (!inflated) {
        SE_REPORT_ERROR("Can't decrypt code for %s", jscPath.c_str());
        return false;
    }
    sink(inflated.get(), inflatedLength);
    return true;
}

se::ScriptEngine::FileOperationDelegate &fileDelegate() {
    static se::ScriptEngine::FileOperationDelegate delegate;
    return delegate;
}

void fillFileDelegate(se::ScriptEngine::FileOperationDelegate &d) {
    d.onGetBytesFromFile = [](const std::string &path,
                              const std::function<void(const uint8_t *, size_t)> &consume) {
        auto *fs = ox::FileUtils::getInstance();
        if (!fs) return;
        const std::string jsc = compiledVariant(path);
        if (fs->isFileExist(jsc)) {
            decodeCompiledScript(jsc, [&](const unsigned char *bytes, uint32_t n) { consume(bytes, n); });
            return;
        }
        ox::Data data = fs->getDataFromFile(path);
        consume(data.getBytes(), static_cast<size_t>(data.getSize()));
    };
    d.onGetStringFromFile = [](const std::string &path) -> std::string {
        auto *fs = ox::FileUtils::getInstance();
        if (!fs) return {};
        const std::string jsc = compiledVariant(path);
        if (fs->isFileExist(jsc)) {
            std::string text;
            decodeCompiledScript(jsc, [&](const unsigned char *bytes, uint32_t n) {
                text.assign(reinterpret_cast<const char *>(bytes), n);
            });
            return text;
        }
        if (fs->isFileExist(path)) return fs->getStringFromFile(path);
        se::logWithTag(ox::LogLevel::ERROR, "E/", "ScriptEngine::onGetStringFromFile %s not found, possible missing file.\n",
                       path.c_str());
        return {};
    };
    d.onFileExists = [](const std::string &path) {
        auto *fs = ox::FileUtils::getInstance();
        return fs && fs->isFileExist(path);
    };
    d.onResolvePath = [](const std::string &path) {
        auto *fs = ox::FileUtils::getInstance();
        if (!fs) return path;
        const std::string jsc = compiledVariant(path);
        return fs->fullPathForFilename(fs->isFileExist(jsc) ? jsc : path);
    };
}

// The folder relative script names are looked for in: "Resources/" beside the program.
std::string resourceFolder() {
    char exe[4096];
    const ssize_t length = ::readlink("/proc/self/exe", exe, sizeof(exe) - 1);
    const std::string program = length > 0 ? std::string(exe, static_cast<size_t>(length)) : std::string();
    const size_t slash = program.rfind('/');
    return (slash == std::string::npos ? std::string() : program.substr(0, slash + 1)) + "Resources/";
}

// Listens on 0.0.0.0:port with a backlog of 5 and closes again; true when the listen worked.
bool portIsFree(uv_loop_t *loop, uint32_t port) {
    uv_tcp_t server;
    if (uv_tcp_init(loop, &server) != 0) return false;
    sockaddr_in addr{};
    bool ok = uv_ip4_addr("0.0.0.0", static_cast<int>(port), &addr) == 0 &&
              uv_tcp_bind(&server, reinterpret_cast<const sockaddr *>(&addr), 0) == 0 &&
              uv_listen(reinterpret_cast<uv_stream_t *>(&server), 5, [](uv_stream_t *, int) {}) == 0;
    uv_close(reinterpret_cast<uv_handle_t *>(&server), nullptr);
    uv_run(loop, UV_RUN_NOWAIT); // lets the close finish before the handle leaves the stack
    return ok;
}

} // namespace

void storeScriptDecryptionKey(const std::string &key) { scriptDecryptionKey = key; }

void jsb_init_file_operation_delegate() { // NOLINT(readability-identifier-naming)
    auto &delegate = fileDelegate();
    if (!delegate.onGetStringFromFile) fillFileDelegate(delegate);
    if (auto *engine = se::ScriptEngine::getInstance()) engine->setFileOperationDelegate(delegate);
}

bool configureScriptDebugger(const std::string &address, uint32_t port, bool isWaitForConnect) {
    if (address.empty() || port == 0) return false;
    constexpr uint32_t TRIES = 200;
    uint32_t chosen = port + TRIES;
    uv_loop_t loop;
    if (uv_loop_init(&loop) == 0) {
        for (uint32_t i = 0; i < TRIES; ++i) {
            if (portIsFree(&loop, port + i)) {
                chosen = port + i;
                break;
            }
        }
        uv_loop_close(&loop);
    }
    if (auto *engine = se::ScriptEngine::getInstance()) {
        engine->enableDebugger(address, chosen, isWaitForConnect);
    } else {
        se::ScriptEngine::_setDebuggerInfo({address, chosen, isWaitForConnect});
    }
    return true;
}

std::string unreadableScriptReason(const std::string &path, std::string *fullPath) {
    auto *fs = ox::FileUtils::getInstance();
    if (!fs) return std::strerror(ENOENT);
    const std::string jsc = compiledVariant(path);
    const std::string found = fs->fullPathForFilename(fs->isFileExist(jsc) ? jsc : path);
    if (found.empty()) {
        *fullPath = fs->isAbsolutePath(path) ? path : resourceFolder() + path;
        return std::strerror(ENOENT);
    }
    *fullPath = found;
    // Opening and reading one byte tells what a read would meet: no right to it, a folder, ...
    const int fd = ::open(found.c_str(), O_RDONLY | O_CLOEXEC);
    char byte = 0;
    const bool readable = fd >= 0 && ::read(fd, &byte, 1) >= 0;
    const int error = errno;
    if (fd >= 0) ::close(fd);
    return readable ? std::string() : std::strerror(error);
}

std::string removeFileExt(const std::string &filePath) {
    const size_t dot = filePath.rfind('.');
    if (dot == std::string::npos || dot == 0) return filePath;
    return filePath.substr(0, dot);
}
