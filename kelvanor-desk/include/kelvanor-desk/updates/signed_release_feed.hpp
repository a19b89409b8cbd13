#pragma once
// The release feed the updater reads, trusted only once its Ed25519 signature has been checked
// with the release public key. The signed message binds the feed to its use: the context label,
// "releases", the application id and the channel, one per line, then the feed's bytes as they
// came. Every asset of a trusted feed names a SHA-256, belongs to the application and has a
// plain file name, so nothing it names can be written outside the download folder.

#include <array>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kelvanor::desk {

inline constexpr std::size_t release_public_key_bytes = 32;
inline constexpr std::size_t release_signature_bytes = 64;
// Opens every signed message; 17 ASCII characters.
inline constexpr std::string_view release_signing_context = "kelvanor-release1";

struct ReleasePublicKey {
    std::array<std::uint8_t, release_public_key_bytes> bytes{};
};

// The key from its text: white space trimmed, standard base64, 32 bytes of a curve point of
// large order. Errors: "invalid release public key: {why}", "a release public key is 32 bytes".
std::expected<ReleasePublicKey, std::string> parse_release_public_key(std::string_view text);

struct ReleaseAsset {
    std::string package_id;
    std::string version;
    std::string file_name;
    std::string sha256;
    std::uint64_t size = 0;
};

struct ReleaseFeed {
    std::vector<ReleaseAsset> assets;
};

// Checks the signature file's text against the feed and reads the feed. The errors are the
// texts the updater shows: "the signature is not base64", "the signature has the wrong length",
// "the releases signature for {id} ({channel}) does not match", "invalid release feed: {why}",
// "{file} has no SHA-256 in the release feed", "{file} belongs to {package}, not {id}",
// "{file} is not a plain file name".
std::expected<ReleaseFeed, std::string> verify_release_feed(std::string_view feed_bytes,
                                                            std::string_view signature_text,
                                                            const ReleasePublicKey& key,
                                                            std::string_view application_id,
                                                            std::string_view channel);

// The message a feed's signature covers.
std::string release_feed_signed_message(std::string_view feed_bytes,
                                        std::string_view application_id, std::string_view channel);

}  // namespace kelvanor::desk
