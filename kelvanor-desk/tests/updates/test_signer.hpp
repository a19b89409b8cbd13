/*
 * Makes a fresh key pair for each TestSigner and gives out the public key and signatures as base64
 * text ending in a line feed. sign() gets its message from release_feed_signed_message, which
 * binds the feed to an application id and a channel, so tests can sign for the wrong one on
 * purpose. A second TestSigner has a different key and serves as a stranger's.
 */
#pragma once
// An Ed25519 signing key made for a test, signing release feeds the way the release tooling
// does, and a one-asset feed to sign.

#include <openssl/evp.h>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <string_view>

#include "kelvanor-desk/updates/signed_release_feed.hpp"

namespace kelvanor::desk::testing {

inline constexpr std::string_view app_id = "Kelvanor";

// A signing key made for the test, with the public key and base64 helpers around it.
struct TestSigner {
    // The deleter is a function pointer, so it has to be given along with the null key. The
    // pointer frees the key and makes the signer movable but not copyable.
    std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> key{nullptr, EVP_PKEY_free};

    TestSigner() {
        EVP_PKEY* made = nullptr;
        std::unique_ptr<EVP_PKEY_CTX, decltype(&EVP_PKEY_CTX_free)> context(
            EVP_PKEY_CTX_new_id(EVP_PKEY_ED25519, nullptr), EVP_PKEY_CTX_free);
        // EXPECT is used because the ASSERT macros return from their function, which a constructor
        // does not allow.
        EXPECT_EQ(EVP_PKEY_keygen_init(context.get()), 1);
        EXPECT_EQ(EVP_PKEY_keygen(context.get(), &made), 1);
        key.reset(made);
    }

    static std::string base64(const unsigned char* bytes, std::size_t size) {
        // Four characters for each started group of three bytes, plus one for the zero that
        // EVP_EncodeBlock appends. For a signature of 64 bytes that is 4 * 22 + 1 = 89, cut to 88
        // afterwards.
        std::string text(4 * ((size + 2) / 3) + 1, '\0');
        const int written = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(text.data()), bytes,
                                            static_cast<int>(size));
        text.resize(static_cast<std::size_t>(written));
        return text;
    }

    // The 32 key bytes become 44 characters and a line feed, so the parser must accept the line
    // feed at the end.
    std::string public_key_text() const {
        unsigned char bytes[32];
        std::size_t size = sizeof bytes;
        EVP_PKEY_get_raw_public_key(key.get(), bytes, &size);
        return base64(bytes, size) + "\n";
    }

    ReleasePublicKey public_key() const { return *parse_release_public_key(public_key_text()); }

    std::string sign(std::string_view feed, std::string_view channel,
                     std::string_view id = app_id) const {
        const std::string message = release_feed_signed_message(feed, id, channel);
        unsigned char signature[64];
        std::size_t size = sizeof signature;
        std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context(EVP_MD_CTX_new(),
                                                                        EVP_MD_CTX_free);
        // Ed25519 does its own hashing, so no digest is named, and OpenSSL signs the whole message
        // in one call. size goes in as the room in the buffer and comes out as the signature's
        // length.
        EVP_DigestSignInit(context.get(), nullptr, nullptr, nullptr, key.get());
        EVP_DigestSign(context.get(), signature, &size,
                       reinterpret_cast<const unsigned char*>(message.data()), message.size());
        return base64(signature, size) + "\n";
    }
};

// The arguments are put into the JSON unescaped, so they must not contain quotes or backslashes.
// The version is fixed at 0.3.0, which the updater tests count on as the offered release.
inline std::string feed_with(std::string_view package, std::string_view file, std::string_view sha,
                             std::uint64_t size = 1024) {
    return "{\"Assets\":[{\"PackageId\":\"" + std::string(package) +
           "\",\"Version\":\"0.3.0\",\"Type\":\"Full\",\"FileName\":\"" + std::string(file) +
           "\",\"SHA1\":\"\",\"SHA256\":\"" + std::string(sha) +
           "\",\"Size\":" + std::to_string(size) + ",\"NotesMarkdown\":\"\",\"NotesHtml\":\"\"}]}";
}

// Has the form of a SHA-256 in hex, for feeds whose package is not downloaded.
inline const std::string good_sha(64, 'a');

}  // namespace kelvanor::desk::testing
