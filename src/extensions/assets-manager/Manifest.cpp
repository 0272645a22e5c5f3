#include "extensions/assets-manager/Manifest.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstring>
#include <string_view>

#include <rapidjson/reader.h>
#include <rapidjson/filewritestream.h>
#include <rapidjson/memorystream.h>
#include <rapidjson/prettywriter.h>
// After the reader: the sanitizer's suppressions name rapidjson's headers by the path the reader
// includes them by.
#include <rapidjson/error/en.h>

#include "base/JsonDocument.h"
#include "base/Log.h"
#include "extensions/assets-manager/PathRule.h"
#include "base/FileUtils.h"

namespace ox::extension {
namespace {

using rapidjson::SizeType;

// A state no asset takes: the member keeps what its document says.
constexpr int32_t NO_STATE = INT32_MIN;
constexpr size_t SAVE_BUFFER = 64 * 1024;

constexpr std::string_view KEY_UPDATING = "updating";
constexpr std::string_view KEY_ASSETS = "assets";
constexpr std::string_view KEY_STATE = "downloadState";

// The keys of the format, at the root and in an asset's object.
enum class RootKey : uint8_t {
    MANIFEST_URL, VERSION_URL, VERSION, ENGINE_VERSION, PACKAGE_URL, // texts
    UPDATING, GROUP_VERSIONS, ASSETS, SEARCH_PATHS, OTHER,
};
constexpr size_t ROOT_TEXTS = 5;
constexpr std::pair<std::string_view, RootKey> ROOT_KEYS[] = {
    {"remoteManifestUrl", RootKey::MANIFEST_URL}, {"remoteVersionUrl", RootKey::VERSION_URL},
    {"version", RootKey::VERSION},                {"engineVersion", RootKey::ENGINE_VERSION},
    {"packageUrl", RootKey::PACKAGE_URL},         {KEY_UPDATING, RootKey::UPDATING},
    {"groupVersions", RootKey::GROUP_VERSIONS},   {KEY_ASSETS, RootKey::ASSETS},
    {"searchPaths", RootKey::SEARCH_PATHS},
};
// A remote location must be absent, empty or http(s).
constexpr bool isUrlKey(RootKey key) {
    return key == RootKey::MANIFEST_URL || key == RootKey::VERSION_URL || key == RootKey::PACKAGE_URL;
}

enum class AssetKey : uint8_t { MD5, PATH, COMPRESSED, SIZE, STATE, OTHER };
constexpr std::pair<std::string_view, AssetKey> ASSET_KEYS[] = {
    {"md5", AssetKey::MD5},   {"path", AssetKey::PATH}, {"compressed", AssetKey::COMPRESSED},
    {"size", AssetKey::SIZE}, {KEY_STATE, AssetKey::STATE},
};

// The key a member's name gives when it is the first member of that name in its object, else
// `other`: the first member of a name decides, later ones are left alone.
template <typename Key, size_t N>
Key firstKeyOf(const std::pair<std::string_view, Key> (&table)[N], std::string_view name, Key other, uint32_t &seen) {
    Key key = other;
    for (const auto &[text, k] : table) {
        if (text == name) key = k;
    }
    const auto bit = uint32_t{1} << static_cast<unsigned>(key);
    const bool first = (seen & bit) == 0;
    seen |= bit;
    return first ? key : other;
}

std::string withSlash(std::string path) {
    if (!path.empty() && path.back() != '/') path += '/';
    return path;
}

// A text from outside as a log line and a message show it: control bytes as \xNN.
std::string printable(std::string_view text) {
    std::string out;
    for (const char c : text.substr(0, 200)) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7F) {
            char escaped[5];
            std::snprintf(escaped, sizeof(escaped), "\\x%02X", byte);
            out += escaped;
        } else {
            out += c;
        }
    }
    if (text.size() > 200) out += "...";
    return out;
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

// What one reading pass found: the format's keys at their first occurrence, of the type the format
// gives them (another type counts as absent), every asset and search path.
struct Manifest::Document {
    bool withAssets{false};
    std::optional<std::string> texts[ROOT_TEXTS]; // by RootKey
    std::optional<bool> updating;
    std::vector<std::pair<std::string, std::string>> groups;
    Assets assets;
    uint32_t assetMembers{0};
    std::vector<std::string> searchPaths;
    std::string refusal; // why the rules refused the document
};

namespace {

// Reads a document in one pass. Each path and URL is checked against the rules as it comes: the
// first one they refuse ends the reading, so nothing of such a document is ever used.
class DocumentReader {
public:
    explicit DocumentReader(Manifest::Document &document) : _doc(document) {}

