/*
 * Builds the starting browse state of a cloud collection from a table indexed by the collection's
 * kind. Two helpers beside it write a calendar day as a UTC text bound and put options, sorted by
 * label, into a choice list.
 */
#include "kelvanor-desk/orsolt_cloud/collection_browse_state.hpp"

#include "ui-framework/fatal.hpp"

#include <cstdio>

namespace kelvanor::desk {

namespace {

struct CollectionDefaults {
    const char* placeholder;
    const char* sort_key;
};

constexpr CollectionDefaults collection_defaults[collection_count] = {
    {"Search Track Definition names", "updatedAt"},
    {"Search lap names", "recordedAt"},
    {"Search outing names or tracks", "startTimestamp"},
};

}  // namespace

CollectionBrowseState CollectionBrowseState::make(std::uint8_t kind) {
    // Checked before the table is indexed; fatal gets the number, since no name exists for it.
    if (kind >= collection_count)
        kui::fatal("unknown cloud collection kind " + std::to_string(kind));
    const CollectionDefaults& defaults = collection_defaults[kind];
    CollectionBrowseState state;
    state.kind = static_cast<CollectionKind>(kind);
    state.search.placeholder = defaults.placeholder;
    if (state.kind != CollectionKind::track_definitions) {
        state.extra_filter.emplace();
        state.date_range.emplace();
    }
    state.track_select = filter_select_with_all_choice("All tracks");
    state.sort_key = defaults.sort_key;
    state.sort_descending = true;
    return state;
}

// 7 March 2024 gives 2024-03-07T00:00:00.000Z, or 2024-03-07T23:59:59.999Z with end_of_day, so a
// pair of bounds takes in both whole days.
std::string collection_day_bound(const telemetry::CalendarDate& date, bool end_of_day) {
    char text[40];
    std::snprintf(text, sizeof text, "%04d-%02u-%02uT%sZ", static_cast<int>(date.year),
                  static_cast<unsigned>(date.month), static_cast<unsigned>(date.day),
                  end_of_day ? "23:59:59.999" : "00:00:00.000");
    return text;
}

void set_sorted_choice_options(ChoiceListState& list, std::vector<CloudSelectOption> options,
                               std::optional<std::vector<std::string>> chosen) {
    sort_options_by_label(options);
    list.options = std::move(options);
    // No value leaves the list's present choice alone; an empty vector is a value and clears it.
    if (chosen)
        list.chosen = std::move(*chosen);
}

}  // namespace kelvanor::desk
