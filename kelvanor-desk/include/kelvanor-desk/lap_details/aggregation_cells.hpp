#pragma once
// The value cell of one lap details metric: a built-in aggregation shows the lap's summary value,
// a library aggregation script its result for the lap as the script run reports it: pending
// ("…"), running again (the value known before, else "…"), ready (the value, else "-") or failed
// ("error"). A value that is not finite never becomes a shown number.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <variant>

namespace kelvanor::desk {

inline constexpr const char* pending_cell_text = "\u2026";
inline constexpr const char* missing_cell_text = "-";
inline constexpr const char* failed_cell_text = "error";

struct AggregationCell {
    bool has_value = false;
    double value = 0.0;  // meaningful with has_value
    std::string text;
    friend bool operator==(const AggregationCell&, const AggregationCell&) = default;
};

struct ScriptResultReady {
    std::optional<double> value;
};
struct ScriptResultRunning {
    std::optional<double> previous;
};
struct ScriptResultFailed {
    std::shared_ptr<const std::string> message;
};
using ScriptResultState = std::variant<ScriptResultReady, ScriptResultRunning, ScriptResultFailed>;

// Writes a value with the decimals its metric (or its script's number format) prescribes.
using CellValueFormat = std::function<std::string(double)>;

// `channel_none`: the metric's channel selection is "none", which shows no number.
AggregationCell builtin_aggregation_cell(std::optional<double> value, bool channel_none,
                                         const CellValueFormat& format);

// `state` is null while the lap's result is pending.
AggregationCell script_aggregation_cell(const ScriptResultState* state, bool channel_none,
                                        const CellValueFormat& format);

}  // namespace kelvanor::desk