    bool Null() { return scalar(); }
    bool Bool(bool b) {
        if (!scalar()) return false;
        if (_where == Where::ROOT && _rootKey == RootKey::UPDATING) _doc.updating = b;
        if (_where == Where::ASSET && _assetKey == AssetKey::COMPRESSED) _asset.compressed = b;
        return true;
    }
    bool Int(int i) { return integer(true, i); }
    bool Uint(unsigned u) { return integer(u <= static_cast<unsigned>(INT_MAX), static_cast<int>(u)); }
    bool Int64(int64_t) { return scalar(); }
    bool Uint64(uint64_t) { return scalar(); }
    bool Double(double) { return scalar(); }
    bool RawNumber(const char *, SizeType, bool) { return scalar(); }
    bool String(const char *str, SizeType length, bool) {
        if (_skip > 0) return true;
        const std::string_view text(str, length);
        switch (_where) {
        case Where::ROOT:
            if (static_cast<size_t>(_rootKey) < ROOT_TEXTS) {
                if (isUrlKey(_rootKey) && !text.empty() && !isHttpUrl(text)) {
                    return refuse(std::string(nameOf(_rootKey)) + " is not an http(s) URL: " + printable(text));
                }
                _doc.texts[static_cast<size_t>(_rootKey)] = std::string(text);
            }
            return true;
        case Where::GROUPS: _doc.groups.emplace_back(std::move(_name), std::string(text)); return true;
        case Where::ASSETS: return plainAsset();
        case Where::ASSET:
            if (_assetKey == AssetKey::MD5) _asset.md5 = text;
            if (_assetKey == AssetKey::PATH) {
                _asset.path = text;
                _pathGiven = true;
            }
            return true;
        case Where::SEARCH_PATHS:
            if (!text.empty() && !isContainedPath(text)) return refuse("unsafe search path \"" + printable(text) + "\"");
            _doc.searchPaths.emplace_back(text);
            return true;
        case Where::START: return notAnObject();
        }
        return true;
    }
    bool Key(const char *str, SizeType length, bool) {
        if (_skip > 0) return true;
        const std::string_view name(str, length);
        switch (_where) {
        case Where::ROOT: _rootKey = firstKeyOf(ROOT_KEYS, name, RootKey::OTHER, _rootSeen); return true;
        case Where::ASSET: _assetKey = firstKeyOf(ASSET_KEYS, name, AssetKey::OTHER, _assetSeen); return true;
        case Where::ASSETS: ++_doc.assetMembers; [[fallthrough]];
        default: _name.assign(name); return true;
        }
    }
    bool StartObject() {
        if (_skip > 0) return ++_skip, true;
        switch (_where) {
        case Where::START: _where = Where::ROOT; return true;
        case Where::ROOT:
            if (_rootKey == RootKey::GROUP_VERSIONS) return _where = Where::GROUPS, true;
            if (_rootKey == RootKey::ASSETS && _doc.withAssets) return _where = Where::ASSETS, true;
            break;
        case Where::GROUPS: _doc.groups.emplace_back(std::move(_name), "0"); break;
        case Where::ASSETS:
            _where = Where::ASSET;
            startAsset();
            _assetSeen = 0;
            _assetKey = AssetKey::OTHER;
            return true;
        default: break;
        }
        _skip = 1;
        return true;
    }
    bool EndObject(SizeType) {
        if (_skip > 0) return --_skip, true;
        switch (_where) {
        case Where::ASSET:
            _where = Where::ASSETS;
            return addAsset();
        case Where::ASSETS:
        case Where::GROUPS: _where = Where::ROOT; return true;
        default: _where = Where::START; return true;
        }
    }
    bool StartArray() {
        if (_skip > 0) return ++_skip, true;
        if (_where == Where::START) return notAnObject();
        if (_where == Where::ROOT && _rootKey == RootKey::SEARCH_PATHS && _doc.withAssets) {
            _where = Where::SEARCH_PATHS;
            return true;
        }
        if (_where == Where::GROUPS) _doc.groups.emplace_back(std::move(_name), "0");
        if (_where == Where::ASSETS && !plainAsset()) return false;
        _skip = 1;
        return true;
    }
    bool EndArray(SizeType) {
        if (_skip > 0) return --_skip, true;
        _where = Where::ROOT; // only the search paths are an array read here
        return true;
    }

private:
    enum class Where : uint8_t { START, ROOT, GROUPS, ASSETS, ASSET, SEARCH_PATHS };

