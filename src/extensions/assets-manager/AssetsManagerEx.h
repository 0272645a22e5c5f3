#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "base/Ptr.h"
#include "base/RefCounted.h"
#include "extensions/assets-manager/EventAssetsManagerEx.h"
#include "extensions/assets-manager/Manifest.h"

namespace ox {
class FileUtils;
namespace network {
class Downloader;
class DownloadTask;
} // namespace network
} // namespace ox

namespace ox::extension {

// The most bytes a download of an asset whose manifest entry gives this size may bring.
uint64_t assetCeiling(float size);

// Updates the game's resources from a server: compares the local and the remote manifest,
// downloads what changed into a staging folder, checks every file against its md5, extracts
// archives, and swaps the completed staging folder with the storage folder in one step.
class AssetsManagerEx : public RefCounted {
public:
    enum class State : int32_t {
        NOT_READY = 0,
        IDLE = 1,
        VERSION_PENDING = 2,
        FETCHING_VERSION = 3,
        VERSION_FETCHED = 4,
        MANIFEST_PENDING = 5,
        FETCHING_MANIFEST = 6,
        MANIFEST_FETCHED = 7,
        UPDATE_NEEDED = 8,
        PREPARING = 9,
        PREPARED = 10,
        DOWNLOADING = 11,
        CURRENT = 13,
        FAILED = 14,
    };
    enum class UpdateEntry : uint8_t { NONE = 0, CHECK = 1, UPDATE = 2 };

    using VersionCompareHandle = Manifest::VersionCompare;
    using VerifyCallback = std::function<bool(const std::string &, const ManifestAsset &)>;
    using EventCallback = std::function<void(EventAssetsManagerEx *)>;

    static const std::string VERSION_ID;
    static const std::string MANIFEST_ID;

    AssetsManagerEx(const std::string &manifestUrl, const std::string &storagePath);
    AssetsManagerEx(const std::string &manifestUrl, const std::string &storagePath,
                    const VersionCompareHandle &handle);
    ~AssetsManagerEx() override;
    AssetsManagerEx(const AssetsManagerEx &) = delete;
    AssetsManagerEx &operator=(const AssetsManagerEx &) = delete;

    static AssetsManagerEx *create(const std::string &manifestUrl, const std::string &storagePath);
    static AssetsManagerEx *getCurrentManager();

    bool loadLocalManifest(const std::string &manifestUrl);
    bool loadLocalManifest(Manifest *localManifest, const std::string &storagePath);
    bool loadRemoteManifest(Manifest *remoteManifest);

    void checkUpdate();
    void update();
    void prepareUpdate();
    void downloadFailedAssets();
    void cancelUpdate();

    State getState() const { return _state; }
    const std::string &getStoragePath() const { return _storagePath; }
    const Manifest *getLocalManifest() const { return _localManifest.get(); }
    const Manifest *getRemoteManifest() const { return _remoteManifest.get(); }
    const DownloadUnits &getFailedAssets() const { return _failedAssets; }
    bool isResuming() const { return _resuming; }
    double getTotalBytes() const { return _totalBytes; }
    double getDownloadedBytes() const { return _downloadedBytes; }
    int getTotalFiles() const { return _totalFiles; }
    int getDownloadedFiles() const { return _totalFiles - _filesRemaining; }
    int getMaxConcurrentTask() const { return _maxConcurrentTask; }
    // Stored as given; a batch runs at least one download at a time (downloadSlots).
    void setMaxConcurrentTask(int max) { _maxConcurrentTask = max; }
    void setVersionCompareHandle(const VersionCompareHandle &handle) { _versionCompare = handle; }
    void setVerifyCallback(const VerifyCallback &callback) { _verifyCallback = callback; }
    void setEventCallback(const EventCallback &callback) { _eventCallback = callback; }
    std::string get(const std::string &key) const;
    void destroyDownloadedVersion();

    // Named steps of an update are reported here when set, on the thread that takes them:
    // "read-version" and "read-manifest" (a downloaded manifest is read), "prepare", "save-progress",
    // "download" (a file arrived), "extract", "commit", "before-swap" and "after-swap". The
    // crash-safety tests stop the process at them.
    using StepObserver = void (*)(const char *step);
    static void setStepObserver(StepObserver observer);

protected:
    virtual void onError(const network::DownloadTask &task, int errorCode, int errorCodeInternal,
                         const std::string &errorText);
    virtual void onProgress(double total, double downloaded, const std::string &url, const std::string &customId);
    virtual void onSuccess(const std::string &srcUrl, const std::string &storagePath, const std::string &customId);

private:
    // With no slot an update would wait in DOWNLOADING for ever.
    int downloadSlots() const { return _maxConcurrentTask < 1 ? 1 : _maxConcurrentTask; }
    struct Prepared; // what the prepare work computed for the engine thread

