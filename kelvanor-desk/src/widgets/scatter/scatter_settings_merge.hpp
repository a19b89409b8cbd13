#pragma once
// A scatter's settings as the assistant reads and changes them, against its saved form: the
// flat range, grid and value fields mirror its X axis and first Y axis, and a change keeps one Y
// axis per Y channel (each axis keeps its channel). A caller that edits only a flat field changes
// the axes through it; one that edits an axis and leaves the flat fields as read changes the
// axis; when both were edited the flat fields win.

#include <expected>
#include <vector>

#include "kelvanor-application/application_error.hpp"
#include "kelvanor-application/records/widgets/persisted_widget_records.hpp"
#include "kelvanor-application/records/widgets/widget_settings_records.hpp"

namespace kelvanor::desk {

inline constexpr const char* scatter_axes_changed_message =
    "The scatter's Y axes changed. Read its settings again; give one entry in y_axes per Y "
    "channel.";

// The settings of a saved scatter, the flat fields derived from its axes.
application::records::widgets::ScatterSettings scatter_settings_of(
    const application::records::widgets::SavedScatterWidget& saved);

struct MergedScatterAxes {
    application::records::plot::AxisSettings x_axis;
    std::vector<application::records::plot::AxisSettings> y_axes;
};

// The axes `settings` asks for over `y_channels` Y channels, with the flat fields that differ
// from `current` written into them; a conflict when the Y axes are not one per Y channel.
std::expected<MergedScatterAxes, application::ApplicationError> merge_scatter_axes(
    const application::records::widgets::ScatterSettings& settings,
    const application::records::widgets::ScatterSettings& current, std::size_t y_channels);

// The saved scatter with `settings` applied (validated first); the saved one is not changed.
std::expected<application::records::widgets::SavedScatterWidget, application::ApplicationError>
apply_scatter_settings(const application::records::widgets::SavedScatterWidget& saved,
                       const application::records::widgets::ScatterSettings& settings);

}  // namespace kelvanor::desk
