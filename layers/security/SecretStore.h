#pragma once

#include <cstdint>
#include <memory>
#include <string>

namespace ox::layers {

// Result codes of secret-store operations; the values are the platform status codes the
// account bridge reasons about.
namespace SecretStatus {
constexpr int32_t OK = 0;
constexpr int32_t ITEM_NOT_FOUND = -25300;
constexpr int32_t BAD_PARAM = -50;
constexpr int32_t DECODE = -26275;
constexpr int32_t NOT_AVAILABLE = -25291; // no secret service answered
} // namespace SecretStatus

// Generic-password items identified by (service, account), one secret each. Secrets are opaque
// bytes; no implementation writes them in the clear or logs them.
class SecretStore {
public:
    virtual ~SecretStore() = default;

    // OK with the item's bytes in *secret, or ITEM_NOT_FOUND, or a failure status.
    virtual int32_t copy(const std::string &service, const std::string &account, std::string *secret) = 0;
    // Replaces an existing item's secret; ITEM_NOT_FOUND when there is none.
    virtual int32_t update(const std::string &service, const std::string &account, const std::string &secret) = 0;
    // Creates the item.
    virtual int32_t add(const std::string &service, const std::string &account, const std::string &secret) = 0;
    // ITEM_NOT_FOUND when there was nothing to delete.
    virtual int32_t remove(const std::string &service, const std::string &account) = 0;
};

// The desktop's Secret Service (through libsecret). Every call fails with NOT_AVAILABLE when no
// service answers on the session bus. The client lives in a module (libox_secret_store.so) that
// the first call loads, so that start-up loads no Secret Service library.
std::unique_ptr<SecretStore> createSystemSecretStore();

} // namespace ox::layers