    static std::string_view nameOf(RootKey key) {
        for (const auto &[text, k] : ROOT_KEYS) {
            if (k == key) return text;
        }
        return {};
    }

    bool refuse(std::string why) {
        _doc.refusal = std::move(why);
        return false;
    }
    bool notAnObject() { return refuse("the document is not a JSON object"); }

    bool scalar() {
        if (_skip > 0) return true;
        if (_where == Where::START) return notAnObject();
        if (_where == Where::GROUPS) _doc.groups.emplace_back(std::move(_name), "0");
        if (_where == Where::ASSETS) return plainAsset();
        return true;
    }
    bool integer(bool isInt, int value) {
        if (!scalar()) return false;
        if (_where == Where::ASSET && isInt && _assetKey == AssetKey::SIZE) _asset.size = static_cast<float>(value);
        if (_where == Where::ASSET && isInt && _assetKey == AssetKey::STATE) _asset.downloadState = value;
        return true;
    }
    // Every key of an asset at its default.
    void startAsset() {
        _asset = Manifest::Asset{};
        _asset.downloadState = static_cast<int32_t>(Manifest::DownloadState::UNTRACKED);
        _pathGiven = false;
    }
    // An asset whose value is not an object.
    bool plainAsset() {
        startAsset();
        return addAsset();
    }
    // Every asset's path is checked, a repeated name's too; the first of a name is kept.
    bool addAsset() {
        const std::string &path = _pathGiven ? _asset.path : _name;
        if (!isContainedPath(path) || isManagerFileName(path)) {
            return refuse("unsafe asset path \"" + printable(path) + "\"");
        }
        auto [it, inserted] = _doc.assets.try_emplace(std::move(_name));
        if (inserted) {
            if (!_pathGiven) _asset.path = it->first;
            _asset.member = _doc.assetMembers - 1;
            it->second = std::move(_asset);
        }
        return true;
    }

    Manifest::Document &_doc;
    Where _where{Where::START};
    uint32_t _skip{0}; // depth inside a value nothing is read from
    RootKey _rootKey{RootKey::OTHER};
    uint32_t _rootSeen{0};
    AssetKey _assetKey{AssetKey::OTHER};
    uint32_t _assetSeen{0};
    std::string _name; // of the group or asset member being read
    Manifest::Asset _asset;
    bool _pathGiven{false};
};

// Passes a document on to a writer with a snapshot's changes: the first "updating" of the root,
// and the first "downloadState" of each changed asset's object, replaced whatever their value, or
// appended at the end of their object.
template <typename Writer>
class Rewriter {
public:
    Rewriter(Writer &writer, const std::vector<int32_t> &states, std::optional<bool> updating)
        : _w(writer), _states(states), _updating(updating) {}

