#pragma once
// Writing a complete set of axis settings from a settings panel into a plot's axis: the settings
// are checked first and a refused set leaves the axis exactly as it was; with `refresh` the
// axis's traces reload their data, and the plot redraws either way.

#include <expected>

#include "kelvanor-application/application_error.hpp"
#include "kelvanor-application/records/plot/axis_records.hpp"
#include "kelvanor-application/uuid.hpp"
#include "kelvanor-desk/plot/telemetry_plot.hpp"
#include "ui-framework/app.hpp"

namespace kelvanor::desk {

inline constexpr const char* axis_gone_text = "The axis is no longer on this plot.";

std::expected<void, application::ApplicationError> apply_axis_settings(
    const kui::Entity<TelemetryPlot>& plot, const application::Uuid& axis,
    const application::records::plot::AxisSettings& settings, bool refresh, kui::App& app);

}  // namespace kelvanor::desk
