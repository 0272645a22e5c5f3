#pragma once

#include <mutex>
#include <string>

#include "base/FileUtils.h"

namespace ox {

// The platform's file utilities. Read-only resources live in the "Resources" folder beside the
// executable (the application's resource folder): a relative name is looked up there, absolute
// paths on disk. The writable folder is the program's data folder, "$XDG_DATA_HOME/<program>/"
// (by default "~/.local/share/<program>/"), made on first use.
class FileUtilsApple : public FileUtils {
public:
    FileUtilsApple();
    ~FileUtilsApple() override = default;

    std::string getWritablePath() const override;
    bool createDirectory(const std::string &path) override;
    bool removeDirectory(const std::string &path) override;

    ValueMap getValueMapFromFile(const std::string &filename) override;
    ValueMap getValueMapFromData(const char *filedata, int filesize) override;
    bool writeToFile(const ValueMap &dict, const std::string &fullPath) override;
    ValueVector getValueVectorFromFile(const std::string &filename) override;
    void valueMapCompact(ValueMap &valueMap) override;
    void valueVectorCompact(ValueVector &valueVector) override;

protected:
    bool isFileExistInternal(const std::string &filePath) const override;
    std::string getFullPathForDirectoryAndFilename(const std::string &directory, const std::string &filename) const override;

private:
    // Full path of a resource inside the given sub-folder of the resource folder, or empty.
    std::string pathForResource(const std::string &filename, const std::string &directory) const;

    // Ends in "/"; empty when the executable's location is unknown.
    std::string _resourceFolder;
    // The writable folder that could not be made, said once: every use asks for it again.
    mutable std::mutex _unmadeFolderMutex;
    mutable std::string _unmadeFolder;
};

} // namespace ox
