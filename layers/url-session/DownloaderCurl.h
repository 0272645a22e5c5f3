#pragma once

#include <functional>
#include <memory>
#include <string>

#include "layers/url-session/DownloaderTypes.h"

namespace ox::network {

// The downloader backend over libcurl: one multi handle on a worker thread per
// downloader. Its start queue and task records live on the engine thread, where
// every report is delivered (through postToEngine); no report comes after the
// destructor, which stops the transfers. A file task's body grows in
// "<destination><suffix>" and is renamed onto the destination; an aborted or
// failed one keeps it with a resume record and continues from it when the
// server still holds the same version. A failed one also leaves a copy named by
// its URL in the writable folder ("<hash of the URL><suffix>"), which a task for
// that URL continues from when its destination has no partial file beside it.
class DownloaderCurl : public IDownloaderImpl {
public:
    using PostToEngine = std::function<void(std::function<void()>)>;

    // writablePath ends with "/": relative storage paths and the marker list live
    // there.
    DownloaderCurl(const DownloaderHints &hints, std::string writablePath, PostToEngine postToEngine);
    ~DownloaderCurl() override;

    IDownloadTask *createCoTask(std::shared_ptr<const DownloadTask> &task) override;
    void abort(const std::unique_ptr<IDownloadTask> &platformTask) override;

    struct State;

private:
    std::shared_ptr<State> _state;
};

// File-task URLs: the characters ` # % ^ { } " [ ] | \ < > and space are
// percent-encoded; a % that already starts an escape (%XX) stays.
std::string escapeDownloadUrl(const std::string &url);

} // namespace ox::network
