#include "base/linux/FileUtilsApple.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <climits>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <system_error>
#include <new>
#include <vector>

#include "base/Log.h"
#include "base/PropertyList.h"
#include "base/internal/FolderTree.h"
#include "base/linux/internal/UserDirs.h"

namespace ox {

namespace internal {

std::string homeFolder() {
    const char *fromEnvironment = std::getenv("HOME");
    if (fromEnvironment != nullptr && fromEnvironment[0] == '/') {
        return fromEnvironment;
    }
    std::vector<char> buffer(16384);
    passwd entry{};
    passwd *result = nullptr;
    if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &result) != 0 || result == nullptr ||
        result->pw_dir == nullptr) {
        return {};
    }
    return result->pw_dir;
}

std::string dataFolderOf(const char *xdgDataHome, const std::string &home, const std::string &program) {
    std::string dataHome = xdgDataHome != nullptr && xdgDataHome[0] == '/' ? xdgDataHome : home + "/.local/share";
    while (!dataHome.empty() && dataHome.back() == '/') {
        dataHome.pop_back();
    }
    return dataHome + "/" + program;
}

std::string programName() {
    char path[PATH_MAX];
    const ssize_t length = readlink("/proc/self/exe", path, sizeof(path) - 1);
    if (length <= 0) {
        return program_invocation_short_name;
    }
    const std::string exe(path, static_cast<size_t>(length));
    return exe.substr(exe.rfind('/') + 1);
}

} // namespace internal

namespace {

std::string executableFolder() {
    char path[PATH_MAX];
    const ssize_t length = readlink("/proc/self/exe", path, sizeof(path) - 1);
    if (length <= 0) {
        return {};
    }
    const std::string exe(path, static_cast<size_t>(length));
    const size_t slash = exe.rfind('/');
    return slash == std::string::npos ? std::string() : exe.substr(0, slash + 1);
}

bool existsOnDisk(const std::string &path) {
    struct stat st {};
    return stat(path.c_str(), &st) == 0;
}

// The folder and any missing parents; the reason of a failure is the system's.
bool makeDirectories(const std::string &path, std::string *reason) {
    std::error_code error;
    std::filesystem::create_directories(path, error);
    if (error) {
        *reason = error.message();
        return false;
    }
    return true;
}

} // namespace

FileUtilsApple::FileUtilsApple() {
    const std::string exeFolder = executableFolder();
    if (!exeFolder.empty()) {
        _resourceFolder = exeFolder + "Resources/";
    }
    init();
}

std::string FileUtilsApple::getWritablePath() const {
    std::string stored = storedWritablePath();
    if (!stored.empty()) {
        return stored;
    }
    const char *xdgDataHome = std::getenv("XDG_DATA_HOME");
    const std::string home = internal::homeFolder();
    OX_FAIL_IF(home.empty() && (xdgDataHome == nullptr || xdgDataHome[0] != '/'), {},
               "Fail to find the writable folder: the user has no home folder");
    const std::string folder = internal::dataFolderOf(xdgDataHome, home, internal::programName());
    std::string reason;
    if (!makeDirectories(folder, &reason)) {
        std::lock_guard<std::mutex> lock(_unmadeFolderMutex);
        if (_unmadeFolder != folder) {
            _unmadeFolder = folder;
            OX_LOGE("Fail to create directory \"%s\": %s", folder.c_str(), reason.c_str());
        }
    }
    return folder + "/";
}

std::string FileUtilsApple::pathForResource(const std::string &filename, const std::string &directory) const {
    if (_resourceFolder.empty() || filename.empty()) {
        return {};
    }
    std::string path = _resourceFolder + directory;
    if (!path.empty() && path.back() != '/') {
        path += '/';
    }
    path += filename;
    return existsOnDisk(path) ? path : std::string();
}

bool FileUtilsApple::isFileExistInternal(const std::string &filePath) const {
    if (filePath.empty()) {
        return false;
    }
    if (filePath[0] == '/') {
        return existsOnDisk(filePath);
    }
    const size_t slash = filePath.rfind('/');
    const std::string folder = slash == std::string::npos ? std::string() : filePath.substr(0, slash + 1);
    const std::string file = slash == std::string::npos ? filePath : filePath.substr(slash + 1);
    return !pathForResource(file, folder).empty();
}

std::string FileUtilsApple::getFullPathForDirectoryAndFilename(const std::string &directory, const std::string &filename) const {
    if (!directory.empty() && directory[0] == '/') {
        const std::string fullPath = directory + filename;
        return existsOnDisk(fullPath) ? fullPath : std::string();
    }
    std::string folder = directory;
    const size_t firstParent = folder.find("..");
    if (firstParent != std::string::npos && firstParent > 0) {
        std::vector<std::string> components;
        for (size_t start = 0; start < folder.size();) {
            size_t slash = folder.find('/', start);
            if (slash == std::string::npos) {
                slash = folder.size();
            }
            if (slash > start) {
                components.push_back(folder.substr(start, slash - start));
            }
            start = slash + 1;
        }
        for (;;) {
            size_t index = 0;
            while (index < components.size() && components[index] != "..") {
                ++index;
            }
            if (index == 0 || index == components.size()) {
                break;
            }
            components.erase(components.begin() + static_cast<std::ptrdiff_t>(index - 1),
                             components.begin() + static_cast<std::ptrdiff_t>(index + 1));
        }
        folder.clear();
        for (const auto &component : components) {
            folder += folder.empty() ? component : "/" + component;
        }
    }
    return pathForResource(filename, folder);
}

bool FileUtilsApple::createDirectory(const std::string &path) {
    if (isDirectoryExist(path)) {
        return true;
    }
    std::string reason;
    OX_FAIL_IF(!makeDirectories(path, &reason), false,
               "Fail to create directory \"%s\": %s", path.c_str(), reason.c_str());
    return true;
}

bool FileUtilsApple::removeDirectory(const std::string &path) {
    OX_FAIL_IF(path.empty(), false, "Fail to remove directory, path is empty!");
    return internal::removeFolderTree(
        path, [](const std::string &entry, const std::error_code & /*reason*/) { OX_LOGI("Fail to remove: %s ", entry.c_str()); });
}

FileUtils *createFileUtils() {
    if (FileUtils *shared = FileUtils::getInstance(); shared != nullptr) {
        return shared;
    }
    return new (std::nothrow) FileUtilsApple();
}

ValueMap FileUtilsApple::getValueMapFromFile(const std::string &filename) { return plist::getValueMapFromFile(filename); }

ValueMap FileUtilsApple::getValueMapFromData(const char *filedata, int filesize) {
    return plist::getValueMapFromData(filedata, filesize);
}

bool FileUtilsApple::writeToFile(const ValueMap &dict, const std::string &fullPath) {
    return writeValueMapToFile(dict, fullPath);
}

ValueVector FileUtilsApple::getValueVectorFromFile(const std::string &filename) {
    return plist::getValueVectorFromFile(filename);
}

void FileUtilsApple::valueMapCompact(ValueMap &valueMap) { plist::valueMapCompact(valueMap); }

void FileUtilsApple::valueVectorCompact(ValueVector &valueVector) { plist::valueVectorCompact(valueVector); }

} // namespace ox