    void init(const std::string &manifestUrl, const std::string &storagePath);
    void setStoragePath(const std::string &path);
    void initManifests();
    void prepareLocalManifest();
    IntrusivePtr<Manifest> loadCachedManifest();
    void adoptCachedManifest(IntrusivePtr<Manifest> cached);
    void dispatchUpdateEvent(EventAssetsManagerEx::EventCode code, const std::string &assetId = "",
                             const std::string &message = "", int curleCode = 0, int curlmCode = 0);
    bool guardEntry(const char *what);
    void downloadVersion();
    void parseVersion();
    void afterVersionRead();
    void downloadManifest();
    void parseManifest();
    void afterManifestRead();
    // Reads the downloaded version file or manifest on queue 2 into a manifest that the remote
    // one takes over on the engine thread, then runs `then` there.
    void readRemote(bool versionOnly, void (AssetsManagerEx::*then)());
    bool endIfNotNewer();
    void prepareUpdateAsync(const std::function<void()> &after);
    void computePrepared(Prepared *prepared);
    void applyPrepared(Prepared *prepared);
    void startUpdate();
    void runPreparedUpdate();
    void updateSucceed();
    void installed(bool ok);
    void removeStaging();

    // The download batch.
    void updateAssets(const DownloadUnits &units);
    void batchDownload();
    void queueDowload();
    void fileSuccess(const std::string &customId, const std::string &storagePath);
    void fileError(const std::string &customId, const std::string &errorText, int errorCode = 0,
                   int errorCodeInternal = 0);
    void checkDownloadedFile(const std::string &customId, const std::string &storagePath, const ManifestAsset &asset);
    void decompressDownloadedZip(const std::string &customId, const std::string &storagePath);
    void onDownloadUnitsFinished();
    bool everyUnitDone() const;
    // Writes the progress file on queue 2 from what the staged manifest holds now; then, when
    // given, runs on the engine thread with whether it was written (an error line when not).
    void saveStaged(void (AssetsManagerEx::*then)(bool saved) = nullptr);
    void batchFailed(bool saved);

    std::string _eventName;
    FileUtils *_fileUtils{nullptr};
    State _state{State::NOT_READY};
    std::shared_ptr<network::Downloader> _downloader;
    const Manifest::Assets *_assets{nullptr};
    std::string _storagePath;
    std::string _stagingPath;
    std::string _stagedVersionFile;
    std::string _cachedManifestFile;
    std::string _stagedManifestFile;
    std::string _initialManifestUrl;
    IntrusivePtr<Manifest> _localManifest;
    IntrusivePtr<Manifest> _stagedManifest;
    IntrusivePtr<Manifest> _remoteManifest;
    UpdateEntry _updateEntry{UpdateEntry::NONE};
    DownloadUnits _pendingUnits;
    DownloadUnits _failedAssets;
    std::vector<std::string> _waitingIds;
    bool _resuming{false};
    int _maxConcurrentTask{32};
    int _runningTasks{0};
    float _bytePercent{0};
    float _filePercent{0};
    bool _totalBytesKnown{false};
    int _sizedUnits{0};
    double _totalBytes{0};
    double _downloadedBytes{0};
    std::unordered_map<std::string, double> _receivedBytesById;
    double _receivedSum{0}; // of _receivedBytesById, kept as it changes
    int _totalFiles{0};
    int _filesRemaining{0};
    float _nextCheckpoint{0};
    VersionCompareHandle _versionCompare;
    VerifyCallback _verifyCallback;
    EventCallback _eventCallback;
    bool _initialised{false};
    bool _cancelled{false};
    bool _readingRemote{false}; // a downloaded manifest is being read on queue 2
    bool _batchEnding{false};   // the end of the batch has begun: its save or commit runs
    // Counts the saves of the progress file handed to queue 2 (the commit's too).
    std::shared_ptr<std::atomic<uint64_t>> _stagedSaves = std::make_shared<std::atomic<uint64_t>>(0);
    std::map<std::string, std::shared_ptr<const network::DownloadTask>> _activeTasks;
};

} // namespace ox::extension
