#pragma once
// "Add stint trace" and "Add lap trend" of the menus that add a view of a channel: a stint
// widget for the channel, showing it as a trace over the stint or as one value per lap, named
// after the channel's host (or the channel itself when the host has no name) and placed by the
// page. A script channel that declares channel inputs needs bindings first and adds nothing.

#include <optional>
#include <string>
#include <string_view>

#include "kelvanor-application/records/workspace_document/page_row_records.hpp"
#include "telemetry-lib/scripting/channels/channel.hpp"

namespace kelvanor::desk {

inline constexpr std::string_view add_stint_trace_id = "telemetry-add-stint-trace";
inline constexpr std::string_view add_lap_trend_id = "telemetry-add-lap-trend";

// What the menu's host holds: its channel (none when it holds none), the channel choice's own
// label and the host's name.
struct ChannelHolderChoice {
    std::optional<telemetry::scripting::Channel> channel{};
    std::string label{};
    std::string host_name{};
};

// True for a math channel scripted with declared channel inputs.
bool channel_needs_bindings(const telemetry::scripting::Channel& channel);

// The widget's name: the host's name when it holds more than white space, else the choice's
// label ("system / name" for a recorded channel).
std::string stint_widget_name(const ChannelHolderChoice& choice);

// A stint widget showing one channel, as the add dialogs and the channel menus create it: a new
// identity, width 1.0, coloured by outing, and one axis named `axis_name` (the channel's display
// text) with its values shown over a grid and fitted to the data, holding the trace with the
// lap mean as its value. The trace's point radius is kept within [0.5, 8], 1.5 when not finite.
application::records::workspace_document::PersistedTelemetryWidget stint_widget_of_channel(
    std::string name, application::records::widgets::StintShow show,
    application::records::plot::PersistedTelemetryPlotChannel trace, std::string axis_name);

// The stint widget to add, or none when the choice adds nothing.
std::optional<application::records::workspace_document::PersistedTelemetryWidget>
stint_widget_for_channel(const ChannelHolderChoice& choice,
                         application::records::widgets::StintShow show);

}  // namespace kelvanor::desk