    bool Null() { return value([&] { return _w.Null(); }); }
    bool Bool(bool b) { return value([&] { return _w.Bool(b); }); }
    bool Int(int i) { return value([&] { return _w.Int(i); }); }
    bool Uint(unsigned u) { return value([&] { return _w.Uint(u); }); }
    bool Int64(int64_t i) { return value([&] { return _w.Int64(i); }); }
    bool Uint64(uint64_t u) { return value([&] { return _w.Uint64(u); }); }
    bool Double(double d) { return value([&] { return _w.Double(d); }); }
    bool RawNumber(const char *str, SizeType length, bool copy) {
        return value([&] { return _w.RawNumber(str, length, copy); });
    }
    bool String(const char *str, SizeType length, bool copy) {
        return value([&] { return _w.String(str, length, copy); });
    }
    bool Key(const char *str, SizeType length, bool copy) {
        if (_skip > 0) return true;
        const std::string_view name(str, length);
        if (_depth == 1) {
            if (name == KEY_UPDATING && !_updatingSeen) {
                _updatingSeen = true;
                if (_updating) _replace = Replace::UPDATING;
            }
            if (name == KEY_ASSETS && !_assetsSeen) {
                _assetsSeen = true;
                _assetsNext = true;
            }
        } else if (_depth == 2 && _inAssets) {
            const uint32_t member = _member++;
            _pendingState = member < _states.size() ? _states[member] : NO_STATE;
        } else if (_depth == 3 && _inAsset && name == KEY_STATE && !_stateSeen) {
            _stateSeen = true;
            _replace = Replace::STATE;
        }
        return _w.Key(str, length, copy);
    }
    bool StartObject() {
        if (_skip > 0) return ++_skip, true;
        if (_replace != Replace::NONE) return replaced(true);
        if (_depth == 1 && _assetsNext) _inAssets = true;
        if (_depth == 2 && _inAssets && _pendingState != NO_STATE) {
            _inAsset = true;
            _stateSeen = false;
            _assetState = _pendingState;
        }
        _assetsNext = false;
        _pendingState = _depth == 2 ? NO_STATE : _pendingState;
        ++_depth;
        return _w.StartObject();
    }
    bool EndObject(SizeType count) {
        if (_skip > 0) return --_skip, true;
        --_depth;
        if (_depth == 2 && _inAsset) {
            _inAsset = false;
            if (!_stateSeen && !(_w.Key(KEY_STATE.data(), static_cast<SizeType>(KEY_STATE.size())) && _w.Int(_assetState))) return false;
        } else if (_depth == 1 && _inAssets) {
            _inAssets = false;
        } else if (_depth == 0 && _updating && !_updatingSeen) {
            if (!(_w.Key(KEY_UPDATING.data(), static_cast<SizeType>(KEY_UPDATING.size())) && _w.Bool(*_updating))) return false;
        }
        return _w.EndObject(count);
    }
    bool StartArray() {
        if (_skip > 0) return ++_skip, true;
        if (_replace != Replace::NONE) return replaced(true);
        _assetsNext = false;
        _pendingState = NO_STATE;
        ++_depth;
        return _w.StartArray();
    }
    bool EndArray(SizeType count) {
        if (_skip > 0) return --_skip, true;
        --_depth;
        return _w.EndArray(count);
    }

private:
    enum class Replace : uint8_t { NONE, UPDATING, STATE };

    template <typename Emit>
    bool value(Emit &&emit) {
        if (_skip > 0) return true;
        if (_replace != Replace::NONE) return replaced(false);
        _assetsNext = false;
        if (_depth == 2) _pendingState = NO_STATE;
        return emit();
    }
    // The value in place of the one that comes; a container is then left out whole.
    bool replaced(bool container) {
        const Replace which = _replace;
        _replace = Replace::NONE;
        if (container) _skip = 1;
        return which == Replace::UPDATING ? _w.Bool(*_updating) : _w.Int(_assetState);
    }

