#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "telemetry-lib/units/concrete_unit.hpp"

namespace kelvanor::telemetry::scripting {

// What the result of an aggregation is measured in.
enum class AggregationResultUnit : std::uint8_t {
    Value = 0,              // the aggregated channel's unit
    ValueTimesSeconds = 1,  // the channel's unit multiplied by seconds
    Seconds = 2,
    None = 3,
};

// Reads a declared result unit after trimming white space: "" and "value",
// "value*s" (also "value s" and "value·s"), "s", "none". Case matters;
// anything else is unrecognised.
std::optional<AggregationResultUnit> parse_aggregation_result_unit(std::string_view text);

// The normalised word: "value", "value*s", "s" or "none".
std::string_view aggregation_result_unit_word(AggregationResultUnit unit);

// The unit text of a result for a channel shown in `channel_unit_text`.
std::string result_unit_text(AggregationResultUnit unit, std::string_view channel_unit_text);

// A result computed in the channel's canonical unit, in the channel's display
// unit; a range of `duration_s` seconds applies a unit's offset once per second.
double convert_aggregation_result(AggregationResultUnit unit, double value, double duration_s,
                                  std::optional<ConcreteUnit> channel_unit);

}  // namespace kelvanor::telemetry::scripting
