/*
 * Turns a saved scatter into editable settings and applies edited settings to a copy of it.
 * scatter_settings_of() derives the flat fields from the axes; apply_scatter_settings() validates
 * the request, derives the same form from the saved widget as a baseline and lets
 * merge_scatter_axes() compare the two. A flat field reaches the axes only where it differs from
 * that baseline, so reading and applying must derive it in the same way.
 */
#include "widgets/scatter/scatter_settings_merge.hpp"

#include <cmath>

#include "widgets/widget_construction.hpp"

namespace kelvanor::desk {

namespace wr = application::records::widgets;
namespace plot = application::records::plot;
using application::ApplicationError;
using application::ErrorCode;

namespace {

// Floats compared as numbers; a NaN always differs.
bool differs(double a, double b) {
    return std::isnan(a) || std::isnan(b) || a != b;
}

bool x_range_differs(const wr::ScatterSettings& a, const wr::ScatterSettings& b) {
    return differs(a.x_min, b.x_min) || differs(a.x_max, b.x_max) || a.x_min_auto != b.x_min_auto ||
           a.x_max_auto != b.x_max_auto;
}

bool y_range_differs(const wr::ScatterSettings& a, const wr::ScatterSettings& b) {
    return differs(a.y_min, b.y_min) || differs(a.y_max, b.y_max) || a.y_min_auto != b.y_min_auto ||
           a.y_max_auto != b.y_max_auto;
}

}  // namespace

wr::ScatterSettings scatter_settings_of(const wr::SavedScatterWidget& saved) {
    wr::ScatterSettings settings{.name = saved.name,
                                 .aspect_ratio = saved.aspect_ratio,
                                 .point_opacity = saved.point_opacity,
                                 .point_radius = saved.point_radius,
                                 .current_radius = saved.current_radius,
                                 .laps = saved.laps,
                                 .color_by = saved.color_by};
    settings.x_axis = saved.x_axis.value_or(wr::default_scatter_x_axis());
    for (const wr::PersistedScatterAxis& axis : saved.y_axes)
        settings.y_axes.push_back(axis.axis);
    settings.x_min = settings.x_axis.min;
    settings.x_max = settings.x_axis.max;
    settings.x_min_auto = settings.x_axis.min_auto;
    settings.x_max_auto = settings.x_axis.max_auto;
    // With no Y axis there is no front() to read, so the flat fields get an automatic range of 0
    // to 1, a visible grid and no axis values.
    if (settings.y_axes.empty()) {
        settings.y_min = 0.0;
        settings.y_max = 1.0;
        settings.y_min_auto = true;
        settings.y_max_auto = true;
        settings.show_grid = plot::ShowAxisGrid::ShowGrid;
        settings.axis_values = false;
        return settings;
    }
    const plot::AxisSettings& first = settings.y_axes.front();
    settings.y_min = first.min;
    settings.y_max = first.max;
    settings.y_min_auto = first.min_auto;
    settings.y_max_auto = first.max_auto;
    settings.show_grid = first.show_grid;
    settings.axis_values = first.axis_values;
    return settings;
}

std::expected<MergedScatterAxes, ApplicationError> merge_scatter_axes(
    const wr::ScatterSettings& settings, const wr::ScatterSettings& current,
    std::size_t y_channels) {
    MergedScatterAxes merged{.x_axis = settings.x_axis, .y_axes = settings.y_axes};
    // An empty list is filled with one default axis per channel and so passes the count check
    // below.
    if (merged.y_axes.empty())
        merged.y_axes.assign(y_channels, wr::default_scatter_axis());
    if (merged.y_axes.size() != y_channels)
        return std::unexpected(
            ApplicationError::make(ErrorCode::conflict, scatter_axes_changed_message));
    // One changed value writes all four. With 0 to 10 saved, a request with x_max 20, x_min still
    // 0 and an x_axis.min of 5 ends as 0 to 20: the 5 is lost.
    if (x_range_differs(settings, current)) {
        merged.x_axis.min = settings.x_min;
        merged.x_axis.max = settings.x_max;
        merged.x_axis.min_auto = settings.x_min_auto;
        merged.x_axis.max_auto = settings.x_max_auto;
    }
    // The flat Y range belongs to the first axis alone; the others keep theirs. The channel count
    // guards front().
    if (y_channels > 0 && y_range_differs(settings, current)) {
        plot::AxisSettings& first = merged.y_axes.front();
        first.min = settings.y_min;
        first.max = settings.y_max;
        first.min_auto = settings.y_min_auto;
        first.max_auto = settings.y_max_auto;
    }
    // The flat value was read from the first Y axis, but a change of it goes to the X axis and
    // every Y axis. Left unchanged, each axis keeps its own grid setting.
    if (settings.show_grid != current.show_grid) {
        merged.x_axis.show_grid = settings.show_grid;
        for (plot::AxisSettings& axis : merged.y_axes)
            axis.show_grid = settings.show_grid;
    }
    if (settings.axis_values != current.axis_values) {
        merged.x_axis.axis_values = settings.axis_values;
        for (plot::AxisSettings& axis : merged.y_axes)
            axis.axis_values = settings.axis_values;
    }
    return merged;
}

std::expected<wr::SavedScatterWidget, ApplicationError> apply_scatter_settings(
    const wr::SavedScatterWidget& saved, const wr::ScatterSettings& settings) {
    if (auto valid = widget_construction::check_scatter(settings); !valid)
        return std::unexpected(valid.error());
    // The baseline comes from the saved widget passed in, not from what the caller once read.
    auto merged = merge_scatter_axes(settings, scatter_settings_of(saved), saved.y_axes.size());
    if (!merged)
        return std::unexpected(merged.error());
    wr::SavedScatterWidget changed = saved;
    changed.name = settings.name;
    changed.aspect_ratio = settings.aspect_ratio;
    changed.point_opacity = settings.point_opacity;
    changed.point_radius = settings.point_radius;
    changed.current_radius = settings.current_radius;
    changed.laps = settings.laps;
    changed.color_by = settings.color_by;
    changed.x_axis = std::move(merged->x_axis);
    // The merge returned exactly one axis per saved Y entry, so the index fits both lists, and
    // only the axis part is replaced.
    for (std::size_t i = 0; i < changed.y_axes.size(); ++i)
        changed.y_axes[i].axis = std::move(merged->y_axes[i]);
    return changed;
}

}  // namespace kelvanor::desk
