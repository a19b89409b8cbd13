#include "kelvanor-desk/widgets/settings_overlay.hpp"

#include "kelvanor-application/records/plot/axis_settings_checks.hpp"

namespace kelvanor::desk {

namespace plot = application::records::plot;
using application::ApplicationError;
using application::ErrorCode;

std::expected<plot::AxisSettings, ApplicationError> apply_partial_axis_settings(
    const application::Json& input) {
    auto axis = overlay_settings_object(plot::AxisSettings{}, input, "plot_axis");
    if (!axis)
        return axis;
    if (auto checked = plot::validate_axis_settings(*axis); !checked)
        return std::unexpected(checked.error());
    return axis;
}

std::expected<plot::TraceSettings, ApplicationError> apply_partial_trace_settings(
    const application::Json& input) {
    auto trace = overlay_settings_object(plot::TraceSettings{}, input, "plot_trace");
    if (!trace)
        return trace;
    if (!(trace->fill_opacity >= 0.0 && trace->fill_opacity <= 1.0))
        return std::unexpected(ApplicationError::make(ErrorCode::invalid_arguments,
                                                      "Fill opacity must be between 0 and 1."));
    if (!(trace->point_radius >= 0.5F && trace->point_radius <= 8.0F))
        return std::unexpected(ApplicationError::make(ErrorCode::invalid_arguments,
                                                      "Point radius must be between 0.5 and 8."));
    return trace;
}

}  // namespace kelvanor::desk
