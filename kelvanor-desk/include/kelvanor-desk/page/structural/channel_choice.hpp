#pragma once
// A channel as the assistant chooses it for a trace or a widget (a predefined name, a recorded
// system and name, or a library math script with its arguments) turned into the channel a page
// saves. Refusals, all invalid_arguments unless the script binding says otherwise:
// "Use distance_traveled or an exact recorded channel for distance.", "Unknown predefined
// channel. Inspect telemetry channels for supported names.", "Recorded system/channel names must
// be at most 256 bytes without control characters." and the script binding's own texts.

#include "kelvanor-application/records/plot/axis_records.hpp"
#include "kelvanor-desk/page/structural/library_script_binding.hpp"

namespace kelvanor::desk::structural {

using application::records::script_settings::ChannelChoice;

std::expected<ts::Channel, ApplicationError> resolve_channel_choice(const ChannelChoice& choice,
                                                                    const LibraryScripts& library);

// A predefined or recorded channel named as a script argument.
std::expected<ts::Channel, ApplicationError> resolve_predefined_channel(std::string_view name);
std::expected<ts::Channel, ApplicationError> resolve_recorded_channel(std::string_view system,
                                                                      std::string_view channel);

bool is_script_choice(const ChannelChoice& choice);

// How a bound channel reads back as a script argument: a recorded channel by its system and
// name, any other by the first predefined name that resolves to it; a math channel has no
// such name.
std::optional<application::records::script_settings::ArgumentChoice> choice_for_channel(
    const ts::Channel& channel);

// A new trace of the channel: a fresh identity, the smoothness (0 to 1, "Smoothness must be
// between zero and one.") and the default presentation.
std::expected<application::records::plot::PersistedTelemetryPlotChannel, ApplicationError>
plot_channel_binding(ts::Channel channel, double smoothness);

// What a configure asks of one saved trace or widget channel; an absent member keeps its value.
struct ChannelUpdate {
    std::optional<ChannelChoice> channel{};
    std::optional<double> smoothness{};
    std::optional<std::string> display_unit{};  // a unit label, or "automatic"
};

// The trace after the update, identity and presentation kept; a new binding resets the display
// unit to automatic before a given label applies. Refusals: "Provide a channel, smoothness or
// display_unit.", "Smoothness must be between zero and one.", the channel choice's and the
// display-unit label's.
std::expected<application::records::plot::PersistedTelemetryPlotChannel, ApplicationError>
configured_channel(application::records::plot::PersistedTelemetryPlotChannel trace,
                   const ChannelUpdate& update, const LibraryScripts& library);

}  // namespace kelvanor::desk::structural
