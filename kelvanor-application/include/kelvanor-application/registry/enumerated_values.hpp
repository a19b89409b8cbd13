#pragma once

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <utility>

#include "kelvanor-application/json.hpp"

namespace kelvanor::application {

// Small closed sets of argument values, read from their exact snake_case names.
enum class SortDirection : std::uint8_t { descending, ascending };
enum class Aggregation : std::uint8_t {
    current,
    first,
    last,
    change,
    mean,
    integral,
    median,
    min,
    max,
};
enum class PerformanceDirection : std::uint8_t { lower, higher };
enum class HistogramWeight : std::uint8_t { sample_count, time_occupancy };
enum class LayoutKind : std::uint8_t {
    plot,
    widget_row,
    value,
    table,
    histogram,
    scatter,
    track_map,
    events,
    axis,
    trace,
    stint,
};
// The kinds of a saved widget of a page.
enum class SavedWidgetKind : std::uint8_t {
    events,
    value,
    table,
    histogram,
    scatter,
    track_map,
    stint,
};

// Each reads a JSON string; any other name fails with the unknown-variant text.
std::expected<SortDirection, std::string> read_sort_direction(const Json& value);
std::expected<Aggregation, std::string> read_aggregation(const Json& value);
std::expected<PerformanceDirection, std::string> read_performance_direction(const Json& value);
std::expected<HistogramWeight, std::string> read_histogram_weight(const Json& value);
// Also accepts an object whose single key names the value.
std::expected<LayoutKind, std::string> read_layout_kind(const Json& value);

// The two-element array form of a saved widget: its kind and that kind's
// settings (handed back for the widget records to read).
std::expected<std::pair<SavedWidgetKind, Json>, std::string> read_saved_widget_pair(
    const Json& value);

}  // namespace kelvanor::application
