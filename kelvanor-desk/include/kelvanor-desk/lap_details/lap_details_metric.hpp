#pragma once
// The metric columns of the lap details table: a channel reduced over each lap by an
// aggregation, with an optional column name and an optional direction that counts as better.
// Also the channel choice a metric reduces and the table's sort.
//
// The channel choice and the aggregation setting are kept here in the small form the lap
// details need; their full forms belong to the channel and aggregation components.

#include "kelvanor-application/json.hpp"
#include "kelvanor-application/registry/enumerated_values.hpp"
#include "telemetry-lib/units/concrete_unit.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace kelvanor::desk {

using application::Json;

// Which direction counts as better when a column is coloured: `lower` (0), `higher` (1).
using BetterDirection = application::PerformanceDirection;
inline constexpr BetterDirection better_directions[] = {BetterDirection::lower,
                                                        BetterDirection::higher};

// A chosen channel with the settings of its row.
struct ChannelChoice {
    // The channel's key text, stable across frames; none when no channel is chosen.
    std::optional<std::string> key;
    std::string display_name;
    std::optional<telemetry::CanonicalUnit> unit_kind;  // none: no known unit
    // The script hash of a math channel; none for recorded channels.
    std::optional<std::string> math_script;
    std::optional<telemetry::ConcreteUnit> display_unit;  // none: the global unit settings
    double smoothness = 0;                                // 0 to 1
    Json script_arguments = Json::object();
    friend bool operator==(const ChannelChoice&, const ChannelChoice&) = default;
};

using BuiltinAggregation = application::Aggregation;
std::string_view builtin_aggregation_name(BuiltinAggregation aggregation);  // "Current", ...

struct ScriptAggregation {
    std::string script;  // the library script's path
    std::string name;    // its own name, shown in labels
    Json arguments = Json::object();
    friend bool operator==(const ScriptAggregation&, const ScriptAggregation&) = default;
};

using AggregationSetting = std::variant<BuiltinAggregation, ScriptAggregation>;

struct LapDetailsMetric {
    std::uint64_t id = 0;  // unique within the list; never reused
    ChannelChoice channel;
    std::optional<std::string> name;
    AggregationSetting aggregation = BuiltinAggregation::mean;
    std::optional<BetterDirection> better;
    friend bool operator==(const LapDetailsMetric&, const LapDetailsMetric&) = default;
};

enum class DetailSortColumn : std::uint8_t { color, sector, reference, time, lap, metric };

struct DetailSort {
    DetailSortColumn column = DetailSortColumn::time;
    std::size_t metric_index = 0;  // read for the `metric` column only
    bool descending = false;
    friend bool operator==(const DetailSort&, const DetailSort&) = default;
};

// The lap details' saved choices: metric columns in display order and the optional sort.
struct LapDetailsPreferences {
    std::vector<LapDetailsMetric> metrics;
    std::optional<DetailSort> sort;
};

}  // namespace kelvanor::desk
