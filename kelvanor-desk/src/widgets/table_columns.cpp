#include "kelvanor-desk/widgets/table_columns.hpp"

#include <algorithm>

#include "widgets/widget_construction.hpp"

namespace kelvanor::desk {

namespace ss = application::records::script_settings;
using application::Json;

namespace {

Json aggregation_list(const std::vector<ss::SavedAggregation>& aggregations) {
    Json list = Json::array();
    for (const auto& aggregation : aggregations)
        list.push_back(ss::SavedAggregationKind::write(aggregation));
    return list;
}

Json better_json(const std::optional<application::records::widgets::PerformanceDirection>& better) {
    if (!better)
        return nullptr;
    return *better == application::records::widgets::PerformanceDirection::higher ? "higher"
                                                                                  : "lower";
}

}  // namespace

// Equal written forms: the same kind, or script definitions that are equal (a shared one is
// equal to itself).
bool same_saved_aggregation(const ss::SavedAggregation& a, const ss::SavedAggregation& b) {
    if (a.value.index() != b.value.index())
        return false;
    return ss::SavedAggregationKind::write(a) == ss::SavedAggregationKind::write(b);
}

ss::AggregationSetting aggregation_setting_of(const ss::SavedAggregation& saved) {
    if (const auto* kind =
            std::get_if<application::records::widgets::AggregationKind>(&saved.value))
        return {*kind};
    const auto& script = std::get<ss::ScriptedAggregation>(saved.value);
    ss::ScriptAggregationSetting reference{.script = script.file_name.value_or(script.name),
                                           .script_revision = std::nullopt,
                                           .arguments = {},
                                           .name = script.name};
    for (const auto& [name, value] : script.args)
        reference.arguments.emplace(name, ss::ArgumentChoice{value});
    return {reference};
}

std::vector<ss::SavedAggregation> dedupe_aggregations(
    const std::vector<ss::SavedAggregation>& aggregations) {
    std::vector<ss::SavedAggregation> kept;
    for (const auto& aggregation : aggregations) {
        const bool seen = std::any_of(kept.begin(), kept.end(), [&](const auto& k) {
            return same_saved_aggregation(k, aggregation);
        });
        if (!seen)
            kept.push_back(aggregation);
    }
    return kept;
}

std::vector<Json> table_column_objects(
    std::span<const application::records::plot::PersistedTelemetryPlotChannel> channels,
    std::span<const TableColumnSettings> settings,
    std::span<const std::vector<ss::SavedAggregation>> aggregations) {
    const std::size_t count = std::min({channels.size(), settings.size(), aggregations.size()});
    std::vector<Json> columns;
    columns.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
        Json column = Json::object();
        column["channel"] = widget_construction::channel_json(channels[i]);
        column["name"] = settings[i].name ? Json(*settings[i].name) : Json(nullptr);
        column["aggregations"] = aggregation_list(aggregations[i]);
        column["better"] = better_json(settings[i].better);
        columns.push_back(std::move(column));
    }
    return columns;
}

}  // namespace kelvanor::desk
