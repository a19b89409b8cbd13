/*
 * Turns script results and prepared inputs into the plain rows a value widget shows, touching no
 * interface state. Unusable numbers become an empty optional in one function and a row marked
 * invalid in the other.
 */
#include "kelvanor-desk/widgets/value_widget_rows.hpp"

#include <cmath>

#include "kelvanor-desk-model/lap_data/lap_axis_offset.hpp"

namespace kelvanor::desk {

std::optional<double> script_row_value(std::span<const ScriptRowResult> results, std::size_t row) {
    if (row >= results.size())
        return std::nullopt;
    const ScriptRowResult& result = results[row];
    if (result.tag > 1 || !result.present)
        return std::nullopt;
    return result.value;
}

std::vector<ValueWidgetRow> value_widget_rows(std::span<const ValueWidgetRowInput> inputs,
                                              std::size_t first_row,
                                              std::optional<telemetry::LapAxis> cursor_axis,
                                              std::size_t primary_row) {
    std::vector<ValueWidgetRow> rows;
    rows.reserve(inputs.size());
    for (std::size_t k = 0; k < inputs.size(); ++k) {
        const ValueWidgetRowInput& input = inputs[k];
        // A missing number is stored as 0.0, so readers must check valid before using value.
        ValueWidgetRow row{.valid = input.value && std::isfinite(*input.value) && input.text != "-",
                           .value = input.value.value_or(0.0),
                           .cursor_offset = std::nullopt,
                           .text = input.text,
                           .primary = first_row + k == primary_row};
        if (cursor_axis)
            row.cursor_offset = lap_axis_offset(*cursor_axis, input.time_offset_seconds,
                                                input.distance_offset_meters);
        rows.push_back(std::move(row));
    }
    return rows;
}

}  // namespace kelvanor::desk
