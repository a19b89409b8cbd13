/*
 * Decides whether a downloaded release feed may be used. The signature is decoded and checked over
 * a message that binds the feed bytes to an application and a channel, and only then is the JSON
 * read and each asset examined. One refused asset refuses the whole feed. The public key is parsed
 * separately beforehand, and failures are returned as texts.
 */
#include "kelvanor-desk/updates/signed_release_feed.hpp"

#include <openssl/evp.h>

#include <algorithm>
#include <memory>

#include <fmt/format.h>

#include "kelvanor-desk-model/util/base64.hpp"
#include "telemetry-lib/util/json_reader.hpp"
#include "telemetry-lib/util/utf8.hpp"

namespace kelvanor::desk {
namespace {

using telemetry::json::Json;

// The encodings of the eight points of small order (and the non-canonical sign variants that
// decode to them). A key or a signature's R among them would let one signature fit many
// messages, so strict verification refuses them.
constexpr std::array<std::string_view, 10> small_order_points_hex = {
    "0100000000000000000000000000000000000000000000000000000000000000",
    "ecffffffffffffffffffffffffffffffffffffffffffffffffffffffffffff7f",
    "0000000000000000000000000000000000000000000000000000000000000000",
    "0000000000000000000000000000000000000000000000000000000000000080",
    "26e8958fc2b227b045c3f489f2ef98f0d5dfac05d3c63339b13802886d53fc05",
    "26e8958fc2b227b045c3f489f2ef98f0d5dfac05d3c63339b13802886d53fc85",
    "c7176a703d4dd84fba3c0b760d10670f2a2053fa2c39ccc64ec7fd7792ac037a",
    "c7176a703d4dd84fba3c0b760d10670f2a2053fa2c39ccc64ec7fd7792ac03fa",
    "0100000000000000000000000000000000000000000000000000000000000080",
    "ecffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffff",
};

// Writes the high half of each byte first, in lower case, so 0x2f becomes "2f". The small-order
// table is spelled the same way, which lets has_small_order compare plain text.
std::string hex_of(const std::uint8_t* bytes, std::size_t count) {
    static constexpr char digits[] = "0123456789abcdef";
    std::string text;
    for (std::size_t i = 0; i < count; ++i) {
        text += digits[bytes[i] >> 4];
        text += digits[bytes[i] & 15];
    }
    return text;
}

// Reads release_public_key_bytes bytes from the pointer without a length to check against, so the
// caller must guarantee that many.
bool has_small_order(const std::uint8_t* point) {
    const std::string hex = hex_of(point, release_public_key_bytes);
    return std::find(small_order_points_hex.begin(), small_order_points_hex.end(), hex) !=
           small_order_points_hex.end();
}

// Strips spaces and the control characters from tab to carriage return, such as the newline at the
// end of a key or signature file. The result is a view into the given text and must not outlive
// it.
std::string_view trimmed(std::string_view text) {
    const auto space = [](char c) { return c == ' ' || (c >= '\t' && c <= '\r'); };
    while (!text.empty() && space(text.front())) {
        text.remove_prefix(1);
    }
    while (!text.empty() && space(text.back())) {
        text.remove_suffix(1);
    }
    return text;
}

// The signature's length must already have been checked, as verify_release_feed does: the
// small-order test reads its leading bytes, the R half, directly.
bool ed25519_verifies(const ReleasePublicKey& key, std::string_view message,
                      const std::vector<std::uint8_t>& signature) {
    if (has_small_order(key.bytes.data()) || has_small_order(signature.data())) {
        return false;
    }
    std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> pkey(
        EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr, key.bytes.data(), key.bytes.size()),
        EVP_PKEY_free);
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context(EVP_MD_CTX_new(),
                                                                    EVP_MD_CTX_free);
    // No digest is named because Ed25519 does its own hashing; OpenSSL expects a null digest here
    // and the whole message in one call. Success is exactly 1, as errors may be negative and would
    // pass a plain truth test.
    if (!pkey || !context ||
        EVP_DigestVerifyInit(context.get(), nullptr, nullptr, nullptr, pkey.get()) != 1) {
        return false;
    }
    // OpenSSL refuses an S that is not below the group order, the other half of strictness.
    return EVP_DigestVerify(context.get(), signature.data(), signature.size(),
                            reinterpret_cast<const unsigned char*>(message.data()),
                            message.size()) == 1;
}

// Only A to Z are folded, so the result does not depend on the locale, and letters outside ASCII
// must match byte for byte.
bool equal_ignoring_ascii_case(std::string_view a, std::string_view b) {
    const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; };
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(),
                                              [&](char x, char y) { return lower(x) == lower(y); });
}

