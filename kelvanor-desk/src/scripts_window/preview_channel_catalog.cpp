/*
 * Turns the worker's reply to an "inspect" query into typed channel lists, and turns such lists
 * into labelled choices carrying JSON bindings. inspect_aggregation_channels sends the query and
 * hands a successful value to decode_aggregation_channels, which reads the recorded channels, the
 * predefined channels and the speed mapping from "result". An element that cannot be read is
 * dropped on its own and the rest of the list survives. aggregation_channel_choices is a separate
 * step over the decoded lists and keeps their order.
 */
#include "kelvanor-desk/scripts_window/preview_channel_catalog.hpp"

#include <fmt/format.h>

#include <algorithm>

#include "kelvanor-desk-model/math_channels/preview_worker_requests.hpp"
#include "telemetry-lib/telemetry_files/import_configuration_json.hpp"
#include "telemetry-lib/units/unit_json.hpp"

namespace kelvanor::desk {
namespace {

using application::Json;

// Percentage is the last kind a unit field can show; None and Custom count as no kind.
constexpr std::uint8_t last_unit_kind = 12;

// member returns a reference to this, so it has to outlive the call; a local null would leave that
// reference dangling.
const Json null_json = nullptr;

// A non-object and a missing key both give null_json, so lookups can be nested without checks in
// between. The result points into value and is good only as long as value is.
const Json& member(const Json& value, std::string_view key) {
    if (!value.is_object())
        return null_json;
    const auto found = value.find(key);
    return found == value.end() ? null_json : *found;
}

std::optional<telemetry::ChannelName> channel_name_of(const Json& value) {
    if (!value.is_object())
        return std::nullopt;
    auto name = telemetry::channel_name_from_json(value);
    return name ? std::optional(std::move(*name)) : std::nullopt;
}

// An unreadable unit and a kind past last_unit_kind end up the same: kind 12 is kept, kind 13
// becomes no_unit_kind.
std::uint8_t unit_kind_of(const Json& unit) {
    const auto read = telemetry::unit_from_json(unit);
    if (!read)
        return no_unit_kind;
    const auto kind = static_cast<std::uint8_t>(read->kind());
    return kind > last_unit_kind ? no_unit_kind : kind;
}

}  // namespace

// An empty string stands for a unit that cannot be read; the label code takes it as "no unit" and
// leaves out the brackets.
std::string unit_symbol_of(const Json& unit) {
    const auto read = telemetry::unit_from_json(unit);
    return read ? std::string(read->symbol()) : std::string();
}

// Only the name decides whether the element is kept. An unreadable unit still yields a channel,
// with an empty symbol and no_unit_kind.
std::optional<RecordedChannel> read_recorded_channel(const Json& element) {
    auto name = channel_name_of(member(element, "name"));
    if (!name)
        return std::nullopt;
    const Json& unit = member(element, "unit");
    return RecordedChannel{.channel = std::move(*name),
                           .unit_symbol = unit_symbol_of(unit),
                           .unit_kind = unit_kind_of(unit)};
}

std::optional<PredefinedChannel> read_predefined_channel(const Json& element) {
    const Json& name = member(element, "name");
    if (!name.is_string())
        return std::nullopt;
    return PredefinedChannel{.name = name.get<std::string>(),
                             .unit_symbol = unit_symbol_of(member(element, "unit"))};
}

// Does not report failure: a reply without "result", or with lists of the wrong type, decodes to
// empty lists and no speed mapping.
AggregationChannels decode_aggregation_channels(const Json& value) {
    const Json& result = member(value, "result");
    AggregationChannels out;
    if (const Json& channels = member(result, "channels"); channels.is_array())
        for (const Json& element : channels)
            if (auto channel = read_recorded_channel(element))
                out.recorded.push_back(std::move(*channel));
    // Byte order of the labels, a prefix first; equal labels keep the worker's order.
    std::ranges::stable_sort(
        out.recorded, {}, [](const RecordedChannel& channel) { return channel.channel.label(); });
    if (const Json& predefined = member(result, "predefined"); predefined.is_array())
        for (const Json& element : predefined)
            if (auto channel = read_predefined_channel(element))
                out.predefined.push_back(std::move(*channel));
    out.speed_mapping = channel_name_of(member(member(result, "predefined_mappings"), "speed"));
    return out;
}

std::string recorded_channel_label(const RecordedChannel& channel) {
    const std::string base = channel.channel.label();
    return channel.unit_symbol.empty() ? base : fmt::format("{} ({})", base, channel.unit_symbol);
}

// Predefined channels come first and both loops share one limit, so recorded channels get only the
// places that are left. A name "Speed" with the symbol "km/h" is labelled "Speed (km/h)".
PreviewChannelChoices aggregation_channel_choices(const std::vector<PredefinedChannel>& predefined,
                                                  const std::vector<RecordedChannel>& recorded) {
    std::vector<PreviewChannelChoice> choices;
    choices.reserve(std::min(predefined.size() + recorded.size(), aggregation_choice_limit));
    for (const PredefinedChannel& channel : predefined) {
        if (choices.size() == aggregation_choice_limit)
            break;
        choices.push_back(
            {.binding = Json{{"predefined", channel.name}},
             .label = channel.unit_symbol.empty()
                          ? channel.name
                          : fmt::format("{} ({})", channel.name, channel.unit_symbol)});
    }
    for (const RecordedChannel& channel : recorded) {
        if (choices.size() == aggregation_choice_limit)
            break;
        // A recorded channel is bound by system and name together, while a predefined one is bound
        // by its name alone; the differing outer key tells the two apart.
        choices.push_back({.binding = Json{{"channel", Json{{"system", channel.channel.system},
                                                            {"name", channel.channel.name}}}},
                           .label = recorded_channel_label(channel)});
    }
    // The total counts both lists before the limit is applied, so a total above the number of
    // choices means that some were left out.
    return {
        .choices = std::make_shared<const std::vector<PreviewChannelChoice>>(std::move(choices)),
        .total = predefined.size() + recorded.size()};
}

application::Task<std::expected<AggregationChannels, application::ApplicationError>>
inspect_aggregation_channels(application::AnalysisService service,
                             std::shared_ptr<application::TelemetrySources> sources,
                             application::JobToken cancel, application::Uuid outing) {
    Json query = Json::object();
    query["query"] = "inspect";
    auto value = co_await query_outing_telemetry(std::move(service), std::move(sources), cancel,
                                                 outing, std::move(query));
    if (!value)
        co_return std::unexpected(std::move(value.error()));
    co_return decode_aggregation_channels(*value);
}

}  // namespace kelvanor::desk
