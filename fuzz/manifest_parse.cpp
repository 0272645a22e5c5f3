// Arbitrary bytes as a hot-update manifest, then a diff against a small fixed one: no crash,
// and every path an accepted manifest holds stays below its root.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "FuzzCheck.h"
#include "base/Log.h"
#include "base/Ptr.h"
#include "extensions/assets-manager/Manifest.h"
#include "extensions/assets-manager/PathRule.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    using ox::extension::Manifest;
    ox::Log::slogLevel = -1; // invalid input is the common case; its log lines are not wanted
    const std::string text(reinterpret_cast<const char *>(data), size);
    ox::IntrusivePtr<Manifest> manifest = new Manifest(text, "/root/");
    ox::fuzz::verdict(manifest->isLoaded());
    if (!manifest->isLoaded()) return 0;
    for (const auto &[key, asset] : manifest->getAssets()) {
        if (!ox::extension::isContainedPath(asset.path) || ox::extension::isManagerFileName(asset.path)) std::abort();
    }
    for (const auto &path : manifest->getSearchPaths()) {
        if (path.compare(0, 6, "/root/") != 0 || !ox::extension::isContainedPath(path.substr(1))) std::abort();
    }
    static ox::IntrusivePtr<Manifest> other =
        new Manifest(R"({"version":"1.0","assets":{"a":{"md5":"1"},"b":{"md5":"2"}}})", "/other/");
    const auto diff = other->genDiff(manifest.get());
    const auto back = manifest->genDiff(other.get());
    if (diff.size() != back.size()) std::abort();
    manifest->setAssetDownloadState("a", Manifest::DownloadState::DONE);
    manifest->setUpdating(true);
    ox::extension::DownloadUnits units;
    manifest->genResumeAssetsList(&units);
    manifest->versionGreater(other.get(), nullptr);
    return 0;
}
