#include <gtest/gtest.h>

#include "kelvanor-platform/credential_store.hpp"
#include "support/private_keyring.hpp"
#include "support/session_credentials.hpp"

#include <chrono>
#include <future>
#include <string>
#include <thread>

namespace kelvanor::platform {
namespace {

using testing::KeyringStopped;
using testing::NoSessionBus;

// Longer than a person takes to notice an unlock prompt, shorter than the bus's own wait.
constexpr std::chrono::seconds store_answer_delay{12};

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

// A store that is waiting for the user (a keyring to unlock) answers late: the calls wait for it
// and then have its answer, so a token is neither lost on reading nor left unwritten.
TEST_F(CredentialStoreTest, CallsWaitForAStoreThatAnswersLate) {
    const CredentialEntry kept = entry();
    CredentialEntry written = entry();
    written.account += ".written";
    ASSERT_TRUE(store_credential(kept, "kept-token", "").has_value());

    KeyringStopped stopped;
    auto read = std::async(std::launch::async, [&] { return read_credential(kept); });
    auto store =
        std::async(std::launch::async, [&] { return store_credential(written, "new-token", ""); });
    std::this_thread::sleep_for(store_answer_delay);
    stopped.resume();

    const auto was_read = read.get();
    ASSERT_TRUE(was_read.has_value()) << was_read.error().text;
    EXPECT_EQ(was_read->value_or(""), "kept-token");
    const auto was_stored = store.get();
    ASSERT_TRUE(was_stored.has_value()) << was_stored.error().text;
    EXPECT_EQ(read_credential(written)->value_or(""), "new-token");
    ASSERT_TRUE(remove_credential(kept).has_value());
    ASSERT_TRUE(remove_credential(written).has_value());
}

// Each refusal names the attribute and the platform's limit, in the words the store uses for them.
TEST_F(CredentialStoreTest, ValuesOverTheLimitsAreRefusedBeforeTheStoreIsCalled) {
    EXPECT_TRUE(store_credential(entry(), std::string(1280, 'a'), "").has_value());
    // Four-byte characters count as two UTF-16 units each.
    std::string pairs;
    for (int i = 0; i < 641; ++i) {
        pairs += "\xf0\x9f\x8f\x81";
    }
    const struct {
        const char* name;
        CredentialEntry entry;
        std::string secret;
        std::string label;
        const char* text;
    } cases[] = {
        {"a secret of 1281 units", entry(), std::string(1281, 'a'), "",
         "Attribute 'secret' is longer than platform limit of 1280 chars"},
        {"a secret of 641 surrogate pairs", entry(), pairs, "",
         "Attribute 'secret' is longer than platform limit of 1280 chars"},
        {"a user name of 514 characters",
         {"s", std::string(514, 'a')},
         "t",
         "",
         "Attribute 'user name' is longer than platform limit of 513 chars"},
        {"a comment of 257 characters", entry(), "t", std::string(257, 'c'),
         "Attribute 'comment' is longer than platform limit of 256 chars"},
        {"a name of 32768 characters",
         {std::string(32766, 's'), "a"},
         "t",
         "",
         "Attribute 'target name' is longer than platform limit of 32767 chars"},
        {"no account",
         {"s", ""},
         "t",
         "",
         "Attribute target name is invalid: the account and the service cannot be empty"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto refused = store_credential(c.entry, c.secret, c.label);
        ASSERT_FALSE(refused.has_value());
        EXPECT_EQ(refused.error().kind, CredentialStoreError::Kind::invalid_argument);
        EXPECT_EQ(refused.error().text, c.text);
    }
    EXPECT_TRUE(check_credential_limits({std::string(32765, 's'), "a"}, "t", "").has_value())
        << "a name of 32767 characters: the account, a full stop and the service";
    // The refused secret did not replace the stored one.
    EXPECT_EQ(read_credential(entry())->value_or(""), std::string(1280, 'a'));
    ASSERT_TRUE(remove_credential(entry()).has_value());
}

// Entries another program may leave: a second entry of the same service and account cannot be
// told from the first, and a secret whose bytes are no text is no token. Each is refused in the
// store's own words rather than read as no entry; removing takes every match.
TEST_F(CredentialStoreTest, ASecondEntryOrASecretThatIsNoTextIsRefusedNotReadAsNone) {
    const struct {
        const char* name;
        bool stored_first;
        std::string secret;
        const char* content_type;
        CredentialStoreError::Kind kind;
    } cases[] = {
        {"two entries", true, "token-2", "text/plain", CredentialStoreError::Kind::ambiguous},
        {"bytes", false, std::string("\xff\xfe\x00\x01", 4), "application/octet-stream",
         CredentialStoreError::Kind::not_text},
        {"broken text", false,
         "tok\xc3"
         "(en",
         "text/plain", CredentialStoreError::Kind::not_text},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CredentialEntry planted = entry();
        planted.account += std::string(".") + c.name;
        if (c.stored_first) {
            ASSERT_TRUE(store_credential(planted, "token-1", "a test entry").has_value());
        }
        std::string why;
        ASSERT_TRUE(testing::add_session_credential(planted, c.secret, c.content_type, why)) << why;

        const auto read = read_credential(planted);
        ASSERT_FALSE(read.has_value()) << read->value_or("(none)");
        EXPECT_EQ(read.error().kind, c.kind);
        if (c.kind == CredentialStoreError::Kind::not_text) {
            EXPECT_EQ(read.error().text, "Data is not UTF-8 encoded");
        } else {
            EXPECT_TRUE(read.error().text.starts_with("Entry is matched by 2 credentials: "))
                << read.error().text;
            EXPECT_NE(read.error().text.find("\"a test entry\""), std::string::npos);
            EXPECT_NE(read.error().text.find("\"a second test entry\""), std::string::npos);
            EXPECT_EQ(read.error().text.find("token-"), std::string::npos) << "no secret shown";
        }
        ASSERT_TRUE(remove_credential(planted).has_value());
        const auto after = read_credential(planted);
        ASSERT_TRUE(after.has_value()) << after.error().text;
        EXPECT_FALSE(after->has_value());
    }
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
