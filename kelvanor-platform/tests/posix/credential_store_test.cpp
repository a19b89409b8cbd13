#include <gtest/gtest.h>

#include "kelvanor-platform/credential_store.hpp"
#include "support/private_keyring.hpp"

#include <string>

namespace kelvanor::platform {
namespace {

using testing::NoSessionBus;

class CredentialStoreTest : public ::testing::Test {
  protected:
    void SetUp() override {
        std::string why;
        if (!testing::use_private_keyring(why)) {
            GTEST_SKIP() << "no keyring daemon: " << why;
        }
    }
    // An entry no other test of the process touches.
    CredentialEntry entry() const {
        return {"com.example.kelvanor.test",
                ::testing::UnitTest::GetInstance()->current_test_info()->name()};
    }
};

TEST_F(CredentialStoreTest, StoresReplacesReadsAndRemovesOneEntry) {
    auto first = read_credential(entry());
    ASSERT_TRUE(first.has_value()) << first.error().text;
    EXPECT_FALSE(first->has_value());

    auto first_store = store_credential(entry(), "token-1", "a test entry");
    ASSERT_TRUE(first_store.has_value()) << first_store.error().text;
    ASSERT_TRUE(store_credential(entry(), "token-2 \xc3\xa9", "a test entry").has_value());
    auto stored = read_credential(entry());
    ASSERT_TRUE(stored.has_value()) << stored.error().text;
    EXPECT_EQ(stored->value_or(""), "token-2 \xc3\xa9");

    CredentialEntry other = entry();
    other.account += ".other";
    EXPECT_FALSE(read_credential(other)->has_value());

    ASSERT_TRUE(remove_credential(entry()).has_value());
    EXPECT_FALSE(read_credential(entry())->has_value());
    EXPECT_TRUE(remove_credential(entry()).has_value()) << "removing no entry is success";
}

TEST_F(CredentialStoreTest, ValuesOverTheLimitsAreRefusedBeforeTheStoreIsCalled) {
    EXPECT_TRUE(store_credential(entry(), std::string(1280, 'a'), "").has_value());
    const auto refused = store_credential(entry(), std::string(1281, 'a'), "");
    ASSERT_FALSE(refused.has_value());
    EXPECT_EQ(refused.error().kind, CredentialStoreError::Kind::invalid_argument);
    // Four-byte characters count as two UTF-16 units each.
    std::string pairs;
    for (int i = 0; i < 641; ++i) {
        pairs += "\xf0\x9f\x8f\x81";
    }
    EXPECT_FALSE(store_credential(entry(), pairs, "").has_value());
    EXPECT_FALSE(store_credential({"s", std::string(514, 'a')}, "t", "").has_value());
    EXPECT_FALSE(store_credential({"s", ""}, "t", "").has_value());
    EXPECT_FALSE(store_credential(entry(), "t", std::string(257, 'c')).has_value());
    // The refused secret did not replace the stored one.
    EXPECT_EQ(read_credential(entry())->value_or(""), std::string(1280, 'a'));
    ASSERT_TRUE(remove_credential(entry()).has_value());
}

TEST(CredentialStoreWithoutBus, EveryCallSaysThatNoStoreAnswers) {
    NoSessionBus no_bus;
    const CredentialEntry entry{"com.example.kelvanor.test", "nobus"};
    const auto read = read_credential(entry);
    ASSERT_FALSE(read.has_value());
    EXPECT_EQ(read.error().kind, CredentialStoreError::Kind::unavailable);
    const auto stored = store_credential(entry, "t", "");
    ASSERT_FALSE(stored.has_value());
    EXPECT_EQ(stored.error().kind, CredentialStoreError::Kind::unavailable);
    EXPECT_FALSE(remove_credential(entry).has_value());
}

}  // namespace
}  // namespace kelvanor::platform
