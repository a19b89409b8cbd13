#include "kelvanor-desk/settings/axis_settings_write.hpp"

namespace kelvanor::desk {

std::expected<void, application::ApplicationError> apply_axis_settings(
    const kui::Entity<TelemetryPlot>& plot, const application::Uuid& axis,
    const application::records::plot::AxisSettings& settings, bool refresh, kui::App& app) {
    return app.update(
        plot,
        [&](TelemetryPlot& view,
            kui::Context<TelemetryPlot>& cx) -> std::expected<void, application::ApplicationError> {
            for (PlotAxisTraces& entry : view.axes()) {
                if (entry.axis.id() != axis)
                    continue;
                // The axis takes the settings whole or not at all; a refresh goes through the
                // owner's structure hook, which defers the page's trace reload.
                if (auto applied = entry.axis.apply_settings(settings, refresh); !applied)
                    return applied;
                cx.notify();
                return {};
            }
            return std::unexpected(application::ApplicationError::make(
                application::ErrorCode::not_found, axis_gone_text));
        });
}

}  // namespace kelvanor::desk