// Both letter cases pass, so whoever compares the digest later has to bring it to one case first.
bool is_sha256_text(std::string_view text) {
    return text.size() == 64 && std::all_of(text.begin(), text.end(), [](char c) {
               return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
           });
}

// The name is later joined to the download address, so separators of either kind are refused. Two
// dots in a row are refused anywhere, which also rules out a name like "a..b".
bool is_plain_file_name(std::string_view name) {
    return name.find('/') == std::string_view::npos && name.find('\\') == std::string_view::npos &&
           name.find("..") == std::string_view::npos;
}

// A member of the wrong type is reported just like an absent one.
std::expected<std::string, std::string> text_member(const Json& object, std::string_view key) {
    const auto found = object.find(key);
    if (found == object.end() || !found->is_string()) {
        return std::unexpected(fmt::format("missing field `{}`", key));
    }
    return found->get<std::string>();
}

std::expected<ReleaseAsset, std::string> read_asset(const Json& value) {
    if (!value.is_object()) {
        return std::unexpected(std::string("an asset is not an object"));
    }
    ReleaseAsset asset;
    // Each key is paired with the field it fills, so a further text member needs only another
    // pair. The first failure ends the reading, and the half-filled asset is dropped.
    for (const auto& [key, field] :
         {std::pair{"PackageId", &asset.package_id}, std::pair{"Version", &asset.version},
          std::pair{"FileName", &asset.file_name}, std::pair{"SHA256", &asset.sha256}}) {
        auto text = text_member(value, key);
        if (!text) {
            return std::unexpected(text.error());
        }
        *field = std::move(*text);
    }
    const auto size = value.find("Size");
    // Negative numbers, fractions and quoted numbers are refused as well, since the size is later
    // compared with an unsigned byte count.
    if (size == value.end() || !size->is_number_unsigned()) {
        return std::unexpected(std::string("missing field `Size`"));
    }
    asset.size = size->get<std::uint64_t>();
    return asset;
}

std::expected<ReleaseFeed, std::string> read_feed(std::string_view bytes) {
    auto value = telemetry::json::read_json(bytes);
    if (!value) {
        return std::unexpected(value.error().text());
    }
    // A root that is not an object is given the end position, so the single test below covers a
    // wrong root as well as an absent member.
    const auto assets = value->is_object() ? value->find("Assets") : value->end();
    if (assets == value->end() || !assets->is_array()) {
        return std::unexpected(std::string("missing field `Assets`"));
    }
    ReleaseFeed feed;
    // A claimed count reserves at most 1 MiB before any asset has read, as every list reader does.
    constexpr std::size_t most_reserved_bytes = std::size_t{1} << 20U;
    feed.assets.reserve(std::min(assets->size(), most_reserved_bytes / sizeof(ReleaseAsset)));
    for (const auto& item : *assets) {
        auto asset = read_asset(item);
        // A feed is never returned with some assets left out: the first unreadable one fails it
        // all.
        if (!asset) {
            return std::unexpected(asset.error());
        }
        feed.assets.push_back(std::move(*asset));
    }
    return feed;
}

