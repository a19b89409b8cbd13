#pragma once

#include <expected>
#include <memory>
#include <string>
#include <variant>

#include "telemetry-lib/aggregation/aggregation.hpp"
#include "telemetry-lib/scripting/aggregation/aggregation_script.hpp"
#include "telemetry-lib/scripting/aggregation/scripted_aggregation.hpp"

namespace kelvanor::telemetry::scripting {

using SharedScriptedAggregation = std::shared_ptr<const ScriptedAggregation>;

// What a widget or panel reduces a range with: a built-in kind or a library
// aggregation script bound to its arguments.
struct AggregationChoice {
    std::variant<Aggregation, SharedScriptedAggregation> value;

    // Built-ins by kind; scripts by library file when both have one, else by
    // the source hash of source and modules.
    friend bool operator==(const AggregationChoice& a, const AggregationChoice& b);
    // "Current", "First", ... for built-ins; the script's display name.
    std::string name() const;
};

// Loads the record's script with its arguments and settings, ready for ranges.
std::expected<AggregationScript, ScriptError> prepare_aggregation(const ScriptedAggregation& record,
                                                                  const ScriptLimits& limits);

}  // namespace kelvanor::telemetry::scripting
