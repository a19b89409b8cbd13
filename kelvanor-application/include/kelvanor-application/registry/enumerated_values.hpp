#pragma once

#include <cstdint>

namespace kelvanor::application {

// Small closed sets of argument values.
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

}  // namespace kelvanor::application
