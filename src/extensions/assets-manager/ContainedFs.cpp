#include "extensions/assets-manager/ContainedFs.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "extensions/assets-manager/PathRule.h"

namespace ox::extension::contained {
namespace {

std::vector<std::string> components(const std::string &relative) {
    std::vector<std::string> parts;
    size_t start = 0;
    while (start < relative.size()) {
        size_t end = relative.find_first_of("/\\", start);
        if (end == std::string::npos) end = relative.size();
        if (end > start && relative.compare(start, end - start, ".") != 0) {
            parts.push_back(relative.substr(start, end - start));
        }
        start = end + 1;
    }
    return parts;
}

struct Fd {
    int fd{-1};
    explicit Fd(int f) : fd(f) {}
    ~Fd() {
        if (fd >= 0) ::close(fd);
    }
    Fd(const Fd &) = delete;
    Fd &operator=(const Fd &) = delete;
    int take() {
        int f = fd;
        fd = -1;
        return f;
    }
};

// Opens the folder holding the first `count` components, creating them when asked.
int openFolder(const std::string &root, const std::vector<std::string> &parts, size_t count, bool create) {
    Fd dir(::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (dir.fd < 0) return -1;
    for (size_t i = 0; i < count; ++i) {
        if (create && ::mkdirat(dir.fd, parts[i].c_str(), 0755) != 0 && errno != EEXIST) return -1;
        Fd next(::openat(dir.fd, parts[i].c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        if (next.fd < 0) {
            // Both a link and a file give ENOTDIR here; the caller's reason tells them apart.
            struct stat st {};
            const int error = errno;
            errno = ::fstatat(dir.fd, parts[i].c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(st.st_mode) ? ELOOP : error;
            return -1;
        }
        std::swap(dir.fd, next.fd);
    }
    return dir.take();
}

void collect(int dirFd, const std::string &prefix, std::vector<std::string> *out, int depth) {
    if (depth > 64) return;
    DIR *dir = ::fdopendir(dirFd);
    if (!dir) {
        ::close(dirFd);
        return;
    }
    while (dirent *entry = ::readdir(dir)) {
        const std::string name = entry->d_name;
        if (name == "." || name == "..") continue;
        struct stat st {};
        if (::fstatat(::dirfd(dir), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
        if (S_ISREG(st.st_mode)) {
            out->push_back(prefix + name);
        } else if (S_ISDIR(st.st_mode)) {
            int child = ::openat(::dirfd(dir), name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            if (child >= 0) collect(child, prefix + name + "/", out, depth + 1);
        }
    }
    ::closedir(dir);
}

int removeAt(int parent, const char *name) {
    if (::unlinkat(parent, name, 0) == 0 || errno == ENOENT) return 0;
    if (errno != EISDIR && errno != EPERM) return -1;
    int fd = ::openat(parent, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return -1;
    DIR *dir = ::fdopendir(fd);
    if (!dir) {
        ::close(fd);
        return -1;
    }
    int result = 0;
    while (dirent *entry = ::readdir(dir)) {
        if (std::strcmp(entry->d_name, ".") == 0 || std::strcmp(entry->d_name, "..") == 0) continue;
        if (removeAt(::dirfd(dir), entry->d_name) != 0) result = -1;
    }
    ::closedir(dir);
    if (::unlinkat(parent, name, AT_REMOVEDIR) != 0 && errno != ENOENT) result = -1;
    return result;
}

} // namespace

bool makeParents(const std::string &root, const std::string &relative) {
    if (!isContainedPath(relative)) return false;
    const auto parts = components(relative);
    const bool folder = relative.back() == '/' || relative.back() == '\\';
    const size_t count = folder ? parts.size() : (parts.empty() ? 0 : parts.size() - 1);
    Fd dir(openFolder(root, parts, count, true));
    return dir.fd >= 0;
}

int openForWrite(const std::string &root, const std::string &relative) {
    if (!isContainedPath(relative)) return -1;
    const auto parts = components(relative);
    if (parts.empty()) {
        errno = EINVAL; // only "." segments: no file is named
        return -1;
    }
    Fd dir(openFolder(root, parts, parts.size() - 1, true));
    if (dir.fd < 0) return -1;
    return ::openat(dir.fd, parts.back().c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0644);
}

std::vector<std::string> listFiles(const std::string &root) {
    std::vector<std::string> files;
    int fd = ::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd >= 0) collect(fd, "", &files, 0);
    return files;
}

bool linkInto(const std::string &root, const std::string &otherRoot, const std::string &relative) {
    if (!isContainedPath(relative)) return false;
    const auto parts = components(relative);
    if (parts.empty()) return false;
    Fd from(openFolder(root, parts, parts.size() - 1, false));
    Fd to(openFolder(otherRoot, parts, parts.size() - 1, true));
    if (from.fd < 0 || to.fd < 0) return false;
    return ::linkat(from.fd, parts.back().c_str(), to.fd, parts.back().c_str(), 0) == 0;
}

bool exists(const std::string &root, const std::string &relative) {
    if (!isContainedPath(relative)) return false;
    const auto parts = components(relative);
    if (parts.empty()) return false;
    Fd dir(openFolder(root, parts, parts.size() - 1, false));
    struct stat st {};
    return dir.fd >= 0 && ::fstatat(dir.fd, parts.back().c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0;
}

bool makeFolder(const std::string &path) {
    struct stat st {};
    return ::mkdir(path.c_str(), 0755) == 0 || (::lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode));
}

bool removeTree(const std::string &path) {
    std::string trimmed = path;
    while (trimmed.size() > 1 && trimmed.back() == '/') trimmed.pop_back();
    return removeAt(AT_FDCWD, trimmed.c_str()) == 0;
}

bool exchange(const std::string &from, const std::string &to) {
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_EXCHANGE) == 0) return true;
    if (errno == ENOENT && ::access(to.c_str(), F_OK) != 0) return ::rename(from.c_str(), to.c_str()) == 0;
    return false;
}

} // namespace ox::extension::contained
