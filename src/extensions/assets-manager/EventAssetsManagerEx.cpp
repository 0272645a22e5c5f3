#include "extensions/assets-manager/EventAssetsManagerEx.h"

#include <utility>

#include "extensions/assets-manager/AssetsManagerEx.h"

namespace ox::extension {

EventAssetsManagerEx::EventAssetsManagerEx(const std::string & /*eventName*/, AssetsManagerEx *manager,
                                           EventCode code, std::string assetId, std::string message, int curleCode,
                                           int curlmCode)
    : _code(code), _manager(manager), _message(std::move(message)), _assetId(std::move(assetId)),
      _curleCode(curleCode), _curlmCode(curlmCode) {
    if (_manager) _manager->addRef();
}

EventAssetsManagerEx::~EventAssetsManagerEx() {
    if (_manager) _manager->release();
}

bool EventAssetsManagerEx::isResuming() const { return _manager && _manager->isResuming(); }

// Totals of 0 (nothing sized, nothing to fetch) read as 0 rather than a division by zero.
float EventAssetsManagerEx::getPercent() const {
    if (!_manager || _manager->getTotalBytes() <= 0) return 0.0F;
    return static_cast<float>(_manager->getDownloadedBytes() / _manager->getTotalBytes());
}

float EventAssetsManagerEx::getPercentByFile() const {
    if (!_manager || _manager->getTotalFiles() <= 0) return 0.0F;
    return static_cast<float>(_manager->getDownloadedFiles()) / static_cast<float>(_manager->getTotalFiles());
}

double EventAssetsManagerEx::getDownloadedBytes() const { return _manager ? _manager->getDownloadedBytes() : 0; }
double EventAssetsManagerEx::getTotalBytes() const { return _manager ? _manager->getTotalBytes() : 0; }
int EventAssetsManagerEx::getDownloadedFiles() const { return _manager ? _manager->getDownloadedFiles() : 0; }
int EventAssetsManagerEx::getTotalFiles() const { return _manager ? _manager->getTotalFiles() : 0; }

} // namespace ox::extension
