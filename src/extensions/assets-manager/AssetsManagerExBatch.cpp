// The download batch of an update: queueing, progress, verification, extraction, failures.
#include <cmath>
#include <cstdio>
#include <memory>

#include "base/Log.h"
#include "extensions/assets-manager/AssetsManagerEx.h"
#include "extensions/assets-manager/ContainedFs.h"
#include "extensions/assets-manager/ManagerInternal.h"
#include "extensions/assets-manager/Unpack.h"
#include "network/AsyncTaskPool.h"
#include "network/Downloader.h"

namespace ox::extension {
namespace {

const char *const VERIFY_FAILED = "Asset file verification failed after downloaded";
const char *const SAVE_FAILED = "Unable to save the update progress";
constexpr float CHECKPOINT_INTERVAL = 0.1F;

} // namespace

using Code = EventAssetsManagerEx::EventCode;
using DownloadState = Manifest::DownloadState;

void AssetsManagerEx::downloadFailedAssets() {
    OX_LOGD("AssetsManagerEx : Start update %lu failed assets.\n", static_cast<unsigned long>(_failedAssets.size()));
    // Only a batch that ended with failures is retried; anything else would commit untried units.
    if (_state != State::FAILED || _failedAssets.empty()) return;
    const DownloadUnits units = _failedAssets;
    updateAssets(units);
}

void AssetsManagerEx::cancelUpdate() {
    if (_cancelled) return;
    _cancelled = true;
    const auto tasks = _activeTasks; // aborting reports back later, never inside this loop
    for (const auto &[id, task] : tasks) _downloader->abort(task);
    _activeTasks.clear();
}

void AssetsManagerEx::updateAssets(const DownloadUnits &units) {
    KeepAlive alive(this);
    if (!_initialised) {
        OX_LOGD("AssetsManagerEx : Manifests uninited.\n");
        dispatchUpdateEvent(Code::LOCAL_MANIFEST_MISSING);
        return;
    }
    if (_state == State::DOWNLOADING || !_localManifest->isLoaded() || !_remoteManifest ||
        !_remoteManifest->isLoaded()) {
        return;
    }
    _state = State::DOWNLOADING;
    _batchEnding = false;
    _pendingUnits.clear();
    _receivedBytesById.clear();
    _receivedSum = 0;
    _bytePercent = _filePercent = 0;
    _sizedUnits = 0;
    _totalBytes = _downloadedBytes = 0;
    _totalFiles = _filesRemaining = static_cast<int>(units.size());
    _nextCheckpoint = 0;
    _totalBytesKnown = false;
    if (units.empty()) {
        onDownloadUnitsFinished();
        return;
    }
    _pendingUnits = units;
    batchDownload();
}

void AssetsManagerEx::batchDownload() {
    _waitingIds.clear();
    for (const auto &[id, unit] : _pendingUnits) {
        _waitingIds.push_back(id);
        if (unit.size > 0) {
            _totalBytes += unit.size;
            ++_sizedUnits;
        }
    }
    if (_sizedUnits == _totalFiles) _totalBytesKnown = true;
    queueDowload();
}

void AssetsManagerEx::queueDowload() {
    if (_filesRemaining <= 0 || (_cancelled && _runningTasks <= 0)) {
        onDownloadUnitsFinished();
        return;
    }
    while (_runningTasks < downloadSlots() && !_waitingIds.empty() && !_cancelled) {
        const std::string id = _waitingIds.back();
        _waitingIds.pop_back();
        ++_runningTasks;
        const DownloadUnit &unit = _pendingUnits.at(id);
        // Folders are made below the staging root without following links.
        const bool inStaging = unit.storagePath.compare(0, _stagingPath.size(), _stagingPath) == 0;
        if (!inStaging || !contained::makeParents(_stagingPath, unit.storagePath.substr(_stagingPath.size()))) {
            fileError(id, "Unable to create the folder of " + unit.storagePath);
            return; // fileError queued the next units
        }
        auto task = _downloader->createDownloadTask(unit.srcUrl, unit.storagePath, id, assetCeiling(unit.size));
        if (task) _activeTasks[id] = task; // a refused task was already reported as an error
        if (_stagedManifest) _stagedManifest->setAssetDownloadState(id, DownloadState::IN_PROGRESS);
    }
    if (_nextCheckpoint < _filePercent / 100) {
        saveStaged();
        _nextCheckpoint += CHECKPOINT_INTERVAL;
    }
}

// A manifest of a million assets takes a while to write: it is written from a snapshot on queue 2,
// where saves of the same file run one after the other, in order. A save that a later one
// follows before it starts is left to that one, which writes what it would have and more.
void AssetsManagerEx::saveStaged(void (AssetsManagerEx::*then)(bool saved)) {
    if (!_stagedManifest) {
        if (then) (this->*then)(true);
        return;
    }
    auto snapshot = std::make_shared<const Manifest::Snapshot>(_stagedManifest->snapshot());
    auto saved = std::make_shared<bool>(false);
    const uint64_t generation = ++*_stagedSaves;
    addRef(); // kept alive until the completion has run
    AsyncTaskPool::getInstance()->getThreadTasks(2)->enqueue(
        [this, saved, then, file = _stagedManifestFile](void *) {
            if (!*saved) OX_LOGE("AssetsManagerEx : can not save the update progress to %s", file.c_str());
            if (then) (this->*then)(*saved);
            release();
        },
        nullptr,
        [snapshot, saved, generation, latest = _stagedSaves, file = _stagedManifestFile] {
            if (generation != latest->load()) {
                *saved = true;
                return;
            }
            reportStep("save-progress");
            *saved = snapshot->writeTo(file);
        });
}

void AssetsManagerEx::onProgress(double total, double downloaded, const std::string & /*url*/,
                                 const std::string &customId) {
    if (customId == VERSION_ID || customId == MANIFEST_ID) {
        _bytePercent = total > 0 ? static_cast<float>(100 * downloaded / total) : 0.0F;
        dispatchUpdateEvent(Code::PROGRESS, customId);
        return;
    }
    // The sum over every download's bytes, a first report's not yet in it; kept as the reports
    // come, so a batch of a million files costs no more per report than one of ten.
    auto entry = _receivedBytesById.find(customId);
    const bool first = entry == _receivedBytesById.end();
    if (!first) {
        _receivedSum += downloaded - entry->second;
        entry->second = downloaded;
    }
    _downloadedBytes = _receivedSum;
    if (first) {
        if (_stagedManifest) _stagedManifest->setAssetDownloadState(customId, DownloadState::IN_PROGRESS);
        _receivedBytesById.emplace(customId, downloaded);
        _receivedSum += downloaded;
        auto unit = _pendingUnits.find(customId);
        if (unit != _pendingUnits.end() && unit->second.size == 0) {
            _totalBytes += total;
            ++_sizedUnits;
            if (_sizedUnits >= _totalFiles) _totalBytesKnown = true;
        }
    }
    if (_totalBytesKnown && _state == State::DOWNLOADING && _totalBytes > 0) {
        const auto percent = static_cast<float>(100 * _downloadedBytes / _totalBytes);
        if (std::floor(percent) != std::floor(_bytePercent)) {
            _bytePercent = percent;
            dispatchUpdateEvent(Code::PROGRESS, customId);
        }
    }
}

void AssetsManagerEx::onSuccess(const std::string & /*srcUrl*/, const std::string &storagePath,
                                const std::string &customId) {
    if (customId == VERSION_ID) {
        _state = State::VERSION_FETCHED;
        parseVersion();
        return;
    }
    if (customId == MANIFEST_ID) {
        _state = State::MANIFEST_FETCHED;
        parseManifest();
        return;
    }
    _activeTasks.erase(customId);
    reportStep("download");
    const Manifest *remote = _remoteManifest ? _remoteManifest.get() : nullptr;
    auto asset = remote ? remote->getAssets().find(customId) : decltype(remote->getAssets().end()){};
    if (!remote || asset == remote->getAssets().end()) {
        fileError(customId, VERIFY_FAILED); // nothing to check it against
        return;
    }
    checkDownloadedFile(customId, storagePath, asset->second);
}

// The md5 is computed on the worker; the script's verify callback and the rest of the unit's
// end run back on the engine thread.
void AssetsManagerEx::checkDownloadedFile(const std::string &customId, const std::string &storagePath,
                                          const ManifestAsset &asset) {
    auto matches = std::make_shared<bool>(false);
    addRef();
    AsyncTaskPool::getInstance()->getThreadTasks(2)->enqueue(
        [this, matches, customId, storagePath, asset](void *) {
            if (!*matches) {
                fileError(customId, VERIFY_FAILED);
            } else if (_verifyCallback && !_verifyCallback(storagePath, asset)) {
                fileError(customId, VERIFY_FAILED);
            } else if (asset.compressed) {
                decompressDownloadedZip(customId, storagePath);
            } else {
                fileSuccess(customId, storagePath);
            }
            release();
        },
        nullptr, [matches, storagePath, md5 = asset.md5] { *matches = fileHasMd5(storagePath, md5); });
}

void AssetsManagerEx::decompressDownloadedZip(const std::string &customId, const std::string &storagePath) {
    struct Outcome {
        bool succeeded{false};
        std::string refusal;
    };
    auto outcome = std::make_shared<Outcome>();
    addRef();
    AsyncTaskPool::getInstance()->getThreadTasks(2)->enqueue(
        [this, outcome, customId, storagePath](void *) {
            if (outcome->succeeded) {
                fileSuccess(customId, storagePath);
            } else {
                std::string message = "Unable to decompress file " + storagePath;
                if (!outcome->refusal.empty()) message += ": " + outcome->refusal;
                std::remove(storagePath.c_str());
                dispatchUpdateEvent(Code::UNZIP_FAILED, "", message);
                fileError(customId, message);
            }
            release();
        },
        nullptr, [outcome, storagePath] {
            outcome->succeeded = unpackBesideArchive(storagePath, &outcome->refusal);
            if (outcome->succeeded) reportStep("extract");
            std::remove(storagePath.c_str());
        });
}

void AssetsManagerEx::onError(const network::DownloadTask &task, int errorCode, int errorCodeInternal,
                              const std::string &errorText) {
    if (task.identifier == VERSION_ID) {
        OX_LOGD("AssetsManagerEx : Fail to download version file, step skipped\n");
        _state = State::MANIFEST_PENDING;
        downloadManifest();
        return;
    }
    if (task.identifier == MANIFEST_ID) {
        dispatchUpdateEvent(Code::MANIFEST_DOWNLOAD_FAILED, task.identifier, errorText, errorCode, errorCodeInternal);
        _state = State::FAILED;
        return;
    }
    _activeTasks.erase(task.identifier);
    fileError(task.identifier, errorText, errorCode, errorCodeInternal);
}

void AssetsManagerEx::fileSuccess(const std::string &customId, const std::string & /*storagePath*/) {
    if (_stagedManifest) _stagedManifest->setAssetDownloadState(customId, DownloadState::DONE);
    _failedAssets.erase(customId);
    if (_pendingUnits.count(customId) != 0) {
        --_filesRemaining;
        _filePercent = static_cast<float>(_totalFiles - _filesRemaining) * 100 / static_cast<float>(_totalFiles);
        dispatchUpdateEvent(Code::PROGRESS);
    }
    dispatchUpdateEvent(Code::FILE_UPDATED, customId);
    if (_runningTasks > 0) --_runningTasks;
    queueDowload();
}

void AssetsManagerEx::fileError(const std::string &customId, const std::string &errorText, int errorCode,
                                int errorCodeInternal) {
    auto unit = _pendingUnits.find(customId);
    if (unit != _pendingUnits.end()) {
        --_filesRemaining;
        _failedAssets.emplace(customId, unit->second);
    }
    dispatchUpdateEvent(Code::FILE_FAILED, customId, errorText, errorCode, errorCodeInternal);
    if (_stagedManifest) _stagedManifest->setAssetDownloadState(customId, DownloadState::PENDING);
    if (_runningTasks > 0) --_runningTasks;
    queueDowload();
}

bool AssetsManagerEx::everyUnitDone() const { return _stagedManifest && !_stagedManifest->hasUnfinishedAssets(); }

void AssetsManagerEx::onDownloadUnitsFinished() {
    KeepAlive alive(this);
    // The batch already ended, or its end runs (a late report).
    if (_state != State::DOWNLOADING || _batchEnding) return;
    // A cancelled batch never handed out its waiting units: they count as failed.
    for (const auto &id : _waitingIds) {
        auto unit = _pendingUnits.find(id);
        if (unit != _pendingUnits.end()) _failedAssets.emplace(id, unit->second);
    }
    _waitingIds.clear();
    if (!_failedAssets.empty() || !everyUnitDone()) {
        _batchEnding = true;
        saveStaged(&AssetsManagerEx::batchFailed);
        return;
    }
    updateSucceed(); // saves the progress file first
}

void AssetsManagerEx::batchFailed(bool saved) {
    KeepAlive alive(this);
    _batchEnding = false;
    if (_state != State::DOWNLOADING) return;
    _state = State::FAILED;
    // Without the progress file a later start downloads everything again.
    dispatchUpdateEvent(Code::UPDATE_INCOMPLETE, "", saved ? "" : SAVE_FAILED);
}

} // namespace ox::extension
