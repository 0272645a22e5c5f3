#pragma once

#include "script/jswrapper/v8/Value.h"

namespace ox::network {
class DownloadTask;
struct DownloaderHints;
} // namespace ox::network

// Downloader settings from a plain object, and download tasks as the plain objects callbacks get.

// All three settings must be present with the right kind; otherwise the hints become 0, 0, ""
// and the result is false.
bool seval_to_DownloaderHints(const se::Value &v, ox::network::DownloaderHints *ret); // NOLINT

// A new plain object with "identifier", "requestURL" and "storagePath".
bool nativevalue_to_se(const ox::network::DownloadTask &from, se::Value *to, se::Object *ctx = nullptr);
bool nativevalue_to_se(const ox::network::DownloadTask &from, se::Value &to, se::Object *ctx = nullptr);
