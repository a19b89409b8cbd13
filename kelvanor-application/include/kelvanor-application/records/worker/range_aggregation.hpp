#pragma once

// One aggregation of the worker's "aggregate" query: a built-in aggregation
// by name, or an aggregation script with the bindings of its inputs.

#include <map>
#include <optional>
#include <string>
#include <variant>

#include "kelvanor-application/records/enum_declarations.hpp"
#include "kelvanor-application/records/script_queries/bindings.hpp"
#include "kelvanor-application/records/scripting/script_modules.hpp"

namespace kelvanor::application::records::worker {

// The built-in aggregations in the order of their names.
enum class NativeAggregation { current, first, last, change, mean, integral, median, min, max };
const UnitEnumSpec& unit_enum_spec(NativeAggregation);

struct ScriptAggregationSpec {
    std::optional<std::string> path;
    std::string source;
    ::kelvanor::script_modules::ScriptModules modules;
    std::map<std::string, double, std::less<>> arguments;
    std::map<std::string, script_queries::Binding, std::less<>> inputs;
    bool channel_inputs = false;
    std::map<std::string, Json, std::less<>> settings;
    static const RecordSpec<ScriptAggregationSpec>& spec();
};

// {"script": spec}; other members are skipped.
struct ScriptRangeAggregation {
    ScriptAggregationSpec script;
    static const RecordSpec<ScriptRangeAggregation>& spec();
};

struct RangeAggregation {
    using Alternatives = std::variant<NativeAggregation, ScriptRangeAggregation>;
    Alternatives value;
    static const UntaggedEnumSpec<Alternatives>& spec();
};

}  // namespace kelvanor::application::records::worker
