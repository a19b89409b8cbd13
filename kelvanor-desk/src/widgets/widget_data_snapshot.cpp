#include "kelvanor-desk/widgets/widget_data_snapshot.hpp"

#include <charconv>
#include <type_traits>

#include "telemetry-lib/aggregation/aggregation.hpp"

namespace kelvanor::desk {

namespace {

using application::Json;
namespace ss = application::records::script_settings;
namespace wr = application::records::widgets;
namespace ts = telemetry::scripting;

std::string shortest(double value) {
    char buffer[32];
    const auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, value);
    return error == std::errc() ? std::string(buffer, end) : std::string();
}

Json optional_text(const std::optional<std::string>& text) {
    return text ? Json(*text) : Json(nullptr);
}

Json value_payload(ValueDataSnapshot value) {
    Json payload = Json::object();
    payload["name"] = value.name;
    payload["channel"] = Json{{"name", optional_text(value.channel_name)},
                              {"unit", optional_text(value.channel_unit)}};
    payload["aggregation"] = ss::SavedAggregationKind::write(value.aggregation);
    payload["aggregation_label"] = aggregation_label(value.aggregation);
    const std::string unit =
        aggregation_value_unit(value.aggregation, value.channel_unit.value_or(""));
    payload["value_unit"] = unit.empty() ? Json(nullptr) : Json(unit);
    std::vector<ValueWidgetLapEntry> entries;
    entries.reserve(value.laps.size());
    for (ValueLapSnapshot& lap : value.laps)
        entries.push_back({.lap = write_lap_record(lap.lap),
                           .primary = lap.primary,
                           .value = lap.value,
                           .text = std::move(lap.text),
                           .offset = lap.offset});
    Json laps = Json::array();
    for (Json& record : value_widget_lap_entries(entries))
        laps.push_back(std::move(record));
    payload["laps"] = std::move(laps);
    if (value.cursor)
        payload["cursor"] = write_cursor_record(*value.cursor);
    return payload;
}

std::string_view kind_of(const ValueDataSnapshot&) {
    return "value";
}

}  // namespace

std::string aggregation_label(const SavedAggregation& aggregation) {
    if (const auto* kind = std::get_if<wr::AggregationKind>(&aggregation.value)) {
        std::string label(telemetry::aggregation_names[static_cast<std::size_t>(*kind)]);
        label.front() = static_cast<char>(label.front() - 'a' + 'A');
        return label;
    }
    const auto& script = std::get<ss::ScriptedAggregation>(aggregation.value);
    if (script.args.empty())
        return script.name;
    std::string label = script.name + " (";
    bool first = true;
    for (const auto& [name, value] : script.args) {
        label += (first ? "" : ", ") + shortest(value);
        first = false;
    }
    return label + ")";
}

std::string aggregation_value_unit(const SavedAggregation& aggregation,
                                   std::string_view channel_unit) {
    const auto times_seconds = [&] {
        return channel_unit.empty() ? std::string("s") : std::string(channel_unit) + " s";
    };
    if (const auto* kind = std::get_if<wr::AggregationKind>(&aggregation.value))
        return *kind == wr::AggregationKind::integral ? times_seconds() : std::string(channel_unit);
    switch (std::get<ss::ScriptedAggregation>(aggregation.value).unit) {
        case ts::AggregationResultUnit::Value:
            return std::string(channel_unit);
        case ts::AggregationResultUnit::ValueTimesSeconds:
            return times_seconds();
        case ts::AggregationResultUnit::Seconds:
            return "s";
        case ts::AggregationResultUnit::None:
            return {};
    }
    return {};
}

Json read_widget_data(WidgetDataSnapshot snapshot, const application::Uuid& widget,
                      const std::optional<WidgetPageValues>& page) {
    const std::string_view kind =
        std::visit([](const auto& data) { return kind_of(data); }, snapshot.data);
    Json reply =
        std::visit([](auto& data) { return value_payload(std::move(data)); }, snapshot.data);
    reply["widget"] = widget.to_string();
    reply["kind"] = kind;
    reply["page"] = page ? Json{{"id", page->id}, {"name", page->name}} : Json(nullptr);
    reply["pending"] = snapshot.pending;
    reply["workspace_revision"] = snapshot.workspace_revision;
    reply["selection_revision"] = snapshot.selection_revision;
    reply["computed_at_unix_ms"] = snapshot.computed_at_unix_ms;
    return reply;
}

}  // namespace kelvanor::desk
