/*
 * Supports choosing script inputs: it finds the first setting that a number input refers to but
 * the settings lack, and lists the channels an aggregation can be bound to. Each listed choice
 * pairs a JSON binding with a display label.
 */
#include "kelvanor-desk-model/math_channels/script_input_choices.hpp"

#include <fmt/format.h>

namespace kelvanor::desk {

using application::Json;

namespace {

std::string with_unit(std::string label, const std::string& unit_text) {
    // "Speed" with unit "km/h" becomes "Speed (km/h)"; an empty unit adds no brackets.
    return unit_text.empty() ? label : fmt::format("{} ({})", label, unit_text);
}

Json choice(Json binding, std::string label) {
    Json entry = Json::object();
    entry["binding"] = std::move(binding);
    entry["label"] = std::move(label);
    return entry;
}

}  // namespace

// Scripts and their inputs are searched in the given order and null scripts are skipped. An
// input's default value plays no part: its setting is still reported as missing.
std::optional<std::string> first_missing_script_setting(
    std::span<const telemetry::scripting::SharedScriptMeta> scripts,
    const telemetry::scripting::ScriptSettings& settings) {
    for (const auto& meta : scripts) {
        if (!meta)
            continue;
        for (const auto& input : meta->inputs) {
            const auto* number = input.number();
            if (number && number->setting && !settings.contains(*number->setting))
                return *number->setting;
        }
    }
    return std::nullopt;
}

// The limit covers both lists together and predefined channels go first: with room for 5 and 3
// predefined ones, at most 2 recorded ones follow.
Json aggregation_channel_choices(std::span<const PredefinedPreviewChannel> predefined,
                                 std::span<const RecordedPreviewChannel> recorded) {
    Json choices = Json::array();
    for (const auto& channel : predefined) {
        if (choices.size() == max_aggregation_channel_choices)
            return choices;
        Json binding = Json::object();
        binding["predefined"] = channel.name;
        choices.push_back(choice(std::move(binding), with_unit(channel.name, channel.unit_text)));
    }
    for (const auto& channel : recorded) {
        if (choices.size() == max_aggregation_channel_choices)
            return choices;
        Json reference = Json::object();
        reference["system"] = channel.system;
        reference["name"] = channel.name;
        Json binding = Json::object();
        binding["channel"] = std::move(reference);
        choices.push_back(choice(
            std::move(binding),
            with_unit(fmt::format("{} / {}", channel.system, channel.name), channel.unit_text)));
    }
    return choices;
}

}  // namespace kelvanor::desk
