#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "base/RefCounted.h"

namespace ox {
class FileUtils;
}

namespace ox::extension {

struct ManifestAsset {
    std::string md5;
    std::string path;
    bool compressed{false};
    float size{0.0F};
    int32_t downloadState{0}; // a document's asset without a state reads as UNTRACKED (3)
};

struct DownloadUnit {
    std::string srcUrl;
    std::string storagePath;
    std::string customId;
    float size{0.0F};
};

using DownloadUnits = std::unordered_map<std::string, DownloadUnit>;

// The version file and the project manifest of a hot update: one JSON format. The text of the
// last document loaded is kept, not a parsed tree of it, so that saving writes back every key,
// known or not, with this object's changes; a manifest of a million assets costs its text and its
// asset table. Documents are read in one pass that refuses what the path and URL rules refuse.
class Manifest : public RefCounted {
public:
    enum class DownloadState : int32_t { PENDING = 0, IN_PROGRESS = 1, DONE = 2, UNTRACKED = 3 };
    enum class DiffKind : int32_t { NEW = 0, REMOVED = 1, CHANGED = 2 };
    struct AssetDiff {
        ManifestAsset asset;
        DiffKind type{DiffKind::NEW};
    };
    // An asset as the manifest keeps it: the record, and the member of the document's "assets"
    // object it was read from (the first of its name), whose "downloadState" saving writes.
    struct Asset : ManifestAsset {
        static constexpr uint32_t NO_MEMBER = UINT32_MAX; // not in the current document
        uint32_t member{NO_MEMBER};
    };
    using Assets = std::unordered_map<std::string, Asset>;
    using VersionCompare = std::function<int(const std::string &, const std::string &)>;
    using DiffVisitor = std::function<void(const std::string &key, const ManifestAsset &asset, DiffKind kind)>;

    // What saving writes: the document as it was loaded with this manifest's changes at the
    // moment the snapshot was taken. Taken on the engine thread, it may be written on any.
    class Snapshot {
    public:
        // Writes to a temporary file beside the target, then renames it over the target.
        bool writeTo(const std::string &filePath) const;

    private:
        friend class Manifest;
        std::shared_ptr<const std::string> _text;
        std::vector<int32_t> _states; // per member of "assets"; NO_STATE where unchanged
        std::optional<bool> _updating;
        FileUtils *_fileUtils{nullptr};
    };

    explicit Manifest(const std::string &manifestUrl = "");
    Manifest(const std::string &content, const std::string &manifestRoot);
    ~Manifest() override = default;

    void parseFile(const std::string &manifestUrl);
    void parseJSONString(const std::string &content, const std::string &manifestRoot);
    void parseVersion(const std::string &versionUrl);

    bool isVersionLoaded() const { return _versionLoaded; }
    bool isLoaded() const { return _loaded; }
    bool isUpdating() const { return _updating; }
    // Why the last load took nothing (a file that is missing or not JSON, a path or URL the rules
    // refuse, nesting too deep); empty after one that loaded.
    const std::string &getLoadError() const { return _loadError; }
    const std::string &getManifestRoot() const { return _manifestRoot; }
    void setManifestRoot(const std::string &root) { _manifestRoot = root; }
    const std::string &getPackageUrl() const { return _packageUrl; }
    const std::string &getManifestFileUrl() const { return _remoteManifestUrl; }
    const std::string &getVersionFileUrl() const { return _remoteVersionUrl; }
    const std::string &getVersion() const { return _version; }
    const std::vector<std::string> &getGroups() const { return _groups; }
    const std::unordered_map<std::string, std::string> &getGroupVerions() const { return _groupVer; }
    const std::string &getGroupVersion(const std::string &group) const;
    const Assets &getAssets() const { return _assets; }
    std::vector<std::string> getSearchPaths() const;

    bool versionEquals(const Manifest *other) const;
    bool versionGreaterOrEquals(const Manifest *other, const VersionCompare &handle) const;
    bool versionGreater(const Manifest *other, const VersionCompare &handle) const;
    std::unordered_map<std::string, AssetDiff> genDiff(const Manifest *other) const;
    // The entries of genDiff one by one, in no particular order, without building its map.
    void forEachDiff(const Manifest *other, const DiffVisitor &visit) const;
    void genResumeAssetsList(DownloadUnits *units) const;

    void setUpdating(bool updating);
    void setAssetDownloadState(const std::string &key, DownloadState state);
    // Some asset waits for its download or is being downloaded (PENDING or IN_PROGRESS). Kept as
    // a count, so that the end of every batch need not walk a million assets on the engine thread.
    bool hasUnfinishedAssets() const { return _unfinishedAssets != 0; }
    void prependSearchPaths();
    Snapshot snapshot() const;
    bool saveToFile(const std::string &filePath) { return snapshot().writeTo(filePath); }

    // A load away from the engine thread: a new manifest that loads as this one would (its
    // updating flag is this one's), whose content adopt() then takes over whole. It is not
    // counted: shared ownership may move it between threads.
    std::unique_ptr<Manifest> makeReloadTarget() const;
    void adopt(Manifest &loaded);

    // The default version rule: up to four dot-separated integers, else byte-wise.
    static int compareVersions(const std::string &a, const std::string &b);

    struct Document; // what one reading pass found

private:
    bool readFile(const std::string &url, bool withAssets, Document &document);
    bool readText(std::shared_ptr<const std::string> text, bool withAssets, Document &document);
    void dropDocument();
    void clear();
    void loadVersion(Document &document);
    void loadManifest(Document &document);
    std::string joinedSearchPath(const std::string &entry) const;
    int compare(const Manifest *other, const VersionCompare &handle) const;

    bool _versionLoaded{false};
    bool _loaded{false};
    bool _updating{false};
    FileUtils *_fileUtils{nullptr};
    std::string _manifestRoot;
    std::string _packageUrl;
    std::string _remoteManifestUrl;
    std::string _remoteVersionUrl;
    std::string _version;
    std::vector<std::string> _groups;
    std::unordered_map<std::string, std::string> _groupVer;
    std::string _engineVer;
    Assets _assets;
    size_t _unfinishedAssets{0};
    std::vector<std::string> _searchPaths;
    std::string _loadError;
    // The document and the changes saving writes into it.
    std::shared_ptr<const std::string> _text;
    std::vector<int32_t> _memberStates;
    std::optional<bool> _updatingWrite;
};

} // namespace ox::extension
