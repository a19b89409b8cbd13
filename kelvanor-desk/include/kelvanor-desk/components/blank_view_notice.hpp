#pragma once
// What a view says over its drawing area when it can draw nothing, so that it never stays blank
// without a reason: its laps have no track distance on the track-distance axis, or a channel it
// draws is missing (not chosen, not recorded, not computable without a track, made by a library
// script that no longer loads).

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "kelvanor-desk-model/traces/blank_trace_reason.hpp"
#include "ui-framework/element.hpp"

namespace kui {
class App;
}

namespace kelvanor::desk {

// Said over an empty view when its laps have no track distance to be drawn against.
using traces::no_track_distance_text;

// How a view's traces make it blank: a plot draws while any trace draws; a view that reads
// every one of its traces together (a table's columns) needs them all.
enum class BlankWhen { every_trace_blank, any_trace_blank };

// The lines a view says, given each of its traces' blank reasons (none for a trace that can
// draw). A plot draws against the current track's distance (`on_track_axis`): without a track
// to give it one, it says that first. Empty while the view can draw.
std::vector<std::string> blank_view_reasons(const kui::App& app,
                                            const std::vector<std::optional<std::string>>& traces,
                                            BlankWhen when, bool on_track_axis = false);

// What a view that draws its other traces says all the same: the failure of each library script
// that no longer loads ("<channel>: <error>", once each), as its trace would otherwise only be
// missing without a word. What a blank view says (`said`) stays as it is.
std::vector<std::string> with_script_failures(
    std::vector<std::string> said, const std::vector<std::optional<std::string>>& failures);

// The reasons laid over the drawing area, centred and muted, each wrapped to the area's width,
// without taking its pointer; none without a reason. Lines break between words, never inside
// one. In an area too small for them the type shrinks, and below its smallest size the lines
// that fit are kept whole, the last ending with an ellipsis, as does a word wider than the area.
std::optional<kui::AnyElement> blank_view_notice(const std::vector<std::string>& reasons,
                                                 std::string_view id);

}  // namespace kelvanor::desk
