#pragma once

#include <cstdint>
#include <string>

#include "base/RefCounted.h"

namespace ox::extension {

class AssetsManagerEx;

// One step of a hot update, handed to the script's event callback. It holds a reference on
// its manager, so an event kept after the manager was dropped still reads valid counters.
class EventAssetsManagerEx : public RefCounted {
public:
    enum class EventCode : int32_t {
        LOCAL_MANIFEST_MISSING = 0,
        MANIFEST_DOWNLOAD_FAILED = 1,
        MANIFEST_PARSE_FAILED = 2,
        UPDATE_AVAILABLE = 3,
        NO_UPDATE_NEEDED = 4,
        PROGRESS = 5,
        FILE_UPDATED = 6,
        FILE_FAILED = 7,
        UPDATE_DONE = 8,
        UPDATE_INCOMPLETE = 9,
        UNZIP_FAILED = 10,
    };

    EventAssetsManagerEx(const std::string &eventName, AssetsManagerEx *manager, EventCode code,
                         std::string assetId = "", std::string message = "", int curleCode = 0, int curlmCode = 0);
    ~EventAssetsManagerEx() override;
    EventAssetsManagerEx(const EventAssetsManagerEx &) = delete;
    EventAssetsManagerEx &operator=(const EventAssetsManagerEx &) = delete;

    EventCode getEventCode() const { return _code; }
    int getCURLECode() const { return _curleCode; }
    int getCURLMCode() const { return _curlmCode; }
    const std::string &getMessage() const { return _message; }
    const std::string &getAssetId() const { return _assetId; }
    AssetsManagerEx *getAssetsManagerEx() const { return _manager; }

    bool isResuming() const;
    float getPercent() const;
    float getPercentByFile() const;
    double getDownloadedBytes() const;
    double getTotalBytes() const;
    int getDownloadedFiles() const;
    int getTotalFiles() const;

private:
    EventCode _code;
    AssetsManagerEx *_manager;
    std::string _message;
    std::string _assetId;
    int _curleCode;
    int _curlmCode;
};

} // namespace ox::extension
