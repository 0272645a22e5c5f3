// Runs against a real gnome-keyring on a private session bus (see CMakeLists.txt).
#include <gtest/gtest.h>

#include "layers/security/SecretStore.h"

namespace ox::layers {
namespace {

const std::string SERVICE = "org.example.game.account-center";

class SecretStoreKeyringTest : public ::testing::Test {
protected:
    void SetUp() override {
        store = createSystemSecretStore();
        for (const char *account : {"token", "other", "binary"}) store->remove(SERVICE, account);
        store->remove("another.service", "token");
    }
    std::unique_ptr<SecretStore> store;
};

TEST_F(SecretStoreKeyringTest, ItemLifeCycle) {
    std::string secret = "unchanged";
    EXPECT_EQ(store->copy(SERVICE, "token", &secret), SecretStatus::ITEM_NOT_FOUND);
    EXPECT_EQ(secret, "unchanged");
    EXPECT_EQ(store->update(SERVICE, "token", "v1"), SecretStatus::ITEM_NOT_FOUND);
    EXPECT_EQ(store->remove(SERVICE, "token"), SecretStatus::ITEM_NOT_FOUND);

    ASSERT_EQ(store->add(SERVICE, "token", "v1"), SecretStatus::OK);
    ASSERT_EQ(store->copy(SERVICE, "token", &secret), SecretStatus::OK);
    EXPECT_EQ(secret, "v1");
    ASSERT_EQ(store->update(SERVICE, "token", "v2 \xC3\xA9"), SecretStatus::OK);
    ASSERT_EQ(store->copy(SERVICE, "token", &secret), SecretStatus::OK);
    EXPECT_EQ(secret, "v2 \xC3\xA9");

    EXPECT_EQ(store->remove(SERVICE, "token"), SecretStatus::OK);
    EXPECT_EQ(store->copy(SERVICE, "token", &secret), SecretStatus::ITEM_NOT_FOUND);
}

TEST_F(SecretStoreKeyringTest, ItemsAreKeyedByServiceAndAccount) {
    ASSERT_EQ(store->add(SERVICE, "token", "mine"), SecretStatus::OK);
    ASSERT_EQ(store->add(SERVICE, "other", "theirs"), SecretStatus::OK);
    ASSERT_EQ(store->add("another.service", "token", "foreign"), SecretStatus::OK);
    std::string secret;
    ASSERT_EQ(store->copy(SERVICE, "token", &secret), SecretStatus::OK);
    EXPECT_EQ(secret, "mine");
    EXPECT_EQ(store->remove(SERVICE, "token"), SecretStatus::OK);
    ASSERT_EQ(store->copy("another.service", "token", &secret), SecretStatus::OK);
    EXPECT_EQ(secret, "foreign");
    ASSERT_EQ(store->copy(SERVICE, "other", &secret), SecretStatus::OK);
    EXPECT_EQ(secret, "theirs");
}

TEST_F(SecretStoreKeyringTest, SecretBytesRoundTripExactly) {
    const std::string bytes("a\0b\xFF", 4);
    ASSERT_EQ(store->add(SERVICE, "binary", bytes), SecretStatus::OK);
    std::string secret;
    ASSERT_EQ(store->copy(SERVICE, "binary", &secret), SecretStatus::OK);
    EXPECT_EQ(secret, bytes);
    ASSERT_EQ(store->add(SERVICE, "binary", ""), SecretStatus::OK);
    ASSERT_EQ(store->copy(SERVICE, "binary", &secret), SecretStatus::OK);
    EXPECT_EQ(secret, "");
}

// An account name with a NUL would reach the service cut short and name another item.
TEST_F(SecretStoreKeyringTest, AccountThatCannotBeAnAttributeIsRefused) {
    ASSERT_EQ(store->add(SERVICE, "token", "kept"), SecretStatus::OK);
    const std::string withNul("token\0x", 7);
    std::string secret;
    EXPECT_EQ(store->copy(SERVICE, withNul, &secret), SecretStatus::BAD_PARAM);
    EXPECT_EQ(store->add(SERVICE, withNul, "clobber"), SecretStatus::BAD_PARAM);
    EXPECT_EQ(store->remove(SERVICE, withNul), SecretStatus::BAD_PARAM);
    EXPECT_EQ(store->copy(SERVICE, "bad \xFF utf8", &secret), SecretStatus::BAD_PARAM);
    ASSERT_EQ(store->copy(SERVICE, "token", &secret), SecretStatus::OK);
    EXPECT_EQ(secret, "kept");
}

} // namespace
} // namespace ox::layers
