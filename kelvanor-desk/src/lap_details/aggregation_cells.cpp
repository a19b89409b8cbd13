/*
 * Chooses what an aggregation cell shows and whether it carries a value, for built-in and script
 * aggregations. The text can be a placeholder while the value is still kept.
 */
#include "kelvanor-desk/lap_details/aggregation_cells.hpp"

#include <cmath>

namespace kelvanor::desk {
namespace {

// NaN and infinities become nullopt, so they are treated as missing and never reach the formatter.
std::optional<double> finite(std::optional<double> value) {
    return value && std::isfinite(*value) ? value : std::nullopt;
}

AggregationCell text_only(const char* text) {
    return {.has_value = false, .value = 0.0, .text = text};
}

// A finite value: formatted, or `hidden_text` with the value kept when no channel is chosen.
AggregationCell value_cell(double value, bool channel_none, const char* hidden_text,
                           const CellValueFormat& format) {
    return {.has_value = true, .value = value, .text = channel_none ? hidden_text : format(value)};
}

}  // namespace

AggregationCell builtin_aggregation_cell(std::optional<double> value, bool channel_none,
                                         const CellValueFormat& format) {
    const auto shown = finite(value);
    if (!shown)
        return text_only(missing_cell_text);
    return value_cell(*shown, channel_none, missing_cell_text, format);
}

AggregationCell script_aggregation_cell(const ScriptResultState* state, bool channel_none,
                                        const CellValueFormat& format) {
    // No state at all reads as pending, not as failed.
    if (state == nullptr)
        return text_only(pending_cell_text);
    if (const auto* ready = std::get_if<ScriptResultReady>(state)) {
        const auto value = finite(ready->value);
        return value ? value_cell(*value, channel_none, missing_cell_text, format)
                     : text_only(missing_cell_text);
    }
    if (const auto* running = std::get_if<ScriptResultRunning>(state)) {
        // While a script runs again, its previous finite value stays in the cell. With no channel
        // chosen the value is still kept, but the text is the pending one, where a ready result
        // shows the missing one.
        const auto value = finite(running->previous);
        return value ? value_cell(*value, channel_none, pending_cell_text, format)
                     : text_only(pending_cell_text);
    }
    // Reached by a state that is neither ready nor running.
    return text_only(failed_cell_text);
}

}  // namespace kelvanor::desk
