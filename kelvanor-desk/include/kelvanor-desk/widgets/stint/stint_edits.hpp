#pragma once
// The one-step edits of the stint widget's settings panel on the widget's saved form: its name,
// what it shows and how it colours laps, an axis added or removed, a channel added, removed or
// given another lap value, and an axis given new settings (a channel's own controls go through
// the widget's channel setters). Each returns the edited
// copy, or none when the edit changes nothing (an index that is gone, a value equal to the
// current one, a fifth axis, the last axis removed).

#include <cstddef>
#include <optional>
#include <string>

#include "kelvanor-application/records/widgets/persisted_widget_records.hpp"
#include "telemetry-lib/scripting/channels/channel.hpp"

namespace kelvanor::desk {

using StintSaved = application::records::widgets::PersistedStintWidget;
using EditedStint = std::optional<StintSaved>;

inline constexpr std::size_t max_stint_axes = 4;

EditedStint with_stint_name(const StintSaved& stint, std::string text);
// The show or colour given, the one the widget has too: confirming it again applies and
// announces the settings again.
EditedStint with_stint_show(const StintSaved& stint, application::records::widgets::StintShow show);
EditedStint with_stint_color_by(const StintSaved& stint,
                                application::records::widgets::ColorBy color_by);
// "Axis {n}" with the new count, automatic limits 0 to 1, and one channel with nothing chosen.
EditedStint with_stint_axis_added(const StintSaved& stint);
EditedStint with_stint_axis_removed(const StintSaved& stint, std::size_t axis);
// A channel with nothing chosen and the lap value `mean`, at the end of the axis.
EditedStint with_stint_channel_added(const StintSaved& stint, std::size_t axis);
EditedStint with_stint_channel_removed(const StintSaved& stint, std::size_t axis,
                                       std::size_t channel);
EditedStint with_stint_lap_value(
    const StintSaved& stint, std::size_t axis, std::size_t channel,
    const application::records::script_settings::SavedAggregation& value);
// The axis with the fields that an editor changed from `before` to `after`, and only those: a
// change the axis took elsewhere meanwhile stays.
EditedStint with_stint_axis_fields(const StintSaved& stint, std::size_t axis,
                                   const application::records::plot::AxisSettings& before,
                                   const application::records::plot::AxisSettings& after);
EditedStint with_stint_axis_settings(const StintSaved& stint, std::size_t axis,
                                     const application::records::plot::AxisSettings& settings);

}  // namespace kelvanor::desk
