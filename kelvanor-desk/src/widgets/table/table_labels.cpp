/*
 * Builds the header texts of the lap table's metrics and aggregations, and the key that identifies
 * a group of laps.
 */
#include "kelvanor-desk/widgets/table/table_labels.hpp"

#include <fmt/format.h>

#include <array>

#include "telemetry-lib/scripting/session/aggregation_result_unit.hpp"

namespace kelvanor::desk {

namespace {

namespace wr = application::records::widgets;
namespace ss = application::records::script_settings;

// Indexed by the numeric value of AggregationKind, so the order must match the enumerators; a new
// kind without a label here would read past the end.
constexpr std::array<std::string_view, 9> builtin_labels = {
    "Current", "First", "Last", "Change", "Mean", "Integral", "Median", "Min", "Max"};

// Returns a view into the given text, valid only as long as that text. For two spaces, "Speed" and
// a tab, first is 2 and last is 6, which gives 5 characters.
std::string_view trimmed(std::string_view text) {
    const auto first = text.find_first_not_of(" \t\r\n");
    if (first == std::string_view::npos)
        return {};
    const auto last = text.find_last_not_of(" \t\r\n");
    return text.substr(first, last - first + 1);
}

}  // namespace

std::string table_aggregation_name(const TableMetricAggregation& aggregation) {
    if (const auto* kind = std::get_if<wr::AggregationKind>(&aggregation.value))
        return std::string(builtin_labels[static_cast<std::size_t>(*kind)]);
    return *std::get<telemetry::scripting::SharedScriptedAggregation>(aggregation.value)->name;
}

std::string table_aggregation_label(const TableMetricAggregation& aggregation,
                                    std::string_view unit) {
    if (const auto* kind = std::get_if<wr::AggregationKind>(&aggregation.value)) {
        // An integral over time has a unit of its own, the channel's times seconds: "bar" gives
        // "Integral (bar s)". The other built-in kinds show their plain label.
        if (*kind != wr::AggregationKind::integral)
            return std::string(builtin_labels[static_cast<std::size_t>(*kind)]);
        return unit.empty() ? "Integral (s)" : fmt::format("Integral ({} s)", unit);
    }
    const auto& script =
        *std::get<telemetry::scripting::SharedScriptedAggregation>(aggregation.value);
    const std::string result = telemetry::scripting::result_unit_text(script.unit, unit);
    return result.empty() ? *script.name : fmt::format("{} ({})", *script.name, result);
}

// Takes the name, then the channel's label, then the word "Channel". The name " Brake " with the
// unit "bar" gives "Brake (bar)".
std::string table_metric_label(const wr::PersistedTableMetric& metric, std::string_view unit) {
    std::string label;
    // A name of spaces counts as none; the spaces around a name are not part of its header.
    if (metric.name && !trimmed(*metric.name).empty())
        label = std::string(trimmed(*metric.name));
    else if (metric.channel.channel)
        label = metric.channel.channel->label();
    else
        label = "Channel";
    return unit.empty() ? label : fmt::format("{} ({})", label, unit);
}

// The first lap stands for the whole group. Groups that are empty or whose first lap has no outing
// key all get key 0.
std::uint64_t table_group_key(const TableLapGroup& group) {
    if (group.laps.empty() || !group.laps.front().outing_key)
        return 0;
    return *group.laps.front().outing_key;
}

}  // namespace kelvanor::desk
