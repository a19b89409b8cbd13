#pragma once
// Per-item steps of the cloud browser over its listings and the downloaded content: the key text
// of each download (sorted and joined into a signature of the downloaded list), the downloads
// whose file is present, and the options of the Downloaded Content filters.

#include <optional>
#include <set>
#include <span>
#include <string>
#include <vector>

#include "kelvanor-desk/orsolt_cloud/cloud_select.hpp"
#include "kelvanor-desk/orsolt_cloud/managed_downloads.hpp"

namespace kelvanor::desk {

// "kind:userId:userName:teamId:teamName:name:trackName" with the kind "trackDefinition", "lap" or
// "outing" and an empty track name when there is none.
std::vector<std::string> download_signature_keys(std::span<const ManagedDownload> downloads);

// The change key of the local listing: the downloads' keys in byte order, joined with "|". The
// same downloads in any order give the same key; no downloads give an empty key.
std::string offline_content_key(std::span<const ManagedDownload> downloads);

// The change key of the Downloaded Content filters: the downloads' key, then "|active:" with the
// signed-in user's id and the active team's id (empty while signed out), then the cached scopes'
// users and teams, whose options come from them too.
std::string downloads_filter_key(std::span<const ManagedDownload> downloads,
                                 std::span<const CachedCloudScope> scopes, std::string_view user_id,
                                 std::string_view team_id);

// The Downloaded Content filters' options, without their all-choices: the distinct track names
// (exact text); the users and the teams of the downloads ("Unknown user", "Unknown team" for an
// empty name), followed by those of the cached scopes (the users with their pictures). Each list is
// sorted by lower-cased label, the signed-in user (the active team) first; of neighbouring options
// with one value only the first stays.
struct DownloadFilterOptions {
    std::vector<CloudSelectOption> tracks;
    std::vector<CloudSelectOption> users;
    std::vector<CloudSelectOption> teams;
};
DownloadFilterOptions download_filter_options(std::span<const ManagedDownload> downloads,
                                              std::span<const CachedCloudScope> scopes,
                                              std::string_view user_id, std::string_view team_id);

// The keys of the downloads whose local path names an existing regular file.
std::set<ManagedResourceKey> present_download_keys(const ManagedDownloads& downloads);

// The downloader as value, its name (or "Unknown user") as label, no avatar.
std::vector<CloudSelectOption> user_filter_options(std::span<const ManagedDownload> downloads);
// The user of each cached scope, in order: id as value, display name as label, and, when the
// user has a picture, an avatar of that name and picture. The email is never shown.
std::vector<CloudSelectOption> user_filter_options_from_entries(
    std::span<const CachedCloudScope> scopes);
// The team of each cached scope, in order: id as value, name as label, and, when the team has a
// logo, an avatar of that name and logo.
std::vector<CloudSelectOption> team_filter_options_from_entries(
    std::span<const CachedCloudScope> scopes);
// The team as value, its name (or "Unknown team") as label, no avatar.
std::vector<CloudSelectOption> team_filter_options(std::span<const OrganizationRef> teams);

}  // namespace kelvanor::desk
