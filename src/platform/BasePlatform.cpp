#include "platform/BasePlatform.h"

#include <algorithm>

#include "base/Log.h"

namespace ox {

BasePlatform *BasePlatform::_currentPlatform = nullptr;

BasePlatform::BasePlatform() { _currentPlatform = this; }

BasePlatform::~BasePlatform() {
    if (_currentPlatform == this) {
        _currentPlatform = nullptr;
    }
    _modules.clear();
}

BasePlatform *BasePlatform::getPlatform() {
    // The default platform is made once; after another platform has come and gone it is the
    // current one again (its constructor does not run a second time to say so).
    if (!_currentPlatform) {
        _currentPlatform = createDefaultPlatform();
    }
    return _currentPlatform;
}

void BasePlatform::registerInterface(const OSInterface::Ptr &module) {
    OX_WARN_FAIL_IF(std::find(_modules.begin(), _modules.end(), module) != _modules.end(), ,
                    "Duplicate registration interface");
    _modules.push_back(module);
}

void BasePlatform::exitWith(int32_t exitCode) {
    if (_exitCode == 0) _exitCode = exitCode;
    _endAsked = true;
    exit();
}

void BasePlatform::failAtEnd(int32_t exitCode) {
    if (_exitCode == 0) _exitCode = exitCode;
}

} // namespace ox
