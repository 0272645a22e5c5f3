#include "base/FileUtils.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <filesystem>
#include <system_error>

#include <unzip.h>

#include "base/Log.h"
#include "base/PropertyList.h"
#include "base/ZipUtils.h"
#include "base/internal/FolderTree.h"

namespace ox {

FileUtils *FileUtils::sharedFileUtils = nullptr;

void ResizableBufferAdapter<std::string>::resize(size_t size) {
    if (size > UINT32_MAX) {
        std::string().swap(*_text);
        return;
    }
    try {
        _text->resize(size);
    } catch (const std::exception &) { // bad_alloc or length_error: no exception leaves the reader
        std::string().swap(*_text);
    }
}

void ResizableBufferAdapter<Data>::resize(size_t size) {
    if (size == _data->getSize()) {
        return;
    }
    uint32_t oldSize = 0;
    unsigned char *bytes = _data->takeBuffer(&oldSize);
    // Data counts in 32 bits: a larger request has no valid buffer.
    void *grown = size <= UINT32_MAX && size > 0 ? realloc(bytes, size) : nullptr;
    if (grown == nullptr) {
        free(bytes);
        return;
    }
    _data->fastSet(static_cast<unsigned char *>(grown), static_cast<uint32_t>(size));
}

namespace {

bool endsWithSlash(const std::string &s) { return !s.empty() && s.back() == '/'; }

std::string withTrailingSlash(std::string s) {
    if (!s.empty() && s.back() != '/') {
        s += '/';
    }
    return s;
}

// ".." only counts as a whole component: file names such as "a..b" stay as they are.
bool isParentComponent(const std::string &path, size_t pos) {
    return (pos == 0 || path[pos - 1] == '/') && (pos + 2 == path.size() || path[pos + 2] == '/');
}

bool isDirectoryEntry(const std::string &parent, const dirent *entry) {
    if (entry->d_type != DT_UNKNOWN) {
        return entry->d_type == DT_DIR;
    }
    struct stat st {};
    return lstat((parent + "/" + entry->d_name).c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::string withoutOneTrailingSeparator(std::string path) {
    if (!path.empty() && (path.back() == '/' || path.back() == '\\')) {
        path.pop_back();
    }
    return path;
}

bool writeBytes(const std::string &path, const void *bytes, size_t size) {
    FILE *fp = fopen(path.c_str(), "wb");
    if (fp == nullptr) {
        return false;
    }
    const bool written = size == 0 || fwrite(bytes, size, 1, fp) == 1;
    // A full disk often shows only when the buffered bytes are flushed at close.
    const bool closed = fclose(fp) == 0;
    return written && closed;
}

} // namespace

FileUtils *FileUtils::getInstance() { return sharedFileUtils; }

void FileUtils::setDelegate(FileUtils *delegate) {
    // A new instance already made itself the shared one when it was built.
    if (sharedFileUtils != nullptr && sharedFileUtils != delegate) {
        delete sharedFileUtils;
    }
    sharedFileUtils = delegate;
}

FileUtils::FileUtils() { sharedFileUtils = this; }

FileUtils::~FileUtils() {
    // An instance that was replaced must not clear its successor.
    if (sharedFileUtils == this) {
        sharedFileUtils = nullptr;
    }
}

bool FileUtils::init() {
    addSearchPath("Resources", true);
    addSearchPath("data", true);
    std::lock_guard<std::mutex> lock(_mutex);
    _searchPathArray.push_back(_defaultResRootPath);
    return true;
}

void FileUtils::purgeCachedEntries() {
    std::lock_guard<std::mutex> lock(_mutex);
    _fullPathCache.clear();
}

bool FileUtils::lookupCache(const std::string &name, std::string *fullPath) const {
    std::lock_guard<std::mutex> lock(_mutex);
    auto found = _fullPathCache.find(name);
    if (found == _fullPathCache.end()) {
        return false;
    }
    *fullPath = found->second;
    return true;
}

void FileUtils::storeCache(const std::string &name, const std::string &fullPath, bool replace) const {
    std::lock_guard<std::mutex> lock(_mutex);
    if (replace) {
        _fullPathCache[name] = fullPath;
    } else {
        _fullPathCache.emplace(name, fullPath);
    }
}

// Search paths.

void FileUtils::addSearchPath(const std::string &searchpath, bool front) {
    std::lock_guard<std::mutex> lock(_mutex);
    const std::string prefix = isAbsolutePath(searchpath) ? std::string() : _defaultResRootPath;
    const std::string path = withTrailingSlash(prefix + searchpath);
    if (front) {
        _originalSearchPaths.insert(_originalSearchPaths.begin(), searchpath);
        _searchPathArray.insert(_searchPathArray.begin(), path);
    } else {
        _originalSearchPaths.push_back(searchpath);
        _searchPathArray.push_back(path);
    }
}

void FileUtils::setSearchPaths(const std::vector<std::string> &searchPaths) {
    std::lock_guard<std::mutex> lock(_mutex);
    rebuildSearchPathsLocked(searchPaths);
}

void FileUtils::rebuildSearchPathsLocked(const std::vector<std::string> &searchPaths) {
    if (&searchPaths != &_originalSearchPaths) {
        _originalSearchPaths = searchPaths;
    }
    _fullPathCache.clear();
    _searchPathArray.clear();
    bool hasRoot = false;
    for (const auto &path : _originalSearchPaths) {
        std::string full = (isAbsolutePath(path) ? std::string() : _defaultResRootPath) + path;
        if (!path.empty() && !endsWithSlash(path)) {
            full += '/';
        }
        hasRoot = hasRoot || path == _defaultResRootPath;
        _searchPathArray.push_back(std::move(full));
    }
    if (!hasRoot) {
        _searchPathArray.push_back(_defaultResRootPath);
    }
}

std::vector<std::string> FileUtils::getSearchPaths() const {
    std::lock_guard<std::mutex> lock(_mutex);
    return _searchPathArray;
}

std::vector<std::string> FileUtils::getOriginalSearchPaths() const {
    std::lock_guard<std::mutex> lock(_mutex);
    return _originalSearchPaths;
}

std::string FileUtils::getDefaultResourceRootPath() const {
    std::lock_guard<std::mutex> lock(_mutex);
    return _defaultResRootPath;
}

void FileUtils::setDefaultResourceRootPath(const std::string &path) {
    std::lock_guard<std::mutex> lock(_mutex);
    if (path == _defaultResRootPath) {
        return;
    }
    _fullPathCache.clear();
    _defaultResRootPath = withTrailingSlash(path);
    rebuildSearchPathsLocked(_originalSearchPaths);
}

void FileUtils::setWritablePath(const std::string &writablePath) {
    std::lock_guard<std::mutex> lock(_mutex);
    _writablePath = writablePath;
}

std::string FileUtils::storedWritablePath() const {
    std::lock_guard<std::mutex> lock(_mutex);
    return _writablePath;
}

// Resolution.

std::string FileUtils::fullPathForFilename(const std::string &filename) const {
    if (filename.empty()) {
        return {};
    }
    if (isAbsolutePath(filename)) {
        return normalizePath(filename);
    }
    std::string fullPath;
    if (lookupCache(filename, &fullPath)) {
        return fullPath;
    }
    // Probe the disk on a snapshot so that other threads are not held up by the search.
    for (const auto &searchPath : getSearchPaths()) {
        fullPath = getPathForFilename(filename, searchPath);
        if (!fullPath.empty()) {
            storeCache(filename, fullPath, true);
            return fullPath;
        }
    }
    return {};
}

std::string FileUtils::getPathForFilename(const std::string &filename, const std::string &searchPath) const {
    const size_t slash = filename.rfind('/');
    const std::string directory = slash == std::string::npos ? std::string() : filename.substr(0, slash + 1);
    const std::string file = slash == std::string::npos ? filename : filename.substr(slash + 1);
    return getFullPathForDirectoryAndFilename(searchPath + directory, file);
}

std::string FileUtils::getFullPathForDirectoryAndFilename(const std::string &directory, const std::string &filename) const {
    const std::string fullPath = normalizePath(withTrailingSlash(directory) + filename);
    return isFileExistInternal(fullPath) ? fullPath : std::string();
}

std::string FileUtils::fullPathFromRelativeFile(const std::string &filename, const std::string &relativeTo) {
    const size_t slash = relativeTo.rfind('/');
    return relativeTo.substr(0, slash == std::string::npos ? 0 : slash + 1) + filename;
}

bool FileUtils::isFileExist(const std::string &filename) const {
    if (isAbsolutePath(filename)) {
        return isFileExistInternal(normalizePath(filename));
    }
    return !fullPathForFilename(filename).empty();
}

bool FileUtils::isAbsolutePath(const std::string &path) const { return !path.empty() && path[0] == '/'; }

bool FileUtils::isDirectoryExistInternal(const std::string &dirPath) const {
    struct stat st {};
    return stat(dirPath.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool FileUtils::isDirectoryExist(const std::string &dirPath) const {
    if (isAbsolutePath(dirPath)) {
        return isDirectoryExistInternal(normalizePath(dirPath));
    }
    std::string cached;
    if (lookupCache(dirPath, &cached)) {
        return isDirectoryExistInternal(cached);
    }
    for (const auto &searchPath : getSearchPaths()) {
        const std::string candidate = fullPathForFilename(searchPath + dirPath);
        if (isDirectoryExistInternal(candidate)) {
            storeCache(dirPath, candidate, false);
            return true;
        }
    }
    return false;
}

// Normalisation.

std::string FileUtils::normalizePath(const std::string &path) const {
    std::string ret;
    ret.reserve(path.size());
    for (size_t i = 0; i < path.size();) {
        if (path.compare(i, 3, "/./") == 0) {
            ret += '/';
            i += 3;
        } else {
            ret += path[i++];
        }
    }
    if (ret.size() >= 2 && ret.compare(ret.size() - 2, 2, "/.") == 0) {
        ret.resize(ret.size() - 2);
    }
    for (size_t from = 0;;) {
        size_t pos = ret.find("..", from);
        while (pos != std::string::npos && !isParentComponent(ret, pos)) {
            pos = ret.find("..", pos + 1);
        }
        // A first parent step this near the start ("../a", "a/..") leaves the whole path as it is.
        if (pos == std::string::npos || pos < 3) {
            break;
        }
        const size_t prevSlash = ret.rfind('/', pos - 2);
        if (prevSlash == std::string::npos) {
            break;
        }
        ret.erase(prevSlash, pos + 2 - prevSlash);
        from = 0;
    }
    return ret;
}

std::string FileUtils::getFileExtension(const std::string &filePath) const {
    const size_t dot = filePath.rfind('.');
    if (dot == std::string::npos) {
        return {};
    }
    std::string ext = filePath.substr(dot);
    for (char &c : ext) {
        c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
    }
    return ext;
}

std::string FileUtils::getFileDir(const std::string &path) const {
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : normalizePath(path.substr(0, slash));
}

// Reading.

std::string FileUtils::getSuitableFOpen(const std::string &filenameUtf8) const { return filenameUtf8; }

FileUtils::Status FileUtils::getContents(const std::string &filename, ResizableBuffer *buffer) {
    if (filename.empty() || buffer == nullptr) {
        return Status::NOT_EXISTS;
    }
    FileUtils *shared = sharedFileUtils != nullptr ? sharedFileUtils : this;
    const std::string fullPath = shared->fullPathForFilename(filename);
    if (fullPath.empty()) {
        return Status::NOT_EXISTS;
    }
    FILE *fp = fopen(shared->getSuitableFOpen(fullPath).c_str(), "rb");
    if (fp == nullptr) {
        return Status::OPEN_FAILED;
    }
    struct stat st {};
    if (fstat(fileno(fp), &st) != 0 || st.st_size < 0) {
        fclose(fp);
        return Status::READ_FAILED;
    }
    const auto size = static_cast<size_t>(st.st_size);
    buffer->resize(size);
    if (size > 0 && buffer->buffer() == nullptr) {
        fclose(fp);
        return Status::READ_FAILED;
    }
    const size_t readSize = size > 0 ? fread(buffer->buffer(), 1, size, fp) : 0;
    fclose(fp);
    if (readSize < size) {
        buffer->resize(readSize);
        return Status::READ_FAILED;
    }
    return Status::OK;
}

std::string FileUtils::getStringFromFile(const std::string &filename) {
    std::string text;
    ResizableBufferAdapter<std::string> adapter(&text);
    getContents(filename, &adapter);
    return text;
}

Data FileUtils::getDataFromFile(const std::string &filename) {
    Data data;
    ResizableBufferAdapter<Data> adapter(&data);
    getContents(filename, &adapter);
    return data;
}

unsigned char *FileUtils::getFileDataFromZip(const std::string &archivePath, const std::string &filename, uint32_t *size) {
    if (size != nullptr) {
        *size = 0;
    }
    if (archivePath.empty()) {
        return nullptr;
    }
    unzFile archive = unzOpen(getSuitableFOpen(archivePath).c_str());
    if (archive == nullptr) {
        return nullptr;
    }
    unsigned char *bytes = nullptr;
    char entryName[260];
    unz_file_info info{};
    if (unzLocateFile(archive, filename.c_str(), 0) == UNZ_OK &&
        unzGetCurrentFileInfo(archive, &info, entryName, sizeof(entryName), nullptr, 0, nullptr, 0) == UNZ_OK &&
        ZipUtils::entrySizeAllowed(info.uncompressed_size, info.compressed_size, filename) &&
        unzOpenCurrentFile(archive) == UNZ_OK) {
        const auto entrySize = static_cast<uint32_t>(info.uncompressed_size);
        bytes = static_cast<unsigned char *>(malloc(entrySize > 0 ? entrySize : 1));
        // A damaged entry (short inflate or wrong checksum) must not pass for its contents.
        const int readSize = bytes != nullptr && entrySize > 0 ? unzReadCurrentFile(archive, bytes, entrySize) : 0;
        const int closeResult = unzCloseCurrentFile(archive);
        if (bytes == nullptr || readSize < 0 || static_cast<uint32_t>(readSize) != entrySize || closeResult != UNZ_OK) {
            free(bytes);
            bytes = nullptr;
        } else if (size != nullptr) {
            *size = entrySize;
        }
    }
    unzClose(archive);
    return bytes;
}

// Writing.

bool FileUtils::writeDataToFile(const Data &data, const std::string &fullPath) {
    FileUtils *shared = sharedFileUtils != nullptr ? sharedFileUtils : this;
    return writeBytes(shared->getSuitableFOpen(fullPath), data.getBytes(), data.getSize());
}

bool FileUtils::writeStringToFile(const std::string &dataStr, const std::string &fullPath) {
    FileUtils *shared = sharedFileUtils != nullptr ? sharedFileUtils : this;
    return writeBytes(shared->getSuitableFOpen(fullPath), dataStr.data(), dataStr.size());
}

// Property lists are read and written by the platform's property-list support.
ValueMap FileUtils::getValueMapFromFile(const std::string & /*filename*/) { return {}; }
ValueMap FileUtils::getValueMapFromData(const char * /*filedata*/, int /*filesize*/) { return {}; }
ValueVector FileUtils::getValueVectorFromFile(const std::string & /*filename*/) { return {}; }
bool FileUtils::writeToFile(const ValueMap & /*dict*/, const std::string & /*fullPath*/) { return false; }
bool FileUtils::writeValueMapToFile(const ValueMap &dict, const std::string &fullPath) {
    // Compacted on a copy: the caller's map may be a constant object.
    ValueMap compacted = dict;
    return plist::writeValueMapToFile(compacted, fullPath);
}
bool FileUtils::writeValueVectorToFile(const ValueVector &vecData, const std::string &fullPath) {
    return plist::writeValueVectorToFile(vecData, fullPath);
}
void FileUtils::valueMapCompact(ValueMap & /*valueMap*/) {}
void FileUtils::valueVectorCompact(ValueVector & /*valueVector*/) {}

// File-system operations.

bool FileUtils::createDirectory(const std::string &path) {
    if (isDirectoryExist(path)) {
        return true;
    }
    // Folder by folder, a backslash ending a component as a slash does.
    std::string prefix;
    for (size_t i = 0; i < path.size(); ++i) {
        prefix += path[i];
        const bool componentEnds = path[i] == '/' || path[i] == '\\' || i + 1 == path.size();
        std::error_code error;
        // "Already there" is fine only for a folder; a file in the way fails.
        if (componentEnds && !std::filesystem::create_directory(prefix, error) && error) {
            return false;
        }
    }
    return true;
}

bool FileUtils::removeDirectory(const std::string &path) {
    return internal::removeFolderTree(path, [](const std::string &entry, const std::error_code &reason) {
        fprintf(stderr, "%s: %s\n", entry.c_str(), reason.message().c_str());
    });
}

bool FileUtils::removeFile(const std::string &path) { return remove(path.c_str()) == 0; }

bool FileUtils::renameFile(const std::string &path, const std::string &oldname, const std::string &name) {
    return renameFile(path + oldname, path + name);
}

bool FileUtils::renameFile(const std::string &oldfullpath, const std::string &newfullpath) {
    const int errorCode = rename(oldfullpath.c_str(), newfullpath.c_str());
    OX_FAIL_IF(errorCode != 0, false,
               "Fail to rename file %s to %s !Error code is %d", oldfullpath.c_str(), newfullpath.c_str(), errorCode);
    return true;
}

long FileUtils::getFileSize(const std::string &filepath) {
    std::string fullpath = filepath;
    if (!isAbsolutePath(filepath)) {
        fullpath = fullPathForFilename(filepath);
        if (fullpath.empty()) {
            return 0;
        }
    }
    struct stat st {};
    if (stat(fullpath.c_str(), &st) != 0) {
        return -1;
    }
    return static_cast<long>(st.st_size);
}

std::vector<std::string> FileUtils::listFiles(const std::string &dirPath) const {
    std::vector<std::string> files;
    const std::string fullpath = fullPathForFilename(dirPath);
    if (fullpath.empty() || !isDirectoryExist(fullpath)) {
        return files;
    }
    const std::string dir = withoutOneTrailingSeparator(fullpath);
    DIR *handle = opendir(dir.c_str());
    if (handle == nullptr) {
        return files;
    }
    while (const dirent *entry = readdir(handle)) {
        std::string path = dir + "/" + entry->d_name;
        if (isDirectoryEntry(dir, entry)) {
            path += '/';
        }
        files.push_back(std::move(path));
    }
    closedir(handle);
    return files;
}

void FileUtils::listFilesRecursively(const std::string &dirPath, std::vector<std::string> *files) const {
    const std::string fullpath = fullPathForFilename(dirPath);
    if (files == nullptr || fullpath.empty() || !isDirectoryExist(fullpath)) {
        return;
    }
    const std::string dir = withoutOneTrailingSeparator(fullpath);
    // The folder is read whole before any subfolder is opened: one folder open at a time, however
    // deep the tree.
    std::vector<std::filesystem::directory_entry> entries;
    std::error_code error;
    for (std::filesystem::directory_iterator it(dir, error), end; !error && it != end; it.increment(error)) {
        entries.push_back(*it);
    }
    for (const auto &entry : entries) {
        const std::string name = entry.path().filename().string();
        if (name[0] == '.') {
            continue;
        }
        std::string path = dir + "/" + name;
        // Symbolic links are not followed, so a link cycle cannot recurse forever.
        std::error_code unknownType;
        if (std::filesystem::is_directory(entry.symlink_status(unknownType))) {
            path += '/';
            files->push_back(path);
            listFilesRecursively(path, files);
        } else {
            files->push_back(std::move(path));
        }
    }
}

} // namespace ox
