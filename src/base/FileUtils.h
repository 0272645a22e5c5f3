#pragma once

#include <cstdint>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "base/Data.h"
#include "base/Value.h"

namespace ox {

// Destination of a whole-file read: sized once, then filled in one call.
class ResizableBuffer {
public:
    virtual ~ResizableBuffer() = default;
    // Makes the buffer exactly size bytes; on failure buffer() is null.
    virtual void resize(size_t size) = 0;
    virtual void *buffer() const = 0;
};

template <typename T>
class ResizableBufferAdapter;

template <>
class ResizableBufferAdapter<Data> : public ResizableBuffer {
public:
    explicit ResizableBufferAdapter(Data *data) : _data(data) {}
    void resize(size_t size) override;
    void *buffer() const override { return _data->getBytes(); }

private:
    Data *_data;
};

template <>
class ResizableBufferAdapter<std::string> : public ResizableBuffer {
public:
    explicit ResizableBufferAdapter(std::string *text) : _text(text) {}
    // As Data does: more than 32 bits of size, or memory that cannot be had, leaves no buffer.
    void resize(size_t size) override;
    void *buffer() const override { return _text->empty() ? nullptr : _text->data(); }

private:
    std::string *_text;
};

// Process-wide file access: search paths, a name-to-full-path cache, whole-file reads and writes
// and the usual file-system operations. Paths are UTF-8 byte strings with "/" as separator.
//
// Worker threads (audio, downloads, asynchronous reads) resolve names too, so the search paths,
// the root, the writable path and the full-path cache are guarded by one mutex. The lock is never
// held while the file system is consulted.
class FileUtils {
public:
    enum class Status : int32_t {
        OK = 0,
        NOT_EXISTS = 1,   // empty name, or no search path resolves it
        OPEN_FAILED = 2,
        READ_FAILED = 3,  // size unknown, short read, or no memory for the contents
    };

    static FileUtils *getInstance();
    // The instance lives until the process ends or a delegate replaces it.
    static void destroyInstance() {}
    static void setDelegate(FileUtils *delegate);

    virtual ~FileUtils();

    virtual void purgeCachedEntries();
    virtual std::string getStringFromFile(const std::string &filename);
    virtual Data getDataFromFile(const std::string &filename);
    virtual Status getContents(const std::string &filename, ResizableBuffer *buffer);
    // Returns a malloc'ed copy of one archive entry (the caller frees it), or null with size 0.
    virtual unsigned char *getFileDataFromZip(const std::string &archivePath, const std::string &filename, uint32_t *size);
    virtual std::string fullPathForFilename(const std::string &filename) const;
    virtual std::string fullPathFromRelativeFile(const std::string &filename, const std::string &relativeTo);
    virtual void setSearchPaths(const std::vector<std::string> &searchPaths);
    virtual std::vector<std::string> getSearchPaths() const;
    virtual std::vector<std::string> getOriginalSearchPaths() const;
    virtual std::string getWritablePath() const = 0;
    virtual void setWritablePath(const std::string &writablePath);
    virtual ValueMap getValueMapFromFile(const std::string &filename);
    virtual ValueMap getValueMapFromData(const char *filedata, int filesize);
    virtual bool writeToFile(const ValueMap &dict, const std::string &fullPath);
    virtual bool writeStringToFile(const std::string &dataStr, const std::string &fullPath);
    virtual bool writeDataToFile(const Data &data, const std::string &fullPath);
    virtual bool writeValueMapToFile(const ValueMap &dict, const std::string &fullPath);
    virtual bool writeValueVectorToFile(const ValueVector &vecData, const std::string &fullPath);
    // Where a platform would convert a path for the standard file-opening functions.
    virtual std::string getSuitableFOpen(const std::string &filenameUtf8) const;
    virtual ValueVector getValueVectorFromFile(const std::string &filename);
    virtual bool isFileExist(const std::string &filename) const;
    virtual std::string getFileExtension(const std::string &filePath) const;
    virtual bool isAbsolutePath(const std::string &path) const;
    virtual bool isDirectoryExist(const std::string &dirPath) const;
    virtual std::vector<std::string> listFiles(const std::string &dirPath) const;
    virtual void listFilesRecursively(const std::string &dirPath, std::vector<std::string> *files) const;
    virtual bool createDirectory(const std::string &path);
    virtual bool removeDirectory(const std::string &path);
    virtual bool removeFile(const std::string &path);
    // Plain concatenation of path and names: no separator is added.
    virtual bool renameFile(const std::string &path, const std::string &oldname, const std::string &name);
    virtual bool renameFile(const std::string &oldfullpath, const std::string &newfullpath);
    virtual long getFileSize(const std::string &filepath);
    virtual std::string normalizePath(const std::string &path) const;
    virtual std::string getFileDir(const std::string &path) const;
    virtual bool init();

    void addSearchPath(const std::string &path, bool front = false);
    std::string getDefaultResourceRootPath() const;
    void setDefaultResourceRootPath(const std::string &path);

protected:
    FileUtils();

    virtual bool isFileExistInternal(const std::string &filename) const = 0;
    virtual bool isDirectoryExistInternal(const std::string &dirPath) const;
    virtual std::string getPathForFilename(const std::string &filename, const std::string &searchPath) const;
    virtual std::string getFullPathForDirectoryAndFilename(const std::string &directory, const std::string &filename) const;
    virtual void valueMapCompact(ValueMap &valueMap);
    virtual void valueVectorCompact(ValueVector &valueVector);

    // The writable path set by setWritablePath; empty until then.
    std::string storedWritablePath() const;

    static FileUtils *sharedFileUtils;

private:
    void rebuildSearchPathsLocked(const std::vector<std::string> &searchPaths);
    bool lookupCache(const std::string &name, std::string *fullPath) const;
    void storeCache(const std::string &name, const std::string &fullPath, bool replace) const;

    mutable std::mutex _mutex;
    std::vector<std::string> _searchPathArray;
    std::vector<std::string> _originalSearchPaths;
    std::string _defaultResRootPath;
    mutable std::unordered_map<std::string, std::string> _fullPathCache;
    std::string _writablePath;
};

// The shared instance, created on first call as the platform's file utilities.
FileUtils *createFileUtils();

} // namespace ox
