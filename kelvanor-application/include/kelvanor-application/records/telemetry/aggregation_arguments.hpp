#pragma once

// Built-in and script aggregations of channels, and the argument of `list_outings`.

#include <array>
#include <map>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "kelvanor-application/records/enum_declarations.hpp"

namespace kelvanor::application::records::telemetry {

enum class Aggregation { first, last, change, mean, integral, median, min, max };
const UnitEnumSpec& unit_enum_spec(Aggregation);

struct PredefinedInput {
    std::string predefined{};
    static const RecordSpec<PredefinedInput>& spec();
};

struct RecordedInput {
    std::string system{};
    std::string channel{};
    static const RecordSpec<RecordedInput>& spec();
};

// The value bound to one input of an aggregation script.
struct AggregationInput {
    using Alternatives = std::variant<double, PredefinedInput, RecordedInput>;
    Alternatives value;
    static const UntaggedEnumSpec<Alternatives>& spec();
};

struct ScriptAggregationArgument {
    std::string script{};
    std::optional<std::string> script_revision{};
    std::map<std::string, AggregationInput, std::less<>> arguments{};
    static const RecordSpec<ScriptAggregationArgument>& spec();
};

// A library aggregation script once resolved; its record is built by the aggregate query.
struct ResolvedAggregation {
    Json script{};
    static const RecordSpec<ResolvedAggregation>& spec();
};

// One requested aggregation: built in, a library script, or (written only) its resolution.
struct AggregationArgument {
    using Alternatives = std::variant<Aggregation, ScriptAggregationArgument, ResolvedAggregation>;
    Alternatives value;
    static const UntaggedEnumSpec<Alternatives>& spec();
};

struct Empty {
    static const RecordSpec<Empty>& spec();
};

}  // namespace kelvanor::application::records::telemetry
