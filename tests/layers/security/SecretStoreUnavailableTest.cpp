#include <gtest/gtest.h>

#include "layers/security/SecretStore.h"

namespace ox::layers {
namespace {

// CTest points the session bus at nowhere for this binary: every call must fail, none may
// pretend to have stored or found anything.
TEST(SecretStoreUnavailableTest, EveryOperationFailsWithoutService) {
    auto store = createSystemSecretStore();
    std::string secret;
    EXPECT_EQ(store->add("svc", "token", "v"), SecretStatus::NOT_AVAILABLE);
    EXPECT_EQ(store->update("svc", "token", "v"), SecretStatus::NOT_AVAILABLE);
    EXPECT_EQ(store->copy("svc", "token", &secret), SecretStatus::NOT_AVAILABLE);
    EXPECT_EQ(store->remove("svc", "token"), SecretStatus::NOT_AVAILABLE);
}

} // namespace
} // namespace ox::layers
