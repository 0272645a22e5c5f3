#pragma once

#include <memory>
#include <string>

#include "layers/security/SecretStore.h"

namespace ox {

// Answers the game script's account requests that arrive on the script-native bridge: secure
// storage of account values and RS256 signature checks. Replies go back to script as bridge
// events from the engine thread's function queue, never inside the request's own call.
class AccountSecurityBridge {
public:
    static constexpr const char *STORAGE_REQUEST = "mireth417.secure-storage.request";
    static constexpr const char *STORAGE_RESULT = "mireth417.secure-storage.result";
    static constexpr const char *VERIFY_REQUEST = "mireth417.rs256-verify.request";
    static constexpr const char *VERIFY_RESULT = "mireth417.rs256-verify.result";

    // Registers the two listeners once per process, over the desktop's secret service; items
    // are kept under the service applicationId + ".account-center".
    static void install(const std::string &applicationId);

    AccountSecurityBridge(std::shared_ptr<layers::SecretStore> store, const std::string &applicationId);

    // Adds this bridge's listeners to the shared bridge wrapper; the bridge must outlive them.
    void registerListeners();

    // The reply texts for one request argument.
    std::string handleStorageRequest(const std::string &arg) const;
    static std::string handleVerifyRequest(const std::string &arg);

private:
    std::shared_ptr<layers::SecretStore> _store;
    std::string _service;
};

} // namespace ox