    Writer &_w;
    const std::vector<int32_t> &_states;
    std::optional<bool> _updating;
    uint32_t _depth{0};
    uint32_t _skip{0};
    Replace _replace{Replace::NONE};
    bool _updatingSeen{false};
    bool _assetsSeen{false};
    bool _assetsNext{false}; // the next value is the root's first "assets"
    bool _inAssets{false};
    uint32_t _member{0};
    int32_t _pendingState{NO_STATE}; // of the asset member whose value comes next
    bool _inAsset{false};
    bool _stateSeen{false};
    int32_t _assetState{0};
};

bool unfinished(int32_t state) {
    return state == static_cast<int32_t>(Manifest::DownloadState::PENDING) ||
           state == static_cast<int32_t>(Manifest::DownloadState::IN_PROGRESS);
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
    _text.reset();
    _memberStates.clear();
    _updatingWrite.reset();
}

void Manifest::parseJSONString(const std::string &content, const std::string &manifestRoot) {
    if (content.empty()) return;
    Document document;
    if (readText(std::make_shared<const std::string>(content), true, document)) {
        _manifestRoot = manifestRoot;
        loadManifest(document);
    }
}

void Manifest::parseFile(const std::string &manifestUrl) {
    Document document;
    if (readFile(manifestUrl, true, document)) {
        const auto slash = manifestUrl.find_last_of("/\\");
        if (slash != std::string::npos) _manifestRoot = manifestUrl.substr(0, slash + 1);
        loadManifest(document);
    }
}

void Manifest::parseVersion(const std::string &versionUrl) {
    Document document;
    if (readFile(versionUrl, false, document)) loadVersion(document);
}

bool Manifest::readFile(const std::string &url, bool withAssets, Document &document) {
    clear();
    dropDocument(); // a failed load never leaves an older document to be read back
    if (!_fileUtils || !_fileUtils->isFileExist(url)) {
        _loadError = "no file " + url;
        return false;
    }
    auto content = std::make_shared<std::string>(_fileUtils->getStringFromFile(url));
    if (content->empty()) {
        OX_LOGD("Fail to retrieve local file content: %s\n", url.c_str());
        _loadError = "the file " + url + " is empty";
        return false;
    }
    return readText(std::move(content), withAssets, document);
}

bool Manifest::readText(std::shared_ptr<const std::string> text, bool withAssets, Document &document) {
    document.withAssets = withAssets;
    // An asset takes some 60 bytes of text at least: room for them all, without growing the table
    // step by step.
    if (withAssets) document.assets.reserve(text->size() / 64);
    DocumentReader reader(document);
    const json::ParseOutcome outcome = json::readBounded(reader, text->data(), text->size());
    if (!document.refusal.empty()) {
        _loadError = document.refusal;
        OX_LOGW("Manifest refused: %s", _loadError.c_str());
    } else if (!outcome.ok()) {
        const size_t offset = outcome.offset;
        const size_t from = offset > 0 ? std::min(offset - 1, text->size()) : 0;
        const std::string around = printable(std::string_view(*text).substr(from, 10));
        char why[160];
        if (outcome.tooDeep) {
            std::snprintf(why, sizeof(why), "nesting deeper than %u levels at offset %zu", json::MAX_NESTING, offset);
            OX_LOGW("File parse error: nesting deeper than %u levels at <%s>", json::MAX_NESTING, around.c_str());
        } else {
            std::snprintf(why, sizeof(why), "not JSON at offset %zu: %s", offset, rapidjson::GetParseError_En(outcome.code));
            OX_LOGW("File parse error %d at <%s>\n", static_cast<int>(outcome.code), around.c_str());
        }
        _loadError = why;
    } else {
        _loadError.clear();
        _text = std::move(text);
        _memberStates.assign(document.assetMembers, NO_STATE);
        _updatingWrite.reset();
        return true;
    }
    dropDocument();
    return false;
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
        _unfinishedAssets = 0;
        _searchPaths.clear();
        _loaded = false;
    }
}

void Manifest::loadVersion(Document &document) {
    auto take = [&](RootKey key, std::string &field) {
        if (auto &text = document.texts[static_cast<size_t>(key)]) field = std::move(*text);
    };
    take(RootKey::MANIFEST_URL, _remoteManifestUrl);
    take(RootKey::VERSION_URL, _remoteVersionUrl);
    take(RootKey::VERSION, _version);
    for (auto &[name, version] : document.groups) {
        if (_groupVer.count(name) != 0) continue;
        _groups.push_back(name);
        _groupVer.emplace(std::move(name), std::move(version));
    }
    take(RootKey::ENGINE_VERSION, _engineVer);
    if (document.updating) _updating = *document.updating;
    _versionLoaded = true;
}

void Manifest::loadManifest(Document &document) {
    loadVersion(document);
    if (auto &url = document.texts[static_cast<size_t>(RootKey::PACKAGE_URL)]) _packageUrl = withSlash(std::move(*url));
    if (_assets.empty()) {
        _assets = std::move(document.assets);
    } else {
        // Assets kept from an earlier document have no member in this one.
        for (auto &[key, asset] : _assets) asset.member = Asset::NO_MEMBER;
        for (auto &node : document.assets) _assets.try_emplace(node.first, std::move(node.second));
    }
    _unfinishedAssets = static_cast<size_t>(
        std::count_if(_assets.begin(), _assets.end(), [](const auto &node) { return unfinished(node.second.downloadState); }));
    for (auto &path : document.searchPaths) _searchPaths.push_back(std::move(path));
    _loaded = true;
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
    forEachDiff(other, [&](const std::string &key, const ManifestAsset &asset, DiffKind kind) {
        diff.emplace(key, AssetDiff{asset, kind});
    });
    return diff;
}

void Manifest::forEachDiff(const Manifest *other, const DiffVisitor &visit) const {
    if (!other) return;
    for (const auto &[key, mine] : _assets) {
        auto it = other->_assets.find(key);
        if (it == other->_assets.end()) {
            visit(key, mine, DiffKind::REMOVED);
        } else if (it->second.md5 != mine.md5) {
            visit(key, it->second, DiffKind::CHANGED);
        }
    }
    for (const auto &[key, theirs] : other->_assets) {
        if (_assets.count(key) == 0) visit(key, theirs, DiffKind::NEW);
    }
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
    if (!_loaded || !_text) return;
    _updatingWrite = updating; // replaces the first "updating" whatever its type, so no second one appears
    _updating = updating;
}

void Manifest::setAssetDownloadState(const std::string &key, DownloadState state) {
    auto found = _assets.find(key);
    if (found == _assets.end()) return;
    Asset &asset = found->second;
    _unfinishedAssets -= unfinished(asset.downloadState) ? 1 : 0;
    asset.downloadState = static_cast<int32_t>(state);
    _unfinishedAssets += unfinished(asset.downloadState) ? 1 : 0;
    if (asset.member < _memberStates.size()) _memberStates[asset.member] = asset.downloadState;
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

Manifest::Snapshot Manifest::snapshot() const {
    Snapshot taken;
    taken._text = _text;
    taken._states = _memberStates;
    taken._updating = _updatingWrite;
    taken._fileUtils = _fileUtils;
    return taken;
}

bool Manifest::Snapshot::writeTo(const std::string &filePath) const {
    const std::string target = _fileUtils ? _fileUtils->getSuitableFOpen(filePath) : filePath;
    const std::string temporary = target + ".saving";
    FILE *out = std::fopen(temporary.c_str(), "wb");
    if (!out) return false;
    bool ok = false;
    {
        std::vector<char> buffer(SAVE_BUFFER);
        rapidjson::FileWriteStream stream(out, buffer.data(), buffer.size());
        rapidjson::PrettyWriter<rapidjson::FileWriteStream> writer(stream);
        if (!_text) {
            ok = writer.Null();
        } else {
            Rewriter<rapidjson::PrettyWriter<rapidjson::FileWriteStream>> rewriter(writer, _states, _updating);
            rapidjson::Reader reader;
            rapidjson::MemoryStream bytes(_text->data(), _text->size());
            ok = !reader.Parse<rapidjson::kParseIterativeFlag>(bytes, rewriter).IsError();
        }
        stream.Flush();
    }
    ok = std::fputc('\n', out) != EOF && ok;
    ok = std::fflush(out) == 0 && std::ferror(out) == 0 && ok;
    ok = std::fclose(out) == 0 && ok;
    if (!ok || std::rename(temporary.c_str(), target.c_str()) != 0) {
        std::remove(temporary.c_str());
        return false;
    }
    return true;
}

std::unique_ptr<Manifest> Manifest::makeReloadTarget() const {
    auto target = std::make_unique<Manifest>();
    // What clear() keeps.
    target->_manifestRoot = _manifestRoot;
    target->_packageUrl = _packageUrl;
    target->_updating = _updating;
    return target;
}

void Manifest::adopt(Manifest &loaded) {
    std::swap(_versionLoaded, loaded._versionLoaded);
    std::swap(_loaded, loaded._loaded);
    std::swap(_updating, loaded._updating);
    _manifestRoot.swap(loaded._manifestRoot);
    _packageUrl.swap(loaded._packageUrl);
    _remoteManifestUrl.swap(loaded._remoteManifestUrl);
    _remoteVersionUrl.swap(loaded._remoteVersionUrl);
    _version.swap(loaded._version);
    _groups.swap(loaded._groups);
    _groupVer.swap(loaded._groupVer);
    _engineVer.swap(loaded._engineVer);
    _assets.swap(loaded._assets);
    std::swap(_unfinishedAssets, loaded._unfinishedAssets);
    _searchPaths.swap(loaded._searchPaths);
    _loadError.swap(loaded._loadError);
    _text.swap(loaded._text);
    _memberStates.swap(loaded._memberStates);
    std::swap(_updatingWrite, loaded._updatingWrite);
}

} // namespace ox::extension
