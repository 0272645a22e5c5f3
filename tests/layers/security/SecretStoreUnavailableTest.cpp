#include <gtest/gtest.h>

#include <cstdlib>

#include "layers/security/SecretStore.h"
#include "support/LoadedLibraries.h"

namespace ox::layers {
namespace {

// With the session bus pointing nowhere every call must fail; none may pretend to have stored
// or found anything.
// The Secret Service client is loaded by the first request, not before.
TEST(SecretStoreUnavailableTest, EveryOperationFailsWithoutService) {
    ::setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/ox-no-bus", 1);
    auto store = createSystemSecretStore();
    EXPECT_FALSE(test::isLibraryLoaded("libsecret-1"));
    std::string secret;
    EXPECT_EQ(store->add("svc", "token", "v"), SecretStatus::NOT_AVAILABLE);
    EXPECT_TRUE(test::isLibraryLoaded("libsecret-1"));
    EXPECT_EQ(store->update("svc", "token", "v"), SecretStatus::NOT_AVAILABLE);
    EXPECT_EQ(store->copy("svc", "token", &secret), SecretStatus::NOT_AVAILABLE);
    EXPECT_EQ(store->remove("svc", "token"), SecretStatus::NOT_AVAILABLE);
}

} // namespace
} // namespace ox::layers
