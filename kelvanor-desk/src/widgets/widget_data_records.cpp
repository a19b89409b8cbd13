/*
 * Writes the JSON records shared by the widget replies: cursors, laps, and the per-lap entries of
 * histograms and value widgets. Numbers from the widgets pass through number_or_null, so that a
 * value JSON cannot express becomes null. Optional parts are either written as null or left out,
 * depending on the key.
 */
#include "kelvanor-desk/widgets/widget_data_records.hpp"

#include <cmath>

namespace kelvanor::desk {

using application::Json;

namespace {

Json numbers_or_nulls(const std::vector<double>& values) {
    Json array = Json::array();
    for (double value : values)
        array.push_back(number_or_null(value));
    return array;
}

double finite_total(const std::vector<double>& values) {
    // Negative zero is the neutral start of a sum: -0.0 plus -0.0 stays -0.0, while a start of 0.0
    // would lose the sign. An empty list therefore totals -0.0.
    double total = -0.0;
    for (double value : values)
        if (std::isfinite(value))
            total += value;
    return total;
}

}  // namespace

// JSON has no notation for NaN or infinity.
Json number_or_null(double value) {
    return std::isfinite(value) ? Json(value) : Json(nullptr);
}

Json number_or_null(std::optional<double> value) {
    return value ? number_or_null(*value) : Json(nullptr);
}

Json write_cursor_record(const CursorInput& cursor) {
    Json record = Json::object();
    record["axis"] = cursor.axis;
    record["unit"] = cursor.unit;
    record["value"] = number_or_null(cursor.value);
    return record;
}

Json write_lap_record(const LapRecordInput& lap) {
    // Without an identity the same keys are written as null, and the status tells the reader why.
    Json record = lap.identity ? write_public_identity(*lap.identity)
                               : Json{{"id", nullptr},
                                      {"source", nullptr},
                                      {"kind", nullptr},
                                      {"identity_status", "unavailable"}};
    record["name"] = lap.name;
    // Being selected means having a colour, so colour index 0 still counts as selected.
    record["selected"] = lap.selection_colour.has_value();
    if (lap.selection_colour)
        record["color_index"] = *lap.selection_colour;
    record["reference"] = lap.reference;
    return record;
}

std::vector<Json> histogram_lap_records(std::span<const HistogramLapSeries> series) {
    std::vector<Json> records;
    records.reserve(series.size());
    for (const HistogramLapSeries& lap : series) {
        Json record = Json::object();
        record["lap"] = lap.lap;
        record["range"] =
            Json::array({number_or_null(lap.range_low), number_or_null(lap.range_high)});
        record["edges"] = numbers_or_nulls(lap.edges);
        record["bins"] = numbers_or_nulls(lap.bins);
        // Bins 1, NaN and 2 are listed as 1, null and 2 but total 3. A sum that overflows to
        // infinity becomes null.
        record["total"] = number_or_null(finite_total(lap.bins));
        records.push_back(std::move(record));
    }
    return records;
}

std::vector<Json> value_widget_lap_entries(std::span<const ValueWidgetLapEntry> entries) {
    std::vector<Json> records;
    records.reserve(entries.size());
    for (const ValueWidgetLapEntry& entry : entries) {
        Json record = Json::object();
        record["lap"] = entry.lap;
        record["primary"] = entry.primary;
        record["value"] = entry.value ? number_or_null(*entry.value) : Json(nullptr);
        record["text"] = entry.text;
        // A missing offset leaves the key out, whereas an offset that is not finite is written as
        // null.
        if (entry.offset)
            record["offset"] = number_or_null(*entry.offset);
        records.push_back(std::move(record));
    }
    return records;
}

}  // namespace kelvanor::desk