// Gives the reason to refuse an asset, or nothing when it passes. The digest comes first, then the
// owner, then the file name, so an asset with several faults reports only the first of these.
std::optional<std::string> asset_refusal(const ReleaseAsset& asset,
                                         std::string_view application_id) {
    if (!is_sha256_text(asset.sha256)) {
        return fmt::format("{} has no SHA-256 in the release feed", asset.file_name);
    }
    if (!equal_ignoring_ascii_case(asset.package_id, application_id)) {
        return fmt::format("{} belongs to {}, not {}", asset.file_name, asset.package_id,
                           application_id);
    }
    if (!is_plain_file_name(asset.file_name)) {
        return fmt::format("{} is not a plain file name", asset.file_name);
    }
    return std::nullopt;
}

}  // namespace

// Text around the key may be white space, but the decoded key must have the exact length.
std::expected<ReleasePublicKey, std::string> parse_release_public_key(std::string_view text) {
    auto bytes = decode_base64(trimmed(text));
    if (!bytes) {
        return std::unexpected(std::string("invalid release public key: not standard base64"));
    }
    if (bytes->size() != release_public_key_bytes) {
        return std::unexpected(std::string("a release public key is 32 bytes"));
    }
    ReleasePublicKey key;
    // The copy has no bound of its own, so the length check above must stay ahead of it.
    std::copy(bytes->begin(), bytes->end(), key.bytes.begin());
    std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> pkey(
        EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr, key.bytes.data(), key.bytes.size()),
        EVP_PKEY_free);
    // A small-order key is turned away when it is loaded; ed25519_verifies repeats the test for
    // keys that were not made here.
    if (!pkey || has_small_order(key.bytes.data())) {
        return std::unexpected(std::string("invalid release public key: not a usable curve point"));
    }
    return key;
}

// The signer must build this text byte for byte. Since the application and channel are part of it,
// a signature made for channel "beta" does not verify for "stable", even over identical feed
// bytes. The feed goes in unchanged, with its white space, so reformatting the JSON breaks the
// signature.
std::string release_feed_signed_message(std::string_view feed_bytes,
                                        std::string_view application_id, std::string_view channel) {
    return fmt::format("{}\nreleases\n{}\n{}\n{}", release_signing_context, application_id, channel,
                       feed_bytes);
}

std::expected<ReleaseFeed, std::string> verify_release_feed(std::string_view feed_bytes,
                                                            std::string_view signature_text,
                                                            const ReleasePublicKey& key,
                                                            std::string_view application_id,
                                                            std::string_view channel) {
    // Invalid UTF-8 is replaced first, so damaged signature text ends as an ordinary error.
    auto signature = decode_base64(trimmed(telemetry::utf8::to_valid_lossy(signature_text)));
    if (!signature) {
        return std::unexpected(std::string("the signature is not base64"));
    }
    // This must come before ed25519_verifies, which reads the start of the signature without
    // checking its size.
    if (signature->size() != release_signature_bytes) {
        return std::unexpected(std::string("the signature has the wrong length"));
    }
    const std::string message = release_feed_signed_message(feed_bytes, application_id, channel);
    // Verification works on the raw bytes, ahead of read_feed, so the JSON reader is not given a
    // feed whose signature fails.
    if (!ed25519_verifies(key, message, *signature)) {
        return std::unexpected(fmt::format("the releases signature for {} ({}) does not match",
                                           application_id, channel));
    }
    auto feed = read_feed(feed_bytes);
    if (!feed) {
        return std::unexpected("invalid release feed: " + feed.error());
    }
    // A valid signature does not excuse an asset: each still has to name this application, carry a
    // digest and have a plain file name.
    for (const auto& asset : feed->assets) {
        if (auto refusal = asset_refusal(asset, application_id)) {
            return std::unexpected(std::move(*refusal));
        }
    }
    return feed;
}

}  // namespace kelvanor::desk
