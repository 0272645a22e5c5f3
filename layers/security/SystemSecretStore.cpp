#include <mutex>

#include "base/Log.h"
#include "base/SharedModule.h"
#include "layers/security/SecretStore.h"

namespace ox::layers {
namespace {

// Loads the Secret Service module on its first call and hands every call to its store.
class LazySecretStore final : public SecretStore {
public:
    int32_t copy(const std::string &service, const std::string &account, std::string *secret) override {
        SecretStore *store = real();
        return store ? store->copy(service, account, secret) : SecretStatus::NOT_AVAILABLE;
    }
    int32_t update(const std::string &service, const std::string &account, const std::string &secret) override {
        SecretStore *store = real();
        return store ? store->update(service, account, secret) : SecretStatus::NOT_AVAILABLE;
    }
    int32_t add(const std::string &service, const std::string &account, const std::string &secret) override {
        SecretStore *store = real();
        return store ? store->add(service, account, secret) : SecretStatus::NOT_AVAILABLE;
    }
    int32_t remove(const std::string &service, const std::string &account) override {
        SecretStore *store = real();
        return store ? store->remove(service, account) : SecretStatus::NOT_AVAILABLE;
    }

private:
    SecretStore *real() {
        std::call_once(_loaded, [this] {
            using Create = SecretStore *(*)();
            auto create = reinterpret_cast<Create>(loadModuleSymbol("libox_secret_store.so", "oxCreateLibsecretStore"));
            _store.reset(create ? create() : nullptr);
            if (!_store) OX_LOGE("Secret store: the Secret Service client is not available");
        });
        return _store.get();
    }

    std::once_flag _loaded;
    std::unique_ptr<SecretStore> _store;
};

} // namespace

std::unique_ptr<SecretStore> createSystemSecretStore() { return std::make_unique<LazySecretStore>(); }

} // namespace ox::layers
