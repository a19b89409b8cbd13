#include "kelvanor-desk/orsolt_cloud/download_filter_options.hpp"

#include <algorithm>
#include <filesystem>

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
    return "outing";
}

bool names_regular_file(const std::filesystem::path& path) {
    std::error_code error;
    return std::filesystem::is_regular_file(path, error);
}

}  // namespace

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
    std::stable_sort(keys.begin(), keys.end());
    std::string joined;
    for (std::size_t i = 0; i < keys.size(); ++i) {
        if (i > 0)
            joined += '|';
        joined += keys[i];
    }
    return joined;
}

std::set<ManagedResourceKey> present_download_keys(const ManagedDownloads& downloads) {
    std::set<ManagedResourceKey> present;
    for (const ManagedDownload& download : downloads.downloads) {
        const auto path = downloads.local_path(download);
        if (path && names_regular_file(*path))
            present.insert(download.key);
    }
    return present;
}

std::vector<CloudSelectOption> user_filter_options(std::span<const ManagedDownload> downloads) {
    std::vector<CloudSelectOption> options;
    options.reserve(downloads.size());
    for (const ManagedDownload& d : downloads)
        options.push_back(
            {.value = d.key.user_id, .label = d.user_name.empty() ? "Unknown user" : d.user_name});
    return options;
}

std::vector<CloudSelectOption> user_filter_options_from_entries(
    std::span<const UserSummary> uploaders) {
    std::vector<CloudSelectOption> options;
    options.reserve(uploaders.size());
    for (const UserSummary& user : uploaders) {
        CloudSelectOption option{.value = user.id, .label = user.display_name};
        if (user.avatar_url)
            option.avatar = CloudAvatar{.text = user.display_name, .image_url = user.avatar_url};
        options.push_back(std::move(option));
    }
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

std::vector<FilterChoice> filter_choices_from_entries(std::span<const FilterChoiceEntry> entries) {
    std::vector<FilterChoice> choices;
    choices.reserve(entries.size());
    for (const FilterChoiceEntry& entry : entries)
        choices.push_back({entry.id, entry.label, entry.extra});
    return choices;
}

std::optional<std::string> kept_filter_selection(const std::optional<std::string>& selected,
                                                 std::span<const FilterChoice> choices) {
    if (!selected)
        return std::nullopt;
    const bool listed = std::any_of(choices.begin(), choices.end(),
                                    [&](const FilterChoice& c) { return c.id == *selected; });
    return listed ? selected : std::nullopt;
}

std::string collection_row_title(const std::optional<std::string>& name) {
    return name.value_or("Unnamed outing");
}

const char* collection_row_background(std::size_t row_index) {
    return row_index % 2 == 0 ? "table_stripe" : "panel";
}

void import_items_for_laps(std::span<const LapImportName> names, std::size_t lap_records,
                           std::vector<LapImportItem>& items) {
    const std::size_t pairs = std::min(names.size(), lap_records);
    for (std::size_t i = 0; i < pairs; ++i)
        items.push_back({.name = names[i].name,
                         .companion = names[i].companion,
                         .lap_record = i,
                         .client_id = application::Uuid::random_v4().to_string()});
}

}  // namespace kelvanor::desk
