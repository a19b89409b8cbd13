#pragma once
// The per-lap rows of a value widget: each pair of selected lap and value cell gives the shown
// value and text, whether it is valid, the lap's cursor offset in cursor mode and whether it is
// the primary row. A script aggregation's value comes from its per-row results.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "telemetry-lib/laps/lap_view.hpp"

namespace kelvanor::desk {

// One per-row result of a script aggregation: tag 0 or 1 a value with its presence, 2 a failure,
// 3 no result.
struct ScriptRowResult {
    std::uint8_t tag = 3;
    bool present = false;
    double value = 0.0;
};

// The value the script gave row i; none beyond the results, for no result or a failure.
std::optional<double> script_row_value(std::span<const ScriptRowResult> results, std::size_t row);

struct ValueWidgetRowInput {
    std::string text;             // the value cell's text ("-" without a value)
    std::optional<double> value;  // by the widget's aggregation
    double time_offset_seconds = 0.0;
    double distance_offset_meters = 0.0;
};

struct ValueWidgetRow {
    bool valid = false;
    double value = 0.0;
    std::optional<double> cursor_offset;  // only in cursor mode
    std::string text;
    bool primary = false;
    friend bool operator==(const ValueWidgetRow&, const ValueWidgetRow&) = default;
};

// `cursor_axis` is set in cursor mode; the row at first_row + k is primary when that equals
// `primary_row`.
std::vector<ValueWidgetRow> value_widget_rows(std::span<const ValueWidgetRowInput> inputs,
                                              std::size_t first_row,
                                              std::optional<telemetry::LapAxis> cursor_axis,
                                              std::size_t primary_row);

}  // namespace kelvanor::desk
