#include "extensions/assets-manager/Manifest.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstring>
#include <string_view>

#include <rapidjson/prettywriter.h>
#include <rapidjson/stringbuffer.h>

#include "base/JsonDocument.h"
#include "base/Log.h"
#include "extensions/assets-manager/PathRule.h"
#include "base/FileUtils.h"

namespace ox::extension {
namespace {

constexpr std::string_view KEY_MANIFEST_URL = "remoteManifestUrl";
constexpr std::string_view KEY_VERSION_URL = "remoteVersionUrl";
constexpr std::string_view KEY_VERSION = "version";
constexpr std::string_view KEY_GROUP_VERSIONS = "groupVersions";
constexpr std::string_view KEY_ENGINE_VERSION = "engineVersion";
constexpr std::string_view KEY_UPDATING = "updating";
constexpr std::string_view KEY_PACKAGE_URL = "packageUrl";
constexpr std::string_view KEY_ASSETS = "assets";
constexpr std::string_view KEY_SEARCH_PATHS = "searchPaths";
constexpr std::string_view KEY_MD5 = "md5";
constexpr std::string_view KEY_PATH = "path";
constexpr std::string_view KEY_COMPRESSED = "compressed";
constexpr std::string_view KEY_SIZE = "size";
constexpr std::string_view KEY_STATE = "downloadState";

rapidjson::GenericStringRef<char> ref(std::string_view key) { return {key.data(), static_cast<rapidjson::SizeType>(key.size())}; }

// The key's length is known, so the lookup compares lengths before bytes.
const rapidjson::Value *member(const rapidjson::Value &object, std::string_view key) {
    auto it = object.FindMember(rapidjson::Value(ref(key)));
    return it == object.MemberEnd() ? nullptr : &it->value;
}

std::string stringOr(const rapidjson::Value &object, std::string_view key, std::string fallback) {
    const auto *value = member(object, key);
    return value && value->IsString() ? std::string(value->GetString(), value->GetStringLength()) : fallback;
}

std::string asString(const rapidjson::Value &value) { return {value.GetString(), value.GetStringLength()}; }

std::string withSlash(std::string path) {
    if (!path.empty() && path.back() != '/') path += '/';
    return path;
}

// A remote location must be absent, empty or http(s); a local one anything else is refused.
bool urlAllowed(const rapidjson::Value &root, std::string_view key) {
    const auto *value = member(root, key);
    if (!value || !value->IsString() || value->GetStringLength() == 0) return true;
    return isHttpUrl(std::string_view(value->GetString(), value->GetStringLength()));
}

// The paths a manifest names are joined to its root and to the storage folders: a single
// unsafe one refuses the whole document, so nothing is ever written or read outside them.
bool documentAllowed(const rapidjson::Value &root, bool withAssets) {
    for (std::string_view key : {KEY_MANIFEST_URL, KEY_VERSION_URL, KEY_PACKAGE_URL}) {
        if (!urlAllowed(root, key)) {
            OX_LOGD("Manifest refused: %.*s is not an http(s) URL", static_cast<int>(key.size()), key.data());
            return false;
        }
    }
    if (!withAssets) return true;
    const auto *assets = member(root, KEY_ASSETS);
    if (assets && assets->IsObject()) {
        for (const auto &entry : assets->GetObject()) {
            std::string path = asString(entry.name);
            if (entry.value.IsObject()) path = stringOr(entry.value, KEY_PATH, path);
            if (!isContainedPath(path) || isManagerFileName(path)) {
                OX_LOGD("Manifest refused: unsafe asset path");
                return false;
            }
        }
    }
    const auto *searchPaths = member(root, KEY_SEARCH_PATHS);
    if (searchPaths && searchPaths->IsArray()) {
        for (const auto &entry : searchPaths->GetArray()) {
            if (entry.IsString() && entry.GetStringLength() != 0 && !isContainedPath(asString(entry))) {
                OX_LOGD("Manifest refused: unsafe search path");
                return false;
            }
        }
    }
    return true;
}

// One part of "%d.%d.%d.%d": optional blanks and sign, then digits (clamped, never overflowing).
bool scanInt(const char *&p, int *out) {
    const char *q = p;
    while (*q == ' ' || (*q >= '\t' && *q <= '\r')) ++q;
    bool negative = false;
    if (*q == '+' || *q == '-') negative = *q++ == '-';
    if (*q < '0' || *q > '9') return false;
    long long value = 0;
    while (*q >= '0' && *q <= '9') {
        value = std::min<long long>(value * 10 + (*q++ - '0'), static_cast<long long>(INT_MAX) + 1);
    }
    value = negative ? -value : value;
    *out = static_cast<int>(std::clamp<long long>(value, INT_MIN, INT_MAX));
    p = q;
    return true;
}

// Parts read; -1 for a blank text, which scans as 0.0.0.0 like an input that ends at once.
int scanVersion(const std::string &text, int parts[4]) {
    const char *p = text.c_str();
    if (text.find_first_not_of(" \t\n\v\f\r") == std::string::npos) return -1;
    int read = 0;
    while (read < 4) {
        if (read > 0) {
            if (*p != '.') break;
            const char *next = p + 1;
            if (!scanInt(next, &parts[read])) break;
            p = next;
        } else if (!scanInt(p, &parts[read])) {
            break;
        }
        ++read;
    }
    return read;
}

} // namespace

Manifest::Manifest(const std::string &manifestUrl) : _fileUtils(FileUtils::getInstance()) {
    if (!manifestUrl.empty()) parseFile(manifestUrl);
}

Manifest::Manifest(const std::string &content, const std::string &manifestRoot)
    : _fileUtils(FileUtils::getInstance()) {
    parseJSONString(content, manifestRoot);
}

void Manifest::dropDocument() {
    _assetMember.clear();
    _json.SetNull();
}

void Manifest::parseJSONString(const std::string &content, const std::string &manifestRoot) {
    if (content.empty()) return;
    if (loadJsonFromString(content) && documentAllowed(_json, true)) {
        _manifestRoot = manifestRoot;
        loadManifest(_json);
    } else {
        dropDocument();
    }
}

void Manifest::parseFile(const std::string &manifestUrl) {
    loadJson(manifestUrl);
    if (_json.IsObject() && documentAllowed(_json, true)) {
        const auto slash = manifestUrl.find_last_of("/\\");
        if (slash != std::string::npos) _manifestRoot = manifestUrl.substr(0, slash + 1);
        loadManifest(_json);
    } else {
        dropDocument();
    }
}

void Manifest::parseVersion(const std::string &versionUrl) {
    loadJson(versionUrl);
    if (_json.IsObject() && documentAllowed(_json, false)) {
        loadVersion(_json);
    } else {
        dropDocument();
    }
}

void Manifest::loadJson(const std::string &url) {
    clear();
    dropDocument(); // a failed load never leaves an older document to be read back
    if (!_fileUtils || !_fileUtils->isFileExist(url)) return;
    const std::string content = _fileUtils->getStringFromFile(url);
    if (content.empty()) {
        OX_LOGD("Fail to retrieve local file content: %s\n", url.c_str());
        return;
    }
    loadJsonFromString(content);
}

bool Manifest::loadJsonFromString(const std::string &content) {
    if (content.empty()) {
        OX_LOGD("Fail to parse empty json content.");
        return false;
    }
    rapidjson::Document parsed;
    const json::ParseOutcome outcome = json::parseBounded(parsed, content.data(), content.size());
    if (!outcome.ok()) {
        const size_t offset = outcome.offset;
        const size_t from = offset > 0 ? std::min(offset - 1, content.size()) : 0;
        const std::string around = content.substr(from, 10);
        if (outcome.tooDeep) {
            OX_LOGD("File parse error: nesting deeper than %u levels at <%s>", json::MAX_NESTING, around.c_str());
        } else {
            OX_LOGD("File parse error %d at <%s>\n", static_cast<int>(outcome.code), around.c_str());
        }
        dropDocument();
        return false;
    }
    _assetMember.clear();
    _json.Swap(parsed);
    return _json.IsObject();
}

void Manifest::clear() {
    if (_versionLoaded || _loaded) {
        _groups.clear();
        _groupVer.clear();
        _remoteManifestUrl.clear();
        _remoteVersionUrl.clear();
        _version.clear();
        _engineVer.clear();
        _versionLoaded = false;
    }
    if (_loaded) {
        _assets.clear();
        _assetMember.clear();
        _searchPaths.clear();
        _loaded = false;
    }
}

void Manifest::loadVersion(const rapidjson::Value &root) {
    _remoteManifestUrl = stringOr(root, KEY_MANIFEST_URL, _remoteManifestUrl);
    _remoteVersionUrl = stringOr(root, KEY_VERSION_URL, _remoteVersionUrl);
    _version = stringOr(root, KEY_VERSION, _version);
    const auto *groups = member(root, KEY_GROUP_VERSIONS);
    if (groups && groups->IsObject()) {
        for (const auto &entry : groups->GetObject()) {
            std::string name = asString(entry.name);
            if (_groupVer.count(name) != 0) continue;
            _groups.push_back(name);
            _groupVer.emplace(std::move(name), entry.value.IsString() ? asString(entry.value) : "0");
        }
    }
    _engineVer = stringOr(root, KEY_ENGINE_VERSION, _engineVer);
    const auto *updating = member(root, KEY_UPDATING);
    if (updating && updating->IsBool()) _updating = updating->IsTrue();
    _versionLoaded = true;
}

void Manifest::loadManifest(const rapidjson::Value &root) {
    loadVersion(root);
    const auto *packageUrl = member(root, KEY_PACKAGE_URL);
    if (packageUrl && packageUrl->IsString()) _packageUrl = withSlash(asString(*packageUrl));
    const auto *assets = member(root, KEY_ASSETS);
    _assetMember.clear();
    if (assets && assets->IsObject()) {
        _assets.reserve(assets->MemberCount());
        _assetMember.reserve(assets->MemberCount());
        uint32_t position = 0;
        for (const auto &entry : assets->GetObject()) {
            auto [it, inserted] = _assets.try_emplace(asString(entry.name));
            if (inserted) {
                it->second = parseAsset(it->first, entry.value);
                _assetMember.emplace(std::string_view(entry.name.GetString(), entry.name.GetStringLength()),
                                     AssetSlot{&it->second, position});
            }
            ++position;
        }
    }
    const auto *searchPaths = member(root, KEY_SEARCH_PATHS);
    if (searchPaths && searchPaths->IsArray()) {
        for (const auto &entry : searchPaths->GetArray()) {
            if (entry.IsString()) _searchPaths.push_back(asString(entry));
        }
    }
    _loaded = true;
}

ManifestAsset Manifest::parseAsset(const std::string &key, const rapidjson::Value &value) const {
    ManifestAsset asset;
    asset.path = key;
    asset.downloadState = static_cast<int32_t>(DownloadState::UNTRACKED);
    if (!value.IsObject()) return asset;
    asset.md5 = stringOr(value, KEY_MD5, "");
    asset.path = stringOr(value, KEY_PATH, key);
    const auto *compressed = member(value, KEY_COMPRESSED);
    asset.compressed = compressed && compressed->IsTrue();
    const auto *size = member(value, KEY_SIZE);
    if (size && size->IsInt()) asset.size = static_cast<float>(size->GetInt());
    const auto *state = member(value, KEY_STATE);
    if (state && state->IsInt()) asset.downloadState = state->GetInt();
    return asset;
}

const std::string &Manifest::getGroupVersion(const std::string &group) const {
    static const std::string NONE;
    auto it = _groupVer.find(group);
    return it == _groupVer.end() ? NONE : it->second;
}

std::string Manifest::joinedSearchPath(const std::string &entry) const { return _manifestRoot + withSlash(entry); }

std::vector<std::string> Manifest::getSearchPaths() const {
    std::vector<std::string> paths{_manifestRoot};
    for (auto it = _searchPaths.rbegin(); it != _searchPaths.rend(); ++it) paths.push_back(joinedSearchPath(*it));
    return paths;
}

bool Manifest::versionEquals(const Manifest *other) const {
    if (!other || _version != other->_version || _groups.size() != other->_groups.size()) return false;
    for (size_t i = 0; i < _groups.size(); ++i) {
        if (_groups[i] != other->_groups[i] || getGroupVersion(_groups[i]) != other->getGroupVersion(_groups[i])) {
            return false;
        }
    }
    return true;
}

int Manifest::compareVersions(const std::string &a, const std::string &b) {
    int left[4] = {0, 0, 0, 0};
    int right[4] = {0, 0, 0, 0};
    if (scanVersion(a, left) == 0 || scanVersion(b, right) == 0) return std::strcmp(a.c_str(), b.c_str());
    for (int i = 0; i < 4; ++i) {
        if (left[i] != right[i]) return left[i] > right[i] ? 1 : -1;
    }
    return 0;
}

int Manifest::compare(const Manifest *other, const VersionCompare &handle) const {
    const std::string &theirs = other ? other->_version : std::string();
    return handle ? handle(_version, theirs) : compareVersions(_version, theirs);
}

bool Manifest::versionGreaterOrEquals(const Manifest *other, const VersionCompare &handle) const {
    return compare(other, handle) >= 0;
}

bool Manifest::versionGreater(const Manifest *other, const VersionCompare &handle) const {
    return compare(other, handle) > 0;
}

std::unordered_map<std::string, Manifest::AssetDiff> Manifest::genDiff(const Manifest *other) const {
    std::unordered_map<std::string, AssetDiff> diff;
    if (!other) return diff;
    for (const auto &[key, mine] : _assets) {
        auto it = other->_assets.find(key);
        if (it == other->_assets.end()) {
            diff.emplace(key, AssetDiff{mine, DiffKind::REMOVED});
        } else if (it->second.md5 != mine.md5) {
            diff.emplace(key, AssetDiff{it->second, DiffKind::CHANGED});
        }
    }
    for (const auto &[key, theirs] : other->_assets) {
        if (_assets.count(key) == 0) diff.emplace(key, AssetDiff{theirs, DiffKind::NEW});
    }
    return diff;
}

void Manifest::genResumeAssetsList(DownloadUnits *units) const {
    if (!units) return;
    for (const auto &[key, asset] : _assets) {
        const auto state = static_cast<DownloadState>(asset.downloadState);
        if (state == DownloadState::DONE || state == DownloadState::UNTRACKED) continue;
        if (units->count(key) != 0) continue;
        units->emplace(key, DownloadUnit{_packageUrl + asset.path, _manifestRoot + asset.path, key, asset.size});
    }
}

void Manifest::setUpdating(bool updating) {
    if (!_loaded || !_json.IsObject()) return;
    auto it = _json.FindMember(rapidjson::Value(ref(KEY_UPDATING)));
    if (it != _json.MemberEnd()) {
        it->value.SetBool(updating); // replaced whatever its type, so no second member appears
    } else {
        _json.AddMember(rapidjson::Value(ref(KEY_UPDATING)), rapidjson::Value(updating), _json.GetAllocator());
    }
    _updating = updating;
}

void Manifest::setAssetDownloadState(const std::string &key, DownloadState state) {
    auto slot = _assetMember.find(key);
    ManifestAsset *asset = nullptr;
    if (slot != _assetMember.end()) {
        asset = slot->second.asset;
    } else if (auto found = _assets.find(key); found != _assets.end()) {
        asset = &found->second; // an asset the current document does not hold
    }
    if (!asset) return;
    asset->downloadState = static_cast<int32_t>(state);
    if (slot == _assetMember.end() || !_json.IsObject()) return;
    auto assets = _json.FindMember(rapidjson::Value(ref(KEY_ASSETS)));
    if (assets == _json.MemberEnd() || !assets->value.IsObject()) return;
    if (slot->second.member >= assets->value.MemberCount()) return;
    auto entry = assets->value.MemberBegin() + slot->second.member;
    if (!entry->value.IsObject()) return;
    auto stateMember = entry->value.FindMember(rapidjson::Value(ref(KEY_STATE)));
    if (stateMember != entry->value.MemberEnd()) {
        stateMember->value.SetInt(static_cast<int>(state));
    } else {
        entry->value.AddMember(rapidjson::Value(ref(KEY_STATE)), rapidjson::Value(static_cast<int>(state)),
                               _json.GetAllocator());
    }
}

void Manifest::prependSearchPaths() {
    if (!_fileUtils) return;
    std::vector<std::string> paths = _fileUtils->getSearchPaths();
    bool changed = false;
    if (std::find(paths.begin(), paths.end(), _manifestRoot) == paths.end()) {
        paths.insert(paths.begin(), _manifestRoot);
        changed = true;
    }
    for (auto it = _searchPaths.rbegin(); it != _searchPaths.rend(); ++it) {
        paths.insert(paths.begin(), joinedSearchPath(*it));
        changed = true;
    }
    if (changed) _fileUtils->setSearchPaths(paths);
}

bool Manifest::saveToFile(const std::string &filePath) {
    rapidjson::StringBuffer buffer;
    rapidjson::PrettyWriter<rapidjson::StringBuffer> writer(buffer);
    _json.Accept(writer);
    const std::string target = _fileUtils ? _fileUtils->getSuitableFOpen(filePath) : filePath;
    const std::string temporary = target + ".saving";
    FILE *out = std::fopen(temporary.c_str(), "wb");
    if (!out) return false;
    bool ok = std::fwrite(buffer.GetString(), 1, buffer.GetSize(), out) == buffer.GetSize();
    ok = std::fputc('\n', out) != EOF && ok;
    ok = std::fflush(out) == 0 && ok;
    ok = std::fclose(out) == 0 && ok;
    if (!ok || std::rename(temporary.c_str(), target.c_str()) != 0) {
        std::remove(temporary.c_str());
        return false;
    }
    return true;
}

} // namespace ox::extension
