/*
 * Checks which signed release feeds verify_release_feed accepts and the exact text of its
 * refusals. The tests make their own keys, build a one-asset feed, sign it for a channel and
 * verify it with the public key, the application id and a channel; a feed passes when these match
 * what was signed and its content holds up. The release key parser and the base64 decoder are then
 * tested on their own.
 */
#include "kelvanor-desk/updates/signed_release_feed.hpp"

#include <gtest/gtest.h>

#include <memory>

#include "kelvanor-desk-model/util/base64.hpp"
#include "updates/test_signer.hpp"

namespace kelvanor::desk {
namespace {

using testing::app_id;
using testing::feed_with;
using testing::good_sha;
using testing::TestSigner;

TEST(SignedReleaseFeed, AFeedSignedForItsApplicationAndChannelIsTrusted) {
    TestSigner signer;
    // The package id differs from app_id in case, and the hash has upper-case digits: both must be
    // accepted. The version and the size of 1024 checked below come from feed_with.
    const std::string feed = feed_with("kelvanor", "Kelvanor-0.3.0-full.nupkg",
                                       std::string(32, 'A') + std::string(32, '0'));
    auto trusted = verify_release_feed(feed, signer.sign(feed, "stable"), signer.public_key(),
                                       app_id, "stable");
    ASSERT_TRUE(trusted.has_value()) << trusted.error();
    ASSERT_EQ(trusted->assets.size(), 1u);
    EXPECT_EQ(trusted->assets[0].version, "0.3.0");
    EXPECT_EQ(trusted->assets[0].size, 1024u);
}

TEST(SignedReleaseFeed, RefusesEveryFeedItCannotTrust) {
    TestSigner signer;
    TestSigner stranger;
    const std::string feed = feed_with("Kelvanor", "k.nupkg", good_sha);
    std::string altered = feed;
    // The feed ends in "}]}", so this blanks the brace that closes the asset. The text is no
    // longer valid JSON, yet the expected error is the signature's: the signature is checked
    // before the feed is parsed.
    altered[altered.size() - 3] = ' ';
    const std::string signature = signer.sign(feed, "stable");
    // One byte short of an Ed25519 signature, but valid base64, so the refusal has to come from
    // the length check.
    const std::string short_signature =
        TestSigner::base64(reinterpret_cast<const unsigned char*>(std::string(63, 'x').data()), 63);
    struct Case {
        std::string feed;
        std::string signature;
        std::string channel;
        std::string error;
    };
    // The beta case reuses the stable signature, which fails because the channel is part of the
    // signed message. From the "Assets" case on, the signatures are good, so those refusals come
    // from the feed's content: a wrong shape, a malformed hash, another application's package, or
    // a file name that could lead out of a folder.
    const std::vector<Case> cases = {
        {feed, "not base64!", "stable", "the signature is not base64"},
        {feed, short_signature, "stable", "the signature has the wrong length"},
        {altered, signature, "stable",
         "the releases signature for Kelvanor (stable) does not match"},
        {feed, signature, "beta", "the releases signature for Kelvanor (beta) does not match"},
        {feed, stranger.sign(feed, "stable"), "stable",
         "the releases signature for Kelvanor (stable) does not match"},
        {"{\"Assets\":3}", signer.sign("{\"Assets\":3}", "stable"), "stable",
         "invalid release feed: missing field `Assets`"},
        {feed_with("Kelvanor", "k.nupkg", "abc"),
         signer.sign(feed_with("Kelvanor", "k.nupkg", "abc"), "stable"), "stable",
         "k.nupkg has no SHA-256 in the release feed"},
        {feed_with("Other", "k.nupkg", good_sha),
         signer.sign(feed_with("Other", "k.nupkg", good_sha), "stable"), "stable",
         "k.nupkg belongs to Other, not Kelvanor"},
        {feed_with("Kelvanor", "a..b.nupkg", good_sha),
         signer.sign(feed_with("Kelvanor", "a..b.nupkg", good_sha), "stable"), "stable",
         "a..b.nupkg is not a plain file name"},
        {feed_with("Kelvanor", "sub/k.nupkg", good_sha),
         signer.sign(feed_with("Kelvanor", "sub/k.nupkg", good_sha), "stable"), "stable",
         "sub/k.nupkg is not a plain file name"},
    };
    for (const auto& c : cases) {
        auto result =
            verify_release_feed(c.feed, c.signature, signer.public_key(), app_id, c.channel);
        ASSERT_FALSE(result.has_value()) << c.error;
        EXPECT_EQ(result.error(), c.error);
    }
}

TEST(SignedReleaseFeed, RefusesKeysThatAreNotUsable) {
    // "AAAA" is valid base64 for three bytes, so it gets past the decoding and fails on its
    // length.
    EXPECT_EQ(parse_release_public_key("AAAA").error(), "a release public key is 32 bytes");
    EXPECT_TRUE(
        parse_release_public_key("%%%%").error().starts_with("invalid release public key: "));
    // The identity point: every signature with R = identity and S = 0 would verify for it.
    EXPECT_TRUE(parse_release_public_key("AQAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA=")
                    .error()
                    .starts_with("invalid release public key: "));
}

TEST(Base64, DecodesOnlyTheCanonicalPaddedForm) {
    EXPECT_EQ(decode_base64("aGk="), (std::vector<std::uint8_t>{'h', 'i'}));
    // Empty text decodes to no bytes; it is not an error.
    EXPECT_EQ(decode_base64(""), std::vector<std::uint8_t>{});
    // "aGl=" would give the same two bytes as "aGk=", but its last character has a bit set that
    // belongs to no byte. Refusing it leaves one spelling for each value. The others have missing,
    // misplaced or surplus padding, or a character outside the alphabet.
    for (const char* bad : {"aGk", "aGl=", "a=Gk", "aG==k===", "====", "aGk*"}) {
        EXPECT_FALSE(decode_base64(bad).has_value()) << bad;
    }
}

}  // namespace
}  // namespace kelvanor::desk
