#pragma once
// The lists of the widget data read that the assistant sees: a table widget's columns with the
// sort marker on its sort column, a histogram's laps with their ranges, edges, bins and total,
// and a value widget's lap entries. Numbers that are not finite are written as null.

#include <optional>
#include <span>
#include <string>
#include <vector>

#include "kelvanor-application/json.hpp"
#include "kelvanor-desk-model/state/selection_publication.hpp"

namespace kelvanor::desk {

struct LapHandle;

application::Json number_or_null(double value);
application::Json number_or_null(std::optional<double> value);

// Where the values of a "current" aggregation were read: the cursor's axis ("time", "distance"
// or "track_distance"), its unit ("s" or "m") and position.
struct CursorInput {
    std::string axis;
    std::string unit;
    double value = 0.0;
};
// {"axis", "unit", "value"}.
application::Json write_cursor_record(const CursorInput& cursor);

// What a widget data reply says of one lap.
struct LapRecordInput {
    std::optional<std::uint64_t> selection_colour;  // present for a selected lap
    std::optional<PublicIdentity> identity;
    std::string name;
    bool reference = false;
};
// The identity's members (or an unavailable identity), then "name", "selected", "color_index"
// for a selected lap only, and "reference".
application::Json write_lap_record(const LapRecordInput& lap);

struct HistogramLapSeries {
    application::Json lap;  // the lap descriptor object
    double range_low = 0.0;
    double range_high = 0.0;
    std::vector<double> edges;
    std::vector<double> bins;
};

// {"lap", "range", "edges", "bins", "total"}: the total adds the finite bins in order from -0.
std::vector<application::Json> histogram_lap_records(std::span<const HistogramLapSeries> series);

struct ValueWidgetLapEntry {
    application::Json lap;  // the lap's public identity
    bool primary = false;
    std::optional<double> value;
    std::string text;
    std::optional<double> offset;
};

// {"lap", "primary", "value", "text"} and "offset" only for an entry that has one.
std::vector<application::Json> value_widget_lap_entries(
    std::span<const ValueWidgetLapEntry> entries);

}  // namespace kelvanor::desk
