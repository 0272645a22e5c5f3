#pragma once

#include <cstdint>

#include "layers/url-session/UrlSession.h"

namespace ox::test {

// The transfers' default deadline and body ceiling, lowered for a test and given back after it,
// so that a test reaches them in a moment and with little memory.
class LoweredLimits {
public:
    LoweredLimits(double deadlineSeconds, uint64_t maxBodyBytes) : _saved(urlsession::defaultLimits()) {
        urlsession::setDefaultLimits({deadlineSeconds, maxBodyBytes});
    }
    ~LoweredLimits() { urlsession::setDefaultLimits(_saved); }
    LoweredLimits(const LoweredLimits &) = delete;
    LoweredLimits &operator=(const LoweredLimits &) = delete;

private:
    urlsession::TransferLimits _saved;
};

} // namespace ox::test
