#pragma once
// The track filter's options online while the cloud has offered none for a tab: the track names
// of what the browser holds for the team, one option per name however it is spaced or cased.

#include "kelvanor-desk/orsolt_cloud/cloud_collection_rows.hpp"
#include "kelvanor-desk/orsolt_cloud/cloud_select.hpp"

#include "kelvanor-application/records/cloud_catalog/catalog_resources.hpp"

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace kelvanor::desk {

// The text with its words joined by single spaces and lower-cased; the ends go.
std::string normalize_option_text(std::string_view text);

// A walk over the track names of the team's events, then its track definitions, then its laps,
// resumed where the last call left it.
struct TrackFilterNameWalk {
    std::span<const application::records::cloud_catalog::EventSummary> events;
    std::span<const CloudResourceRow> track_definitions;
    std::span<const CloudResourceRow> laps;
    std::size_t position = 0;
};

// The next track name of the walk, trimmed; blank names and records without a track are passed
// over. None once every list is walked.
std::optional<std::string> next_track_filter_name(TrackFilterNameWalk& walk);

// One option per distinct name, "name:" and the normalised name as value, the first name met
// as label, sorted by lower-cased label.
std::vector<CloudSelectOption> track_name_options(const std::vector<std::string>& names);

// The options from every name of the walk.
std::vector<CloudSelectOption> collect_track_options(TrackFilterNameWalk walk);

}  // namespace kelvanor::desk
