#pragma once
// Where the updater reads releases from: the feed base address (the build's own unless the
// environment names another), over HTTP(S), trusting a feed only once its
// signature verifies (signed_release_feed.hpp) and a downloaded package only once its size and
// SHA-256 match the trusted feed's. Packages are downloaded into a folder only the current user may
// enter, so nobody can swap the file between the check and its start.

#include <chrono>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "kelvanor-desk/updates/signed_release_feed.hpp"

namespace kelvanor::desk {

inline constexpr std::size_t small_file_limit_bytes = 4'194'304;
inline constexpr std::size_t download_piece_bytes = 262'144;

// The feed's base address: the `KELVANOR_UPDATE_URL` variable when set and valid UTF-8 (also when
// empty), else the build's own; every trailing "/" removed, then "/kelvanor/linux" appended.
// Nothing when neither gives an address (a build made without one passes it empty).
std::optional<std::string> update_feed_address(const char* environment_value,
                                               std::string_view built_in);

struct ReleaseSourceLimits {
    std::chrono::milliseconds small_file_time = std::chrono::seconds(30);
    std::chrono::milliseconds connect_time = std::chrono::seconds(15);
    // A download that moves no byte for this long has stalled.
    std::chrono::milliseconds stall_time = std::chrono::seconds(30);
};

class SignedReleaseSource {
  public:
    SignedReleaseSource(std::string base_address, ReleasePublicKey key,
                        ReleaseSourceLimits limits = {});

    const std::string& base_address() const { return base_; }

    // GET "{base}/{name}" without caches, within the small-file time. Errors:
    // "could not download {name}: {why}", "could not read {name}: {why}", "{name} is too large".
    std::expected<std::string, std::string> fetch_text(std::string_view name) const;

    // "releases.{channel}.json" and its ".sig", verified for the application and channel.
    std::expected<ReleaseFeed, std::string> fetch_feed(std::string_view channel,
                                                       std::string_view application_id) const;

    // Downloads the asset to `path` (the folder must be the caller's private one), reporting
    // each new whole percent, then checks its size and SHA-256; a file that fails is removed.
    std::expected<void, std::string> download_package(
        const ReleaseAsset& asset, const std::filesystem::path& path,
        const std::function<void(std::uint16_t)>& progress) const;

  private:
    std::string base_;
    ReleasePublicKey key_;
    ReleaseSourceLimits limits_;
};

}  // namespace kelvanor::desk
