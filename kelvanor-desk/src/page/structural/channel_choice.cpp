/*
 * Turns the channel a caller chose into the channel a plot stores, and a stored channel back into
 * a choice where one exists. A choice is a predefined name, a recorded system and channel, or a
 * library script, and each form has its own resolver behind resolve_channel_choice. Bad input
 * comes back as an error value, which the callers pass on unchanged. configured_channel builds on
 * these steps to change an existing plot channel, and plot_channel_binding makes a new one.
 */
#include "kelvanor-desk/page/structural/channel_choice.hpp"

#include <cmath>

#include "kelvanor-application/settings/axis_settings.hpp"
#include "kelvanor-desk/page/structural/display_unit_labels.hpp"
#include "telemetry-lib/scripting/session/predefined_names.hpp"
#include "telemetry-lib/telemetry_files/mandatory_channel_names.hpp"

namespace kelvanor::desk::structural {
namespace {

using application::ErrorCode;
namespace ss = application::records::script_settings;

constexpr std::size_t recorded_name_limit = 256;

std::unexpected<ApplicationError> invalid(std::string_view message) {
    return std::unexpected(ApplicationError::make(ErrorCode::invalid_arguments, message));
}

std::expected<ts::Channel, ApplicationError> resolve_script(const ss::ScriptChoice& choice,
                                                            const LibraryScripts& library) {
    // Only math scripts can stand for a channel, so binding a script of another kind fails here.
    // The binding holds the checked script and its arguments, which bound_definition joins into
    // one definition.
    auto binding = bind_library_script(choice.script, choice.script_revision, choice.arguments,
                                       ts::ScriptKind::Math, library);
    if (!binding)
        return std::unexpected(binding.error());
    return ts::MathChannel::scripted(bound_definition(*binding));
}

}  // namespace

std::expected<ts::Channel, ApplicationError> resolve_predefined_channel(std::string_view name) {
    // "distance" would follow whichever channel an outing maps to distance; a page names the
    // distance it means.
    if (name == "distance")
        return invalid("Use distance_traveled or an exact recorded channel for distance.");
    auto channel =
        ts::Channel::from_predefined_name(name, telemetry::MandatoryChannelNames::for_system(""));
    if (!channel)
        return invalid(
            "Unknown predefined channel. Inspect telemetry channels for supported names.");
    return *channel;
}

std::expected<ts::Channel, ApplicationError> resolve_recorded_channel(std::string_view system,
                                                                      std::string_view channel) {
    // The system may be empty (a file without systems); the channel never is.
    const bool plain = system.size() <= recorded_name_limit && !channel.empty() &&
                       application::is_plain_label(system) && application::is_plain_label(channel);
    if (!plain)
        return invalid(
            "Recorded system/channel names must be at most 256 bytes without control characters.");
    return ts::Channel(telemetry::ChannelName{std::string(system), std::string(channel)});
}

// The first two forms are tested with get_if, which leaves the script as the remaining one for
// std::get.
std::expected<ts::Channel, ApplicationError> resolve_channel_choice(const ChannelChoice& choice,
                                                                    const LibraryScripts& library) {
    if (const auto* predefined = std::get_if<ss::PredefinedInput>(&choice.value))
        return resolve_predefined_channel(predefined->predefined);
    if (const auto* recorded = std::get_if<ss::RecordedInput>(&choice.value))
        return resolve_recorded_channel(recorded->system, recorded->channel);
    return resolve_script(std::get<ss::ScriptChoice>(choice.value), library);
}

bool is_script_choice(const ChannelChoice& choice) {
    return std::holds_alternative<ss::ScriptChoice>(choice.value);
}

// The reverse of resolving, for the forms an argument can take. A recorded channel gives its names
// directly, and a math channel has no such form and gives nothing.
std::optional<ss::ArgumentChoice> choice_for_channel(const ts::Channel& channel) {
    if (const telemetry::ChannelName* recorded = channel.extra())
        return ss::ArgumentChoice{ss::RecordedInput{recorded->system, recorded->name}};
    if (channel.math() != nullptr)
        return std::nullopt;
    for (std::string_view name : ts::kPredefinedNames) {
        // A choice never names "distance", so it is never the name a channel reads back as.
        if (name == "distance")
            continue;
        // There is no direct way back to a name, so each one is resolved and compared with the
        // channel. A name that fails to resolve holds an error, which never equals a channel, and
        // is passed over.
        if (resolve_predefined_channel(name) == channel)
            return ss::ArgumentChoice{ss::PredefinedInput{std::string(name)}};
    }
    return std::nullopt;
}

std::expected<application::records::plot::PersistedTelemetryPlotChannel, ApplicationError>
plot_channel_binding(ts::Channel channel, double smoothness) {
    // The finite check is needed for NaN, which would pass both range comparisons. Zero and one
    // themselves are accepted.
    if (!std::isfinite(smoothness) || smoothness < 0.0 || smoothness > 1.0)
        return invalid("Smoothness must be between zero and one.");
    application::records::plot::PersistedTelemetryPlotChannel trace;
    trace.channel = std::move(channel);
    trace.smoothness = smoothness;
    trace.show_value = true;
    return trace;
}

// The trace is taken by value and returned only when every requested change succeeds, so a refusal
// halfway leaves the caller's copy as it was.
std::expected<application::records::plot::PersistedTelemetryPlotChannel, ApplicationError>
configured_channel(application::records::plot::PersistedTelemetryPlotChannel trace,
                   const ChannelUpdate& update, const LibraryScripts& library) {
    if (!update.channel && !update.smoothness && !update.display_unit)
        return std::unexpected(
            ApplicationError::invalid_arguments("Provide a channel, smoothness or display_unit."));
    if (update.channel) {
        auto channel = resolve_channel_choice(*update.channel, library);
        if (!channel)
            return std::unexpected(channel.error());
        trace.channel = std::move(*channel);
        // The old unit was picked for the old channel, so it goes with it. This must come before
        // the unit step below: an update with both a channel and a unit then keeps the new unit.
        trace.display_unit_override.reset();
    }
    if (update.smoothness) {
        const double smoothness = *update.smoothness;
        if (!std::isfinite(smoothness) || smoothness < 0.0 || smoothness > 1.0)
            return std::unexpected(
                ApplicationError::invalid_arguments("Smoothness must be between zero and one."));
        trace.smoothness = smoothness;
    }
    if (update.display_unit) {
        auto unit = display_unit_of_label(*update.display_unit);
        if (!unit)
            return std::unexpected(unit.error());
        // The automatic label yields an empty optional, so assigning it removes the override.
        trace.display_unit_override = *unit;
    }
    return trace;
}

}  // namespace kelvanor::desk::structural
