#pragma once

#include <curl/curl.h>

namespace ox::urlsession::internal {

// libcurl's process set-up, done once before the first handle.
void ensureCurlInit();
// The share handle holding the cookie store; lives for the process.
CURLSH *cookieShare();

} // namespace ox::urlsession::internal
