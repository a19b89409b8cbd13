#pragma once
// How the cloud browser browses one of its three collections (track definitions, laps, outings):
// search text, track filter, the tag filter and date range of laps and outings, and the sort.

#include "kelvanor-desk/orsolt_cloud/cloud_select.hpp"

#include "telemetry-lib/cloud/offline_filter.hpp"

#include "ui-framework/scroll_handle.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace kelvanor::desk {

enum class CollectionKind : std::uint8_t { track_definitions = 0, laps = 1, outings = 2 };
inline constexpr std::size_t collection_count = 3;

// A single-line text input as the browser reads it.
struct SearchInput {
    std::string placeholder;
    std::string text;
};

// A list of options of which several can be chosen.
struct ChoiceListState {
    std::vector<CloudSelectOption> options;
    std::vector<std::string> chosen;
};

// The tag filter of laps and outings.
struct ExtraFilter {
    ChoiceListState state;
    std::vector<CloudSelectOption> options;
    std::vector<std::string> chosen;
};

using DateRangeFilterState = telemetry::DateRangeFilter;

struct CollectionBrowseState {
    CollectionKind kind = CollectionKind::track_definitions;
    SearchInput search;
    CloudSelect track_select;
    std::optional<std::string> track_filter_value;
    std::optional<ExtraFilter> extra_filter;         // laps and outings
    std::optional<DateRangeFilterState> date_range;  // laps and outings
    std::string sort_key;
    bool sort_descending = true;
    kui::ScrollHandle scroll;
    std::optional<std::string> filter_value;
    std::uint64_t request_counter = 0;

    // The state a collection starts with. A kind other than 0, 1 or 2 is a bug and stops.
    static CollectionBrowseState make(std::uint8_t kind);
};

// "2025-05-03T00:00:00.000Z", or with "23:59:59.999" for the end of the day.
std::string collection_day_bound(const telemetry::CalendarDate& date, bool end_of_day);

// Sets `options` on a choice list sorted by lower-cased label (stable), with its chosen values.
void set_sorted_choice_options(ChoiceListState& list, std::vector<CloudSelectOption> options,
                               std::optional<std::vector<std::string>> chosen);

}  // namespace kelvanor::desk
