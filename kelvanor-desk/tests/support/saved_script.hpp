/*
 * Turns a plain struct of parts into the shared, immutable script object that pages hold, wrapping
 * each text and argument list in its own shared pointer to const.
 */
#pragma once
// A saved aggregation script built from its parts, shared as a page holds it.

#include <memory>
#include <optional>
#include <string>

#include "telemetry-lib/scripting/aggregation/aggregation_choice.hpp"

namespace kelvanor::desk::testing {

// Every part but the name has a default, so a test names only the parts it cares about.
struct SavedScriptParts {
    std::string name;
    std::string description{};
    telemetry::scripting::AggregationResultUnit unit =
        telemetry::scripting::AggregationResultUnit::Value;
    std::string source{};
    std::optional<std::string> file_name{};
    telemetry::scripting::AggregationNumberArgs args{};
    telemetry::scripting::AggregationChannelArgs channels{};
};

// Takes the parts by value so that their strings and argument lists can be moved into the script.
inline telemetry::scripting::SharedScriptedAggregation saved_script(SavedScriptParts parts) {
    const auto text = [](std::string value) {
        return std::make_shared<const std::string>(std::move(value));
    };
    telemetry::scripting::ScriptedAggregation script;
    script.name = text(std::move(parts.name));
    script.description = text(std::move(parts.description));
    script.unit = parts.unit;
    script.source = text(std::move(parts.source));
    // Without a file name the script's field keeps its default, which stays distinct from a name
    // that was given.
    if (parts.file_name)
        script.file_name = text(std::move(*parts.file_name));
    script.args =
        std::make_shared<const telemetry::scripting::AggregationNumberArgs>(std::move(parts.args));
    script.channels = std::make_shared<const telemetry::scripting::AggregationChannelArgs>(
        std::move(parts.channels));
    return std::make_shared<const telemetry::scripting::ScriptedAggregation>(std::move(script));
}

}  // namespace kelvanor::desk::testing
