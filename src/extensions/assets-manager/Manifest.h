#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include <rapidjson/document.h>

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

// The version file and the project manifest of a hot update: one JSON format. The parsed
// document is kept so that saving writes back every key, known or not.
class Manifest : public RefCounted {
public:
    enum class DownloadState : int32_t { PENDING = 0, IN_PROGRESS = 1, DONE = 2, UNTRACKED = 3 };
    enum class DiffKind : int32_t { NEW = 0, REMOVED = 1, CHANGED = 2 };
    struct AssetDiff {
        ManifestAsset asset;
        DiffKind type{DiffKind::NEW};
    };
    using VersionCompare = std::function<int(const std::string &, const std::string &)>;

    explicit Manifest(const std::string &manifestUrl = "");
    Manifest(const std::string &content, const std::string &manifestRoot);
    ~Manifest() override = default;

    void parseFile(const std::string &manifestUrl);
    void parseJSONString(const std::string &content, const std::string &manifestRoot);
    void parseVersion(const std::string &versionUrl);

    bool isVersionLoaded() const { return _versionLoaded; }
    bool isLoaded() const { return _loaded; }
    bool isUpdating() const { return _updating; }
    const std::string &getManifestRoot() const { return _manifestRoot; }
    void setManifestRoot(const std::string &root) { _manifestRoot = root; }
    const std::string &getPackageUrl() const { return _packageUrl; }
    const std::string &getManifestFileUrl() const { return _remoteManifestUrl; }
    const std::string &getVersionFileUrl() const { return _remoteVersionUrl; }
    const std::string &getVersion() const { return _version; }
    const std::vector<std::string> &getGroups() const { return _groups; }
    const std::unordered_map<std::string, std::string> &getGroupVerions() const { return _groupVer; }
    const std::string &getGroupVersion(const std::string &group) const;
    const std::unordered_map<std::string, ManifestAsset> &getAssets() const { return _assets; }
    std::vector<std::string> getSearchPaths() const;

    bool versionEquals(const Manifest *other) const;
    bool versionGreaterOrEquals(const Manifest *other, const VersionCompare &handle) const;
    bool versionGreater(const Manifest *other, const VersionCompare &handle) const;
    std::unordered_map<std::string, AssetDiff> genDiff(const Manifest *other) const;
    void genResumeAssetsList(DownloadUnits *units) const;

    void setUpdating(bool updating);
    void setAssetDownloadState(const std::string &key, DownloadState state);
    void prependSearchPaths();
    // Writes to a temporary file beside the target, then renames it over the target.
    bool saveToFile(const std::string &filePath);

    // The default version rule: up to four dot-separated integers, else byte-wise.
    static int compareVersions(const std::string &a, const std::string &b);

private:
    void loadJson(const std::string &url);
    void dropDocument();
    bool loadJsonFromString(const std::string &content);
    void clear();
    void loadVersion(const rapidjson::Value &root);
    void loadManifest(const rapidjson::Value &root);
    ManifestAsset parseAsset(const std::string &key, const rapidjson::Value &value) const;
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
    std::unordered_map<std::string, ManifestAsset> _assets;
    std::vector<std::string> _searchPaths;
    rapidjson::Document _json;
    // Position of each asset's member in the document's "assets" object, so a state change
    // does not search 20,000 members. Keys view the document's own strings: emptied whenever
    // the document is replaced.
    struct AssetSlot {
        ManifestAsset *asset; // node of _assets: stable while it stays in the map
        uint32_t member;
    };
    std::unordered_map<std::string_view, AssetSlot> _assetMember;
};

} // namespace ox::extension
