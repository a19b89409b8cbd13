/*
 * Builds the choices of the track, user and team filters for downloaded items, along with text
 * keys that change when the underlying data does. Users and teams come from two sources, the
 * downloads themselves and the cached scopes; the options of both are put in one list, then
 * sorted, led by the active user or team, and thinned of repeats. The keys join the same fields
 * into one string, so comparing two strings shows whether the options could differ. Another
 * function checks on disk which downloads still have their file.
 */
#include "kelvanor-desk/orsolt_cloud/download_filter_options.hpp"

#include <algorithm>
#include <filesystem>
#include <iterator>

#include "kelvanor-application/uuid.hpp"

namespace kelvanor::desk {
namespace {

const char* key_kind_text(ManagedResourceKind kind) {
    switch (kind) {
        case ManagedResourceKind::TrackDefinition:
            return "trackDefinition";
        case ManagedResourceKind::Lap:
            return "lap";
        case ManagedResourceKind::Outing:
            return "outing";
    }
    // Reached only by a value outside the enumerators; it gives such a value a text as well.
    return "outing";
}

// A file that cannot be examined counts as absent: the error code overload returns false there and
// does not throw.
bool names_regular_file(const std::filesystem::path& path) {
    std::error_code error;
    return std::filesystem::is_regular_file(path, error);
}

// Sorted by lower-cased label with the option of `first` ahead; of neighbouring options with the
// same value, the first stays. An option without value would read as the all-choice: it goes.
void order_with_first(std::vector<CloudSelectOption>& options, std::string_view first) {
    std::erase_if(options, [](const CloudSelectOption& o) { return o.value.empty(); });
    sort_options_by_label(options);
    // Being stable, this keeps the label order on both sides. With Anna, Ben and Cara sorted and
    // Cara active, the result is Cara, Anna, Ben.
    std::stable_partition(options.begin(), options.end(),
                          [&](const CloudSelectOption& o) { return o.value == first; });
    const auto same_value = [](const CloudSelectOption& a, const CloudSelectOption& b) {
        return a.value == b.value;
    };
    // Compares neighbours only, so it has to come after the sort and the partition. The partition
    // has brought all options of `first` together, so exactly one of them is left.
    options.erase(std::unique(options.begin(), options.end(), same_value), options.end());
}

std::vector<CloudSelectOption> distinct_track_names(std::span<const ManagedDownload> downloads) {
    std::vector<CloudSelectOption> tracks;
    for (const ManagedDownload& d : downloads) {
        // Names are compared as exact text, so two spellings of a track that differ in case stay
        // two options. The name serves as the value too.
        const bool listed =
            d.track_name && std::ranges::any_of(tracks, [&](const CloudSelectOption& o) {
                return o.value == *d.track_name;
            });
        if (d.track_name && !d.track_name->empty() && !listed)
            tracks.push_back({.value = *d.track_name, .label = *d.track_name});
    }
    sort_options_by_label(tracks);
    return tracks;
}

}  // namespace

// The active user and team are part of the key because they decide which option comes first.
// Without downloads and scopes, user u1 and team t1 give "|active:u1:t1". Scopes are added in the
// order given, so another order gives another key.
std::string downloads_filter_key(std::span<const ManagedDownload> downloads,
                                 std::span<const CachedCloudScope> scopes, std::string_view user_id,
                                 std::string_view team_id) {
    std::string key = offline_content_key(downloads);
    key += "|active:";
    key += user_id;
    key += ':';
    key += team_id;
    for (const CachedCloudScope& scope : scopes) {
        for (const std::string* part :
             {&scope.user.id, &scope.user.display_name, &scope.team.id, &scope.team.name})
            key += ":" + *part;
        // A new picture of a user or team changes their option, so it changes the key too.
        key += ":" + scope.user.avatar_url.value_or("");
        key += ":" + scope.team.logo_url.value_or("");
    }
    return key;
}

DownloadFilterOptions download_filter_options(std::span<const ManagedDownload> downloads,
                                              std::span<const CachedCloudScope> scopes,
                                              std::string_view user_id, std::string_view team_id) {
    DownloadFilterOptions options{.tracks = distinct_track_names(downloads),
                                  .users = user_filter_options(downloads),
                                  .teams = {}};
    // The options from downloads stand before those from scopes, and both lists may repeat an id;
    // order_with_first below clears up the combined list.
    std::ranges::move(user_filter_options_from_entries(scopes), std::back_inserter(options.users));
    std::vector<OrganizationRef> teams;
    for (const ManagedDownload& d : downloads)
        teams.push_back({.id = d.key.team_id, .name = d.team_name, .logo_url = std::nullopt});
    // Teams known only from downloads carry no logo, so their options have no avatar; the options
    // from scopes bring one where it is known.
    options.teams = team_filter_options(teams);
    std::ranges::move(team_filter_options_from_entries(scopes), std::back_inserter(options.teams));
    order_with_first(options.users, user_id);
    order_with_first(options.teams, team_id);
    return options;
}

// One key for each download, in the order given. A lap named "Lap 4" of user u1 "Ann" in team t1
// "Red" without a track gives "lap:u1:Ann:t1:Red:Lap 4:", the last colon standing before the empty
// track name.
std::vector<std::string> download_signature_keys(std::span<const ManagedDownload> downloads) {
    std::vector<std::string> keys;
    keys.reserve(downloads.size());
    for (const ManagedDownload& d : downloads) {
        std::string key = key_kind_text(d.key.kind);
        for (const std::string* part :
             {&d.key.user_id, &d.user_name, &d.key.team_id, &d.team_name, &d.name})
            key += ":" + *part;
        key += ":" + d.track_name.value_or("");
        keys.push_back(std::move(key));
    }
    return keys;
}

std::string offline_content_key(std::span<const ManagedDownload> downloads) {
    std::vector<std::string> keys = download_signature_keys(downloads);
    // Sorting makes the result independent of the order of the downloads: the same set in another
    // order gives the same key.
    std::stable_sort(keys.begin(), keys.end());
    std::string joined;
    for (std::size_t i = 0; i < keys.size(); ++i) {
        if (i > 0)
            joined += '|';
        joined += keys[i];
    }
    return joined;
}

// Asks the file system about each record at the time of the call, so the result is a snapshot.
// Records without a valid path or without a regular file are left out.
std::set<ManagedResourceKey> present_download_keys(const ManagedDownloads& downloads) {
    std::set<ManagedResourceKey> present;
    for (const ManagedDownload& download : downloads.downloads) {
        const auto path = downloads.local_path(download);
        if (path && names_regular_file(*path))
            present.insert(download.key);
    }
    return present;
}

// Gives one option for each download, repeats included. A missing name changes only the label; the
// value stays the user's id, so filtering still works.
std::vector<CloudSelectOption> user_filter_options(std::span<const ManagedDownload> downloads) {
    std::vector<CloudSelectOption> options;
    options.reserve(downloads.size());
    for (const ManagedDownload& d : downloads)
        options.push_back(
            {.value = d.key.user_id, .label = d.user_name.empty() ? "Unknown user" : d.user_name});
    return options;
}

namespace {

// An entry's choice: its id and name, and an avatar of that name and picture when it has one.
CloudSelectOption entry_option(const std::string& id, const std::string& name,
                               const std::optional<std::string>& picture) {
    CloudSelectOption option{.value = id, .label = name};
    // Without a picture the avatar stays unset, and the choice shows its label alone.
    if (picture)
        option.avatar = CloudAvatar{.text = name, .image_url = picture};
    return option;
}

}  // namespace

std::vector<CloudSelectOption> user_filter_options_from_entries(
    std::span<const CachedCloudScope> scopes) {
    std::vector<CloudSelectOption> options;
    options.reserve(scopes.size());
    for (const CachedCloudScope& scope : scopes)
        options.push_back(
            entry_option(scope.user.id, scope.user.display_name, scope.user.avatar_url));
    return options;
}

std::vector<CloudSelectOption> team_filter_options_from_entries(
    std::span<const CachedCloudScope> scopes) {
    std::vector<CloudSelectOption> options;
    options.reserve(scopes.size());
    for (const CachedCloudScope& scope : scopes)
        options.push_back(entry_option(scope.team.id, scope.team.name, scope.team.logo_url));
    return options;
}

std::vector<CloudSelectOption> team_filter_options(std::span<const OrganizationRef> teams) {
    std::vector<CloudSelectOption> options;
    options.reserve(teams.size());
    for (const OrganizationRef& team : teams)
        options.push_back(
            {.value = team.id, .label = team.name.empty() ? "Unknown team" : team.name});
    return options;
}

}  // namespace kelvanor::desk
