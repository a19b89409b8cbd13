#pragma once
// Why a trace draws nothing for any of its laps, in the words a view shows over its empty
// drawing area: a view that cannot draw tells the person why instead of staying blank.

#include <optional>
#include <string>
#include <string_view>

#include "kelvanor-desk-model/traces/channel_trace.hpp"

namespace kelvanor::desk::traces {

inline constexpr std::string_view no_channel_text = "No channel";
inline constexpr std::string_view channel_unavailable_text =
    "Channel is unavailable in this outing";
inline constexpr std::string_view track_geometry_required_text = "Track geometry is required";
inline constexpr std::string_view reference_lap_required_text = "A reference lap is required";
// Said when the laps are drawn against track distance and no track gives them one.
inline constexpr std::string_view no_track_distance_text =
    "No track is loaded, so the laps have no track distance. Load a track, or compare by time "
    "or distance.";

// Nothing while the trace may still draw: it has no laps to draw (the selection says so), a lap's
// data is still loading, or some lap holds the channel; nor for a math channel, whose script
// says what went wrong in the scripts window, unless it needs the reference lap that the
// selection lacks (as Delta T does).
// `on_lap_axis`: the view draws the values against the laps' axis (a histogram counts them
// whatever the axis, so a missing track distance does not leave it blank).
std::optional<std::string> blank_trace_reason(const ChannelTrace& trace, bool on_lap_axis = true);

}  // namespace kelvanor::desk::traces
