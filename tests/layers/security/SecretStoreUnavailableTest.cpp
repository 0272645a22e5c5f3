#include <gtest/gtest.h>

#include <cstdlib>

#include "layers/security/SecretStore.h"

namespace ox::layers {
namespace {

// With the session bus pointing nowhere every call must fail; none may pretend to have stored
// or found anything.
TEST(SecretStoreUnavailableTest, EveryOperationFailsWithoutService) {
    ::setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/ox-no-bus", 1);
    auto store = createSystemSecretStore();
    std::string secret;
    EXPECT_EQ(store->add("svc", "token", "v"), SecretStatus::NOT_AVAILABLE);
    EXPECT_EQ(store->update("svc", "token", "v"), SecretStatus::NOT_AVAILABLE);
    EXPECT_EQ(store->copy("svc", "token", &secret), SecretStatus::NOT_AVAILABLE);
    EXPECT_EQ(store->remove("svc", "token"), SecretStatus::NOT_AVAILABLE);
}

} // namespace
} // namespace ox::layers
