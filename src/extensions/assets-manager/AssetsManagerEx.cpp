#include "extensions/assets-manager/AssetsManagerEx.h"

#include <cerrno>
#include <cstdio>
#include <unordered_set>

#include "base/DeferredReleasePool.h"
#include "base/Log.h"
#include "extensions/assets-manager/ContainedFs.h"
#include "extensions/assets-manager/ManagerInternal.h"
#include "layers/url-session/UrlSession.h"
#include "network/AsyncTaskPool.h"
#include "network/Downloader.h"
#include "base/FileUtils.h"

namespace ox::extension {
namespace {

const char *const VERSION_FILENAME = "version.manifest";
const char *const MANIFEST_FILENAME = "project.manifest";
const char *const TEMP_MANIFEST_FILENAME = "project.manifest.temp";
const char *const STAGING_SUFFIX = "_temp";

// What a server may send: both manifests are read whole into memory, so each has a ceiling (the
// manifest's admits a million assets); an asset's body may be the size its entry gives, with a
// slack for that size being kept as a 32-bit float, or the transfers' own ceiling when the entry
// gives none. A body past its ceiling fails its download, naming the limit.
constexpr uint64_t MAX_VERSION_FILE_BYTES = uint64_t{1} << 20;
constexpr uint64_t MAX_MANIFEST_BYTES = uint64_t{64} << 20;
constexpr uint64_t ASSET_SIZE_SLACK = uint64_t{64} << 10;

AssetsManagerEx *currentManager = nullptr;
AssetsManagerEx::StepObserver stepObserver = nullptr;

std::string adjustPath(std::string path) {
    if (!path.empty() && path.back() != '/') path += '/';
    return path;
}

// Same keys and md5 strings: only then is a staged manifest's progress valid for the remote.
bool sameAssets(const Manifest &a, const Manifest &b) {
    const auto &left = a.getAssets();
    const auto &right = b.getAssets();
    if (left.size() != right.size()) return false;
    for (const auto &[key, asset] : left) {
        auto it = right.find(key);
        if (it == right.end() || it->second.md5 != asset.md5) return false;
    }
    return true;
}

bool removeIfThere(const std::string &path) { return std::remove(path.c_str()) == 0 || errno == ENOENT; }

// The storage folder becomes what the staging folder holds with the files of the storage folder
// the update keeps linked in: every file but the removed ones and the manager's own. Runs on
// queue 2 while the batch's end keeps the engine thread away from the two manifests.
bool linkKeptFiles(const Manifest &local, const Manifest &staged, const std::string &storagePath,
                   const std::string &stagingPath) {
    // A removed asset's file goes unless the new version lists its path under another name. The
    // removed are few where the listed are many: only they are held in a set.
    std::unordered_set<std::string> removed;
    local.forEachDiff(&staged, [&](const std::string &, const ManifestAsset &asset, Manifest::DiffKind kind) {
        if (kind == Manifest::DiffKind::REMOVED) removed.insert(asset.path);
    });
    for (auto it = staged.getAssets().begin(); !removed.empty() && it != staged.getAssets().end(); ++it) {
        removed.erase(it->second.path);
    }
    const std::string storage = storagePath.substr(0, storagePath.size() - 1);
    const std::string staging = stagingPath.substr(0, stagingPath.size() - 1);
    for (const auto &relative : contained::listFiles(storage)) {
        if (removed.count(relative) != 0 || relative == MANIFEST_FILENAME || relative == TEMP_MANIFEST_FILENAME ||
            relative == VERSION_FILENAME || contained::exists(staging, relative)) {
            continue;
        }
        if (!contained::linkInto(storage, staging, relative)) {
            OX_LOGD("AssetsManagerEx : can not keep %s in the new version", relative.c_str());
            return false;
        }
    }
    return true;
}

// A manifest of a million assets takes a while to free: when nothing else holds it, that happens
// on queue 2. Its one reference then moves between the threads inside a shared holder.
void releaseOffThread(IntrusivePtr<Manifest> manifest) {
    if (!manifest || manifest->getRefCount() != 1) return; // it goes with its other holders
    auto held = std::make_shared<IntrusivePtr<Manifest>>(std::move(manifest));
    AsyncTaskPool::getInstance()->getThreadTasks(2)->enqueue([held](void *) {}, nullptr, [held] { *held = nullptr; });
}

} // namespace

uint64_t assetCeiling(float size) {
    return size > 0 ? static_cast<uint64_t>(size) + ASSET_SIZE_SLACK : urlsession::defaultLimits().maxBodyBytes;
}

using Code = EventAssetsManagerEx::EventCode;

const std::string AssetsManagerEx::VERSION_ID = "@version";
const std::string AssetsManagerEx::MANIFEST_ID = "@manifest";

void reportStep(const char *step) {
    if (stepObserver) stepObserver(step);
}

std::string withMd5Query(const std::string &url, const std::string &md5) { return url + "?md5=" + md5; }

struct AssetsManagerEx::Prepared {
    bool resume{false};
    bool emptyDiff{false};
    DownloadUnits units;
    double totalBytes{0};
};

AssetsManagerEx::AssetsManagerEx(const std::string &manifestUrl, const std::string &storagePath) {
    init(manifestUrl, storagePath);
}

AssetsManagerEx::AssetsManagerEx(const std::string &manifestUrl, const std::string &storagePath,
                                 const VersionCompareHandle &handle) {
    _versionCompare = handle;
    init(manifestUrl, storagePath);
}

AssetsManagerEx::~AssetsManagerEx() {
    if (_downloader) {
        _downloader->onTaskError = nullptr;
        _downloader->onTaskProgress = nullptr;
        _downloader->onFileTaskSuccess = nullptr;
    }
    _downloader.reset();
    if (currentManager == this) currentManager = nullptr;
}

AssetsManagerEx *AssetsManagerEx::create(const std::string &manifestUrl, const std::string &storagePath) {
    auto *manager = new (std::nothrow) AssetsManagerEx(manifestUrl, storagePath);
    if (!manager) return nullptr;
    manager->addRef();
    DeferredReleasePool::add(manager);
    return manager;
}

AssetsManagerEx *AssetsManagerEx::getCurrentManager() { return currentManager; }

void AssetsManagerEx::setStepObserver(StepObserver observer) { stepObserver = observer; }

void AssetsManagerEx::init(const std::string &manifestUrl, const std::string &storagePath) {
    currentManager = this;
    char name[64];
    std::snprintf(name, sizeof(name), "__ox_assets_manager_%p", static_cast<void *>(this));
    _eventName = name;
    _fileUtils = FileUtils::getInstance();

    network::DownloaderHints hints;
    hints.countOfMaxProcessingTasks = static_cast<uint32_t>(_maxConcurrentTask);
    hints.timeoutInSeconds = 45;
    hints.tempFileNameSuffix = ".tmp";
    _downloader = std::make_shared<network::Downloader>(hints);
    _downloader->onTaskError = [this](const network::DownloadTask &task, int32_t code, int32_t internal,
                                      const std::string &text) {
        KeepAlive alive(this);
        onError(task, code, internal, text);
    };
    _downloader->onTaskProgress = [this](const network::DownloadTask &task, uint32_t, uint32_t received,
                                         uint32_t expected) {
        KeepAlive alive(this);
        onProgress(static_cast<double>(expected), static_cast<double>(received), task.requestURL, task.identifier);
    };
    _downloader->onFileTaskSuccess = [this](const network::DownloadTask &task) {
        KeepAlive alive(this);
        onSuccess(task.requestURL, task.storagePath, task.identifier);
    };

    setStoragePath(storagePath);
    if (!manifestUrl.empty()) loadLocalManifest(manifestUrl);
}

void AssetsManagerEx::setStoragePath(const std::string &path) {
    _storagePath = adjustPath(path);
    if (_fileUtils) _fileUtils->createDirectory(_storagePath);
    _stagingPath = _storagePath.empty()
                       ? std::string()
                       : _storagePath.substr(0, _storagePath.size() - 1) + STAGING_SUFFIX + "/";
    if (_fileUtils && !_stagingPath.empty()) _fileUtils->createDirectory(_stagingPath);
    _stagedVersionFile = _stagingPath + VERSION_FILENAME;
    _cachedManifestFile = _storagePath + MANIFEST_FILENAME;
    _stagedManifestFile = _stagingPath + TEMP_MANIFEST_FILENAME;
}

// The manifest of the last committed update; one that does not load is deleted.
IntrusivePtr<Manifest> AssetsManagerEx::loadCachedManifest() {
    if (!_fileUtils || !_fileUtils->isFileExist(_cachedManifestFile)) return nullptr;
    IntrusivePtr<Manifest> cached = new (std::nothrow) Manifest(_cachedManifestFile);
    if (cached && !cached->isLoaded()) {
        _fileUtils->removeFile(_cachedManifestFile);
        cached = nullptr;
    }
    return cached;
}

void AssetsManagerEx::adoptCachedManifest(IntrusivePtr<Manifest> cached) {
    if (cached) {
        if (_localManifest->isLoaded() && _localManifest->versionGreater(cached.get(), _versionCompare)) {
            // The application itself brought a newer resource set: the cached update is obsolete.
            contained::removeTree(_storagePath);
            if (_fileUtils) _fileUtils->createDirectory(_storagePath);
        } else {
            _localManifest = cached;
        }
    }
    prepareLocalManifest();
}

bool AssetsManagerEx::loadLocalManifest(const std::string &manifestUrl) {
    if (manifestUrl.empty() || _state != State::NOT_READY) return false;
    _initialManifestUrl = manifestUrl;
    _localManifest = new (std::nothrow) Manifest();
    if (!_localManifest) return false;

    IntrusivePtr<Manifest> cached = loadCachedManifest();
    if (cached && _fileUtils) {
        // Read the initial manifest from the application package, not from the storage folder.
        const auto saved = _fileUtils->getSearchPaths();
        auto trimmed = saved;
        for (const auto &path : cached->getSearchPaths()) {
            for (auto it = trimmed.begin(); it != trimmed.end(); ++it) {
                if (*it == path) {
                    trimmed.erase(it);
                    break;
                }
            }
        }
        _fileUtils->setSearchPaths(trimmed);
        _localManifest->parseFile(_fileUtils->fullPathForFilename(_initialManifestUrl));
        _fileUtils->setSearchPaths(saved);
    } else {
        _localManifest->parseFile(_fileUtils ? _fileUtils->fullPathForFilename(_initialManifestUrl)
                                             : _initialManifestUrl);
    }
    if (_localManifest->isLoaded()) adoptCachedManifest(cached);

    if (!_localManifest->isLoaded()) {
        OX_LOGD("AssetsManagerEx : No local manifest file found error.\n");
        dispatchUpdateEvent(Code::LOCAL_MANIFEST_MISSING, "", _localManifest->getLoadError());
        return false;
    }
    initManifests();
    if (!_initialised) return false;
    _state = State::IDLE;
    return true;
}

bool AssetsManagerEx::loadLocalManifest(Manifest *localManifest, const std::string &storagePath) {
    if (!localManifest || _state != State::NOT_READY || !localManifest->isLoaded()) return false;
    _initialised = true;
    if (!storagePath.empty()) setStoragePath(storagePath);
    _localManifest = localManifest;
    IntrusivePtr<Manifest> cached = loadCachedManifest();
    adoptCachedManifest(cached);
    initManifests();
    if (!_initialised) return false;
    _state = State::IDLE;
    return true;
}

void AssetsManagerEx::initManifests() {
    _initialised = true;
    _stagedManifest = new (std::nothrow) Manifest();
    if (_stagedManifest && _fileUtils && _fileUtils->isFileExist(_stagedManifestFile)) {
        _stagedManifest->parseFile(_stagedManifestFile);
        if (!_stagedManifest->isLoaded()) {
            removeStaging();
            _stagedManifest = nullptr;
            _stagedManifest = new (std::nothrow) Manifest();
        }
    }
    _remoteManifest = new (std::nothrow) Manifest();
    if (!_stagedManifest || !_remoteManifest || !_localManifest) {
        _initialised = false;
        _localManifest = nullptr;
        _stagedManifest = nullptr;
        _remoteManifest = nullptr;
    }
}

void AssetsManagerEx::prepareLocalManifest() {
    _assets = &_localManifest->getAssets();
    _localManifest->prependSearchPaths();
}

void AssetsManagerEx::removeStaging() {
    if (_stagingPath.empty()) return;
    contained::removeTree(_stagingPath);
}

std::string AssetsManagerEx::get(const std::string &key) const {
    if (!_assets) return "";
    auto it = _assets->find(key);
    return it == _assets->end() ? std::string() : _storagePath + it->second.path;
}

void AssetsManagerEx::destroyDownloadedVersion() {
    contained::removeTree(_storagePath);
    removeStaging();
}

void AssetsManagerEx::dispatchUpdateEvent(Code code, const std::string &assetId, const std::string &message,
                                          int curleCode, int curlmCode) {
    switch (code) {
    case Code::UPDATE_AVAILABLE:
        if (_updateEntry == UpdateEntry::CHECK) _updateEntry = UpdateEntry::NONE;
        break;
    case Code::PROGRESS:
    case Code::FILE_UPDATED:
        break;
    default:
        _updateEntry = UpdateEntry::NONE;
        break;
    }
    if (!_eventCallback || currentManager != this) return;
    auto *event = new (std::nothrow) EventAssetsManagerEx(_eventName, this, code, assetId, message, curleCode, curlmCode);
    if (!event) return;
    event->addRef();
    const auto callback = _eventCallback; // the callback may replace itself
    callback(event);
    event->release();
}

bool AssetsManagerEx::guardEntry(const char *what) {
    OX_FAIL_IF(_updateEntry != UpdateEntry::NONE, false, "AssetsManagerEx::%s, updateEntry isn't NONE", what);
    // Why the package's manifest did not load, when it was refused.
    const std::string why = _localManifest ? _localManifest->getLoadError() : std::string();
    if (!_initialised) {
        OX_LOGD("AssetsManagerEx : Manifests uninited.\n");
        dispatchUpdateEvent(Code::LOCAL_MANIFEST_MISSING, "", why);
        return false;
    }
    if (!_localManifest->isLoaded()) {
        OX_LOGD("AssetsManagerEx : No local manifest file found error.\n");
        dispatchUpdateEvent(Code::LOCAL_MANIFEST_MISSING, "", why);
        return false;
    }
    return true;
}

void AssetsManagerEx::checkUpdate() {
    KeepAlive alive(this);
    if (!guardEntry("checkUpdate")) return;
    _updateEntry = UpdateEntry::CHECK;
    switch (_state) {
    case State::FAILED:
        _state = State::IDLE;
        [[fallthrough]];
    case State::IDLE:
    case State::VERSION_PENDING:
        downloadVersion();
        break;
    case State::UPDATE_NEEDED:
        dispatchUpdateEvent(Code::UPDATE_AVAILABLE);
        break;
    case State::CURRENT:
        dispatchUpdateEvent(Code::NO_UPDATE_NEEDED);
        break;
    default:
        break;
    }
}

void AssetsManagerEx::update() {
    KeepAlive alive(this);
    if (!guardEntry("update")) return;
    _updateEntry = UpdateEntry::UPDATE;
    switch (_state) {
    case State::IDLE:
        _state = State::VERSION_PENDING;
        [[fallthrough]];
    case State::VERSION_PENDING:
        downloadVersion();
        break;
    case State::VERSION_FETCHED:
        parseVersion();
        break;
    case State::MANIFEST_PENDING:
        downloadManifest();
        break;
    case State::MANIFEST_FETCHED:
        parseManifest();
        break;
    case State::UPDATE_NEEDED:
    case State::PREPARED:
    case State::FAILED:
        if (_remoteManifest && _remoteManifest->isLoaded()) {
            startUpdate();
        } else {
            _state = State::MANIFEST_PENDING;
            downloadManifest();
        }
        break;
    case State::DOWNLOADING:
    case State::CURRENT:
        _updateEntry = UpdateEntry::NONE;
        break;
    default:
        if (static_cast<int32_t>(_state) == 12) _updateEntry = UpdateEntry::NONE;
        break;
    }
}

void AssetsManagerEx::downloadVersion() {
    if (static_cast<int32_t>(_state) > static_cast<int32_t>(State::VERSION_PENDING)) return;
    const std::string &url = _localManifest->getVersionFileUrl();
    if (url.empty()) {
        OX_LOGD("AssetsManagerEx : No version file found, step skipped\n");
        _state = State::MANIFEST_PENDING;
        downloadManifest();
        return;
    }
    _state = State::FETCHING_VERSION;
    if (_fileUtils) _fileUtils->createDirectory(_stagingPath);
    _downloader->createDownloadTask(url, _stagedVersionFile, VERSION_ID, MAX_VERSION_FILE_BYTES);
}

// A downloaded manifest may be large: it is read on queue 2, and the remote manifest takes over
// what was read on the engine thread, where the step goes on. While it is read the state stays
// fetched, and a second read is not started.
void AssetsManagerEx::readRemote(bool versionOnly, void (AssetsManagerEx::*then)()) {
    if (_readingRemote) return;
    _readingRemote = true;
    if (!_remoteManifest) _remoteManifest = new Manifest();
    // Held by plain shared ownership: the pool copies and drops its functions on its own thread.
    std::shared_ptr<Manifest> loaded = _remoteManifest->makeReloadTarget();
    const std::string file = versionOnly ? _stagedVersionFile : _stagedManifestFile;
    addRef(); // kept alive until the completion has run
    AsyncTaskPool::getInstance()->getThreadTasks(2)->enqueue(
        [this, loaded, then](void *) {
            _readingRemote = false;
            _remoteManifest->adopt(*loaded);
            (this->*then)();
            release();
        },
        nullptr,
        [loaded, file, versionOnly] {
            reportStep(versionOnly ? "read-version" : "read-manifest");
            if (versionOnly) {
                loaded->parseVersion(file);
            } else {
                loaded->parseFile(file);
            }
        });
}

void AssetsManagerEx::parseVersion() {
    if (_state == State::VERSION_FETCHED) readRemote(true, &AssetsManagerEx::afterVersionRead);
}

void AssetsManagerEx::afterVersionRead() {
    if (_state != State::VERSION_FETCHED) return;
    KeepAlive alive(this);
    if (!_remoteManifest->isVersionLoaded()) {
        OX_LOGD("AssetsManagerEx : Fail to parse version file, step skipped\n");
    } else if (endIfNotNewer()) {
        return;
    }
    _state = State::MANIFEST_PENDING;
    downloadManifest();
}

void AssetsManagerEx::downloadManifest() {
    if (_state != State::MANIFEST_PENDING) return;
    const std::string &url = _localManifest->getManifestFileUrl();
    if (url.empty()) {
        OX_LOGD("AssetsManagerEx : No manifest file found, check update failed\n");
        dispatchUpdateEvent(Code::MANIFEST_DOWNLOAD_FAILED);
        _state = State::IDLE;
        return;
    }
    _state = State::FETCHING_MANIFEST;
    if (_fileUtils) _fileUtils->createDirectory(_stagingPath);
    _downloader->createDownloadTask(url, _stagedManifestFile, MANIFEST_ID, MAX_MANIFEST_BYTES);
}

void AssetsManagerEx::parseManifest() {
    if (_state == State::MANIFEST_FETCHED) readRemote(false, &AssetsManagerEx::afterManifestRead);
}

void AssetsManagerEx::afterManifestRead() {
    if (_state != State::MANIFEST_FETCHED) return;
    KeepAlive alive(this);
    if (!_remoteManifest->isLoaded()) {
        OX_LOGD("AssetsManagerEx : Error parsing manifest file, %s", _stagedManifestFile.c_str());
        // The download replaced the staged progress file: put it back so a later run resumes.
        if (_stagedManifest && _stagedManifest->isLoaded()) saveStaged();
        dispatchUpdateEvent(Code::MANIFEST_PARSE_FAILED, "", _remoteManifest->getLoadError());
        _state = State::IDLE;
        return;
    }
    if (endIfNotNewer()) return;
    _state = State::UPDATE_NEEDED;
    if (_updateEntry == UpdateEntry::CHECK) {
        prepareUpdateAsync([this] { dispatchUpdateEvent(Code::UPDATE_AVAILABLE); });
    } else if (_updateEntry == UpdateEntry::UPDATE) {
        prepareUpdateAsync([this] { runPreparedUpdate(); });
        dispatchUpdateEvent(Code::UPDATE_AVAILABLE);
    }
}

// A remote version that is not newer ends the check: nothing to stage.
bool AssetsManagerEx::endIfNotNewer() {
    if (!_localManifest->versionGreaterOrEquals(_remoteManifest.get(), _versionCompare)) return false;
    _state = State::CURRENT;
    removeStaging();
    dispatchUpdateEvent(Code::NO_UPDATE_NEEDED);
    return true;
}

bool AssetsManagerEx::loadRemoteManifest(Manifest *remoteManifest) {
    if (!_initialised || !remoteManifest || !remoteManifest->isLoaded() ||
        static_cast<int32_t>(_state) > static_cast<int32_t>(State::IDLE)) {
        return false;
    }
    KeepAlive alive(this);
    _remoteManifest = remoteManifest;
    if (!endIfNotNewer()) {
        _state = State::UPDATE_NEEDED;
        dispatchUpdateEvent(Code::UPDATE_AVAILABLE);
    }
    return true;
}

void AssetsManagerEx::prepareUpdate() { prepareUpdateAsync(nullptr); }

void AssetsManagerEx::prepareUpdateAsync(const std::function<void()> &after) {
    OX_WARN_FAIL_IF(_state != State::UPDATE_NEEDED, ,
                    "The current state does not need to be updated or is being executed.");
    _state = State::PREPARING;
    _failedAssets.clear();
    _pendingUnits.clear();
    _totalFiles = _filesRemaining = 0;
    _nextCheckpoint = _bytePercent = _filePercent = 0;
    _sizedUnits = 0;
    _totalBytes = _downloadedBytes = 0;
    _resuming = _totalBytesKnown = false;
    _receivedBytesById.clear();
    _receivedSum = 0;

    addRef(); // kept alive until the completion has run
    auto prepared = std::make_shared<Prepared>();
    auto *queue = AsyncTaskPool::getInstance()->getThreadTasks(2);
    queue->enqueue(
        [this, prepared, after](void *) {
            applyPrepared(prepared.get());
            if (!prepared->emptyDiff && after && _state == State::PREPARED) after();
            release();
        },
        nullptr, [this, prepared] { computePrepared(prepared.get()); });
}

// Worker thread: reads the manifests, which the engine thread leaves alone while PREPARING,
// and writes only the staging folder. Every field of the manager changes in applyPrepared.
void AssetsManagerEx::computePrepared(Prepared *prepared) {
    reportStep("prepare");
    Manifest *staged = _stagedManifest.get();
    Manifest *remote = _remoteManifest.get();
    if (staged && staged->isLoaded() && staged->isUpdating() && staged->versionEquals(remote) &&
        sameAssets(*staged, *remote)) {
        staged->saveToFile(_stagedManifestFile);
        staged->genResumeAssetsList(&prepared->units);
        for (auto &[key, unit] : prepared->units) {
            unit.srcUrl = withMd5Query(unit.srcUrl, staged->getAssets().at(key).md5);
            if (unit.size > 0) prepared->totalBytes += unit.size;
        }
        prepared->resume = true;
        return;
    }
    removeStaging();
    contained::makeFolder(_stagingPath);
    bool differs = false;
    _localManifest->forEachDiff(remote, [&](const std::string &key, const ManifestAsset &asset, Manifest::DiffKind kind) {
        differs = true;
        if (kind == Manifest::DiffKind::REMOVED) return;
        prepared->units.emplace(key, DownloadUnit{withMd5Query(remote->getPackageUrl() + asset.path, asset.md5),
                                                  _stagingPath + asset.path, key, asset.size});
        remote->setAssetDownloadState(key, Manifest::DownloadState::PENDING);
        prepared->totalBytes += asset.size;
    });
    if (!differs) {
        prepared->emptyDiff = true;
        return;
    }
    remote->setUpdating(true);
    remote->saveToFile(_stagedManifestFile);
}

void AssetsManagerEx::applyPrepared(Prepared *prepared) {
    if (!prepared->resume) _stagedManifest = _remoteManifest;
    if (prepared->emptyDiff) {
        // Nothing to download: the new version is committed here, on the engine thread.
        _state = State::DOWNLOADING;
        updateSucceed();
        return;
    }
    _pendingUnits = std::move(prepared->units);
    _totalBytes = prepared->totalBytes;
    _resuming = prepared->resume;
    _totalFiles = _filesRemaining = static_cast<int>(_pendingUnits.size());
    _state = State::PREPARED;
}

void AssetsManagerEx::startUpdate() {
    if (_state == State::UPDATE_NEEDED) {
        prepareUpdateAsync([this] { runPreparedUpdate(); });
    } else {
        runPreparedUpdate();
    }
}

void AssetsManagerEx::runPreparedUpdate() {
    if (_state != State::PREPARED) return;
    _totalBytes = 0;
    _state = State::DOWNLOADING;
    _batchEnding = false;
    char text[128];
    if (_resuming) {
        std::snprintf(text, sizeof(text), "Resuming from previous unfinished update, %d files remains to be finished.",
                      _totalFiles);
    } else {
        std::snprintf(text, sizeof(text), "Start to update %d files from remote package.", _totalFiles);
    }
    if (currentManager != this) return;
    dispatchUpdateEvent(Code::PROGRESS, "", text);
    batchDownload();
}

// The commit: the staged manifest (every asset done) is saved as the progress file first, so a
// process ended during the commit resumes with nothing to fetch; the staging folder then becomes
// the storage folder in one exchange. The file work runs on queue 2; installed() ends it on the
// engine thread.
void AssetsManagerEx::updateSucceed() {
    _batchEnding = true;
    const Manifest::Snapshot progress = _stagedManifest->snapshot();
    _stagedManifest->setUpdating(false);
    const Manifest::Snapshot final = _stagedManifest->snapshot();
    ++*_stagedSaves; // the commit writes the progress file last
    auto ok = std::make_shared<bool>(false);
    addRef(); // kept alive until the completion has run
    AsyncTaskPool::getInstance()->getThreadTasks(2)->enqueue(
        [this, ok](void *) {
            installed(*ok);
            release();
        },
        nullptr,
        // The manager keeps both manifests until the completion; no reference is taken here, as the
        // pool copies and drops its functions on its own thread.
        [ok, progress, final, local = _localManifest.get(), staged = _stagedManifest.get(), storagePath = _storagePath,
         stagingPath = _stagingPath, progressFile = _stagedManifestFile, versionFile = _stagedVersionFile] {
            reportStep("commit");
            const bool ready = progress.writeTo(progressFile) && final.writeTo(stagingPath + MANIFEST_FILENAME) &&
                               linkKeptFiles(*local, *staged, storagePath, stagingPath) &&
                               removeIfThere(progressFile) && removeIfThere(versionFile);
            reportStep("before-swap");
            const std::string storage = storagePath.substr(0, storagePath.size() - 1);
            const std::string staging = stagingPath.substr(0, stagingPath.size() - 1);
            if (!ready || !contained::exchange(staging, storage)) return;
            reportStep("after-swap");
            contained::removeTree(stagingPath); // it holds the previous version now
            *ok = true;
        });
}

void AssetsManagerEx::installed(bool ok) {
    KeepAlive alive(this);
    _batchEnding = false;
    if (!ok) {
        OX_LOGD("AssetsManagerEx : can not install the new version in %s", _storagePath.c_str());
        _stagedManifest->setUpdating(true);
        saveStaged(); // keeps the progress for a later start
        _state = State::FAILED;
        dispatchUpdateEvent(Code::UPDATE_INCOMPLETE, "", "Unable to install the new version");
        return;
    }
    IntrusivePtr<Manifest> previous = std::move(_localManifest);
    _localManifest = _stagedManifest;
    _localManifest->setManifestRoot(_storagePath);
    _remoteManifest = nullptr;
    _stagedManifest = new (std::nothrow) Manifest();
    if (_fileUtils) _fileUtils->purgeCachedEntries();
    prepareLocalManifest();
    releaseOffThread(std::move(previous));
    _state = State::CURRENT;
    dispatchUpdateEvent(Code::UPDATE_DONE);
}

} // namespace ox::extension
