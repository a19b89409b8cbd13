#pragma once
// The events list of an events widget as display rows: a header per outing, under it a group
// per lap and an "Outside laps" group for each stretch of events between or around laps, each
// collapsible, and one row per event under every open group. The events arrive ordered by
// outing and, within an outing, by time; the grouping relies on that order and costs a binary
// search per outing and two per lap span, never a pass over the events.
//
// Group keys: an absent part is the outing header; for the lap span at position k, part 2k + 1
// is the lap and part 2k the "Outside laps" stretch before it; part 2n the stretch after the
// last of n spans. An outing without laps has one "Outside laps" group, part 0. Keys follow the
// spans' positions, so a collapsed group stays collapsed while its outing keeps its laps.

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <vector>

#include "kelvanor-desk-model/lap_data/outing_lap_catalog.hpp"
#include "ui-framework/color.hpp"

namespace kelvanor::desk {

struct ListedEvent {
    std::uint64_t outing = 0;
    double time = 0.0;  // in the outing's timeline
};

struct LapSpan {
    std::shared_ptr<const std::string> label;
    double start = 0.0;
    double end = 0.0;
    std::optional<kui::Hsla> color;
};

struct OutingLaps {
    std::vector<LapSpan> laps;  // by start time
    std::shared_ptr<const std::string> label;
};

using OutingLapMap = std::map<std::uint64_t, OutingLaps>;

struct EventGroupKey {
    std::uint64_t outing = 0;
    std::optional<std::uint64_t> part{};
    friend auto operator<=>(const EventGroupKey&, const EventGroupKey&) = default;
};

struct EventGroupRow {
    std::optional<double> lap_start{};
    EventGroupKey key{};
    std::shared_ptr<const std::string> label{};
    std::size_t first_row = 0;  // display index of the header
    std::size_t start = 0;      // first event listed under it
    std::size_t end = 0;        // one past the last event listed (start when collapsed)
    std::size_t count = 0;      // events the header stands for
    std::optional<kui::Hsla> color{};
    bool collapsed = false;
};

struct EventGrouping {
    std::vector<EventGroupRow> rows;
    std::size_t row_count = 0;
};

// One outing's entry of the map: its display name as it stands ("Unnamed outing" when it has
// none, or an empty one), and per lap its label by kind, its start and end, and the colour the
// selection shows it in when it is selected; the spans by start time (a stable sort, so laps
// that start together keep their order).
OutingLaps outing_lap_spans(std::optional<std::string> name, std::span<const OutingCatalogLap> laps,
                            std::span<const CatalogSelectedLap> selected);

EventGrouping group_event_rows(std::span<const ListedEvent> events, const OutingLapMap& outings,
                               const std::set<EventGroupKey>& collapsed);

// The header of display row `index`: the group row with the largest first row not above it.
const EventGroupRow& group_of_display_row(const EventGrouping& grouping, std::size_t index);

// "1 event", "{count} events".
std::string event_count_text(std::size_t count);

}  // namespace kelvanor::desk
