#include "base/internal/FolderTree.h"

#include <filesystem>
#include <utility>
#include <vector>

namespace ox::internal {

namespace fs = std::filesystem;

bool removeFolderTree(const std::string &root,
                      const std::function<void(const std::string &path, const std::error_code &reason)> &failed) {
    std::error_code error;
    if (!fs::exists(fs::symlink_status(root, error))) {
        return false;
    }
    struct Entry {
        fs::path path;
        bool opened{false};
    };
    std::vector<Entry> pending{{root}};
    while (!pending.empty()) {
        Entry &entry = pending.back();
        if (!entry.opened && fs::is_directory(fs::symlink_status(entry.path, error))) {
            entry.opened = true;
            // Read whole before descending: no folder stays open while its children are walked.
            std::vector<fs::path> children;
            for (fs::directory_iterator it(entry.path, error), end; !error && it != end; it.increment(error)) {
                children.push_back(it->path());
            }
            // An unreadable folder is removed as it is, which fails unless it is empty.
            error.clear();
            // Reversed, so the entries come off the stack in the order the folder lists them.
            for (auto child = children.rbegin(); child != children.rend(); ++child) {
                pending.push_back({std::move(*child)});
            }
            continue;
        }
        const fs::path path = std::move(entry.path);
        pending.pop_back();
        if (!fs::remove(path, error)) {
            // Gone meanwhile: remove() reports that as a failure too.
            failed(path.string(), error ? error : std::make_error_code(std::errc::no_such_file_or_directory));
            return false;
        }
    }
    return true;
}

} // namespace ox::internal
