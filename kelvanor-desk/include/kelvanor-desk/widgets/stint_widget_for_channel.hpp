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

// The stint widget to add, or none when the choice adds nothing.
std::optional<application::records::workspace_document::PersistedTelemetryWidget>
stint_widget_for_channel(const ChannelHolderChoice& choice,
                         application::records::widgets::StintShow show);

}  // namespace kelvanor::desk
