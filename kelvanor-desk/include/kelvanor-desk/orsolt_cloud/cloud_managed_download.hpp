#pragma once
// The managed download job: one cloud resource (a track definition, a lap or an outing) brought
// into the managed downloads folder at
// "{environment}/users/{user}/teams/{team}/{collection}/{resource}/content.{extension}", through
// a hidden staging file beside it, and reported as the record the downloads list keeps. A failed
// or cancelled download leaves the folder as it was.

#include "kelvanor-desk/orsolt_cloud/cloud_session.hpp"
#include "kelvanor-desk/orsolt_cloud/cloud_ticket_download.hpp"
#include "kelvanor-desk/orsolt_cloud/managed_downloads.hpp"

#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

namespace kelvanor::desk {

inline constexpr const char* download_cancelled_message = "The download was cancelled.";

struct ManagedDownloadProgress {
    std::string text;
    std::uint32_t per_mille = 0;
    std::optional<std::uint64_t> done;
    std::optional<std::uint64_t> total;
};

struct ManagedDownloadPath {
    std::string relative;  // with "/" between its parts
    std::filesystem::path absolute;
};

// One folder name of a key's part: ASCII letters, digits, "-", "." and "_" kept, every other
// character one "_"; an empty part is "resource".
std::string managed_path_segment(std::string_view text);

// The final place of a resource's file; none when a part of the key names "." or "..".
std::optional<ManagedDownloadPath> managed_download_path(const std::filesystem::path& root,
                                                         const ManagedResourceKey& key,
                                                         std::string_view file_name);

std::expected<ManagedDownload, std::string> run_managed_download(
    CloudSession& session, const orsolt::api::HttpClient& transfer_client,
    const std::filesystem::path& root, const ManagedDownloadRequest& request,
    const orsolt::api::CancelFlag& cancel,
    const std::function<void(ManagedDownloadProgress)>& progress);

}  // namespace kelvanor::desk
