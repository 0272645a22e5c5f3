#include <libsecret/secret.h>

#include <cstring>
#include <new>

#include "base/Log.h"
#include "layers/security/SecretStore.h"

namespace ox::layers {
namespace {

const SecretSchema *itemSchema() {
    static const SecretSchema schema = {
        "org.mireth417.GenericPassword",
        SECRET_SCHEMA_NONE,
        {
            {"service", SECRET_SCHEMA_ATTRIBUTE_STRING},
            {"account", SECRET_SCHEMA_ATTRIBUTE_STRING},
            {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING},
        },
        0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};
    return &schema;
}

// Attributes travel as D-Bus strings: an embedded NUL would silently name another item.
bool isAttribute(const std::string &text) {
    return text.find('\0') == std::string::npos && g_utf8_validate(text.data(), static_cast<gssize>(text.size()), nullptr);
}

// Logs the service's error (never a secret) and maps it to a status.
int32_t failure(const char *what, GError *error) {
    OX_LOGE("Secret store: %s failed: %s", what, error ? error->message : "unknown error");
    if (error) g_error_free(error);
    return SecretStatus::NOT_AVAILABLE;
}

class LibsecretStore final : public SecretStore {
public:
    int32_t copy(const std::string &service, const std::string &account, std::string *secret) override {
        if (!isAttribute(service) || !isAttribute(account)) return SecretStatus::BAD_PARAM;
        GError *error = nullptr;
        SecretValue *value = secret_password_lookup_binary_sync(itemSchema(), nullptr, &error, "service",
                                                                service.c_str(), "account", account.c_str(), nullptr);
        if (error) return failure("lookup", error);
        if (!value) return SecretStatus::ITEM_NOT_FOUND;
        gsize length = 0;
        const gchar *bytes = secret_value_get(value, &length);
        secret->assign(bytes ? bytes : "", bytes ? length : 0);
        secret_value_unref(value);
        return SecretStatus::OK;
    }

    int32_t update(const std::string &service, const std::string &account, const std::string &secret) override {
        std::string existing;
        const int32_t status = copy(service, account, &existing);
        // Wipe the old secret before the buffer goes back to the allocator.
        if (!existing.empty()) explicit_bzero(existing.data(), existing.size());
        if (status != SecretStatus::OK) return status;
        return store(service, account, secret);
    }

    int32_t add(const std::string &service, const std::string &account, const std::string &secret) override {
        return store(service, account, secret);
    }

    int32_t remove(const std::string &service, const std::string &account) override {
        if (!isAttribute(service) || !isAttribute(account)) return SecretStatus::BAD_PARAM;
        GError *error = nullptr;
        const gboolean removed = secret_password_clear_sync(itemSchema(), nullptr, &error, "service", service.c_str(),
                                                            "account", account.c_str(), nullptr);
        if (error) return failure("delete", error);
        return removed ? SecretStatus::OK : SecretStatus::ITEM_NOT_FOUND;
    }

private:
    // The service replaces an item with the same attributes, so one call serves add and update.
    static int32_t store(const std::string &service, const std::string &account, const std::string &secret) {
        if (!isAttribute(service) || !isAttribute(account)) return SecretStatus::BAD_PARAM;
        SecretValue *value = secret_value_new(secret.data(), static_cast<gssize>(secret.size()), "text/plain");
        const std::string label = service + " " + account;
        GError *error = nullptr;
        const gboolean stored =
            secret_password_store_binary_sync(itemSchema(), SECRET_COLLECTION_DEFAULT, label.c_str(), value, nullptr,
                                              &error, "service", service.c_str(), "account", account.c_str(), nullptr);
        secret_value_unref(value);
        if (error || !stored) return failure("store", error);
        return SecretStatus::OK;
    }
};

} // namespace

} // namespace ox::layers

// The module's entry point, looked up by name on the first account request.
extern "C" __attribute__((visibility("default"))) ox::layers::SecretStore *oxCreateLibsecretStore() {
    return new (std::nothrow) ox::layers::LibsecretStore();
}
