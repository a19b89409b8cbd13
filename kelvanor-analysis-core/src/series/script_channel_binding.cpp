/*
 * Works out which recorded channel each channel input of an aggregation script should read in a
 * given file. Every such input goes through two steps: referenced_channel turns its binding or
 * default into a channel reference, and recorded_channel turns that reference into the name of a
 * column the file has. Both steps report failure as plain text, which bind_script_channel_inputs
 * either drops, for an optional input, or wraps into an error naming the input and the script.
 */
#include "kelvanor-analysis-core/series/script_channel_binding.hpp"

#include "telemetry-lib/scripting/aggregation/lap_channel_inputs.hpp"
#include "telemetry-lib/scripting/channels/channel.hpp"
#include "telemetry-lib/scripting/channels/outing_view.hpp"

namespace kelvanor::analysis {
namespace {

namespace ts = telemetry::scripting;
using application::ApplicationError;
using application::Json;

constexpr const char* unavailable_text = "Channel is unavailable in this outing";

// Shared by the two kinds of reference that have no recorded column to read: base time and
// computed channels.
std::string per_lap_text(std::string_view label) {
    return std::string(label) +
           " is calculated per lap; row ranges read recorded channels only. Use a lap "
           "aggregation (a value or table widget) instead";
}

// The channel the input's binding or declared default names.
std::expected<ts::Channel, std::string> referenced_channel(const ts::ScriptInputDecl& input,
                                                           const Json* binding,
                                                           const telemetry::TelemetryFile& source) {
    if (binding != nullptr && binding->is_object()) {
        // An explicit channel wins over a predefined one when a binding holds both. An object with
        // neither key falls through to the declared default.
        if (const auto channel = binding->find("channel"); channel != binding->end()) {
            // A missing system or name becomes an empty string here; whether such a channel exists
            // is decided later by recorded_channel.
            return ts::Channel(telemetry::ChannelName{channel->value("system", std::string()),
                                                      channel->value("name", std::string())});
        }
        if (const auto predefined = binding->find("predefined"); predefined != binding->end()) {
            const std::string name = predefined->is_string() ? predefined->get<std::string>() : "";
            // The file's mandatory channel names are passed in, so the lookup of a predefined name
            // can depend on the file and not just on the script.
            auto channel =
                ts::Channel::from_predefined_name(name, source.mandatory_channel_names());
            if (!channel) {
                return std::unexpected("Unknown predefined channel '" + name + "'");
            }
            return std::move(*channel);
        }
    }
    // No binding, or a number for a channel input: the declared default.
    const auto& declared = input.channel()->default_channel;
    if (!declared) {
        return std::unexpected("Bind a channel or declare a default");
    }
    return ts::resolve_channel_default_on_file(*declared, source);
}

// The recorded channel behind the reference on this outing.
std::expected<telemetry::ChannelName, std::string> recorded_channel(
    const ts::Channel& channel, const telemetry::TelemetryFile& source) {
    const telemetry::MandatoryChannelNames names = source.mandatory_channel_names();
    std::optional<telemetry::ChannelName> recorded;
    // A reference is tried as one kind after another. A kind that matches none of the branches
    // leaves recorded empty and ends as unavailable.
    if (const auto* base = channel.base()) {
        switch (*base) {
            case ts::BaseChannel::Speed:
                recorded = names.speed();
                break;
            case ts::BaseChannel::Heading:
                recorded = names.heading();
                break;
            case ts::BaseChannel::Latitude:
                recorded = names.latitude();
                break;
            case ts::BaseChannel::Longitude:
                recorded = names.longitude();
                break;
            // Time returns at once instead of setting a name, so it gets the per-lap explanation
            // and not the plain unavailable text.
            case ts::BaseChannel::Time:
                return std::unexpected(per_lap_text(ts::display_name(*base)));
        }
    } else if (const auto* computed = channel.computed()) {
        return std::unexpected(per_lap_text(ts::display_name(*computed)));
    } else if (const auto* role = channel.mandatory()) {
        recorded = ts::FileOutingView(source).mandatory_channel(*role);
    } else if (const auto* extra = channel.extra()) {
        recorded = *extra;
    }
    // Covers two cases with one message: the file names no channel for this role, or it names one
    // that it does not hold. A name that passes is known to be in the file.
    if (!recorded || !source.has_channel(*recorded)) {
        return std::unexpected(unavailable_text);
    }
    return std::move(*recorded);
}

}  // namespace

// Returns the bound inputs in declaration order. Optional inputs that fail are left out, so match
// entries by input name and not by position. The declaration pointer must be set, as it is read
// without a test.
std::expected<std::vector<BoundChannelInput>, ApplicationError> bind_script_channel_inputs(
    const PreparedAggregationScript& prepared, const telemetry::TelemetryFile& source) {
    const ts::ScriptMeta& declaration = *prepared.declaration;
    const std::string label = prepared.path.value_or(declaration.name);
    std::vector<BoundChannelInput> bound;
    for (const ts::ScriptInputDecl& input : declaration.inputs) {
        if (!input.is_channel()) {
            continue;
        }
        const auto given = prepared.inputs.find(input.name);
        const Json* binding = given == prepared.inputs.end() ? nullptr : &given->second;
        auto referenced = referenced_channel(input, binding, source);
        // A failed reference skips the second step and carries its own text forward, so one error
        // path below serves both.
        auto channel = referenced ? recorded_channel(*referenced, source)
                                  : std::unexpected(std::move(referenced.error()));
        if (channel) {
            bound.push_back(BoundChannelInput{.input = input.name, .channel = std::move(*channel)});
            continue;
        }
        // Optional covers every failure, including an unknown predefined name or a per-lap
        // channel, and not just a missing binding.
        if (input.channel()->optional) {
            continue;
        }
        // For an input "speed" of script "pace" with no binding or default, this reads: Input
        // 'speed' of pace: Bind a channel or declare a default.
        return std::unexpected(ApplicationError::make(
            application::ErrorCode::invalid_arguments,
            "Input '" + input.name + "' of " + label + ": " + channel.error() + "."));
    }
    return bound;
}

}  // namespace kelvanor::analysis
