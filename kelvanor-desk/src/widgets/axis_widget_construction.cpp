// The constructions of the widgets whose channels stand on axes: the scatter (an X channel and
// one channel per Y axis) and the stint (each axis holding one per-lap value per channel).

#include <cmath>

#include "kelvanor-application/records/plot/axis_settings_checks.hpp"
#include "kelvanor-application/settings/axis_settings.hpp"
#include "widgets/scatter/scatter_settings_merge.hpp"
#include "widgets/widget_construction.hpp"

namespace kelvanor::desk::widget_construction {
namespace {

namespace plot = application::records::plot;

// Matches the channel count that construct_scatter_widget accepts: at most five, one for X and
// four for Y.
constexpr std::size_t max_scatter_y_axes = 4;
constexpr std::size_t max_stint_axes = 4;
constexpr std::size_t max_stint_values = 8;

// Both numbers must be finite even when a side is automatic. Their order matters only when both
// are manual: 5 to 1 passes with an automatic minimum and fails without, and equal manual bounds
// fail too.
bool bounds_hold(double minimum, double maximum, bool minimum_auto, bool maximum_auto) {
    if (!std::isfinite(minimum) || !std::isfinite(maximum))
        return false;
    return minimum_auto || maximum_auto || minimum < maximum;
}

// Both ends are included, and a NaN fails because its comparisons are false.
bool within(float value, float low, float high) {
    return value >= low && value <= high;
}

// Pairs each Y axis with its channel. Channel 0 is X, so axis i belongs to channel i + 1: three
// channels give two entries. Settings without Y axes get a default axis per Y channel; a list of
// any other length than the number of Y channels is refused.
std::expected<Json, ApplicationError> scatter_y_axes(const wr::ScatterSettings& settings,
                                                     const WidgetChannels& channels) {
    if (channels.size() < 2)
        return invalid("A scatter needs an X channel and a Y channel.");
    const std::size_t y_channels = channels.size() - 1;
    if (!settings.y_axes.empty() && settings.y_axes.size() != y_channels)
        return invalid(
            "Give y_axes one entry per Y channel, or leave it out for one Y axis per Y channel.");
    Json axes = Json::array();
    for (std::size_t i = 0; i < y_channels; ++i) {
        const plot::AxisSettings axis =
            settings.y_axes.empty() ? wr::default_scatter_axis() : settings.y_axes[i];
        axes.push_back(
            {{"axis", application::write_value<application::Record<plot::AxisSettings>>(axis)},
             {"channel", channel_json(channels[i + 1])}});
    }
    return axes;
}

// Checks what can be judged without channels or library. Settings without axes pass once the label
// holds, since the loops then have nothing to visit.
std::expected<void, ApplicationError> check_stint(const wr::StintSettings& settings) {
    if (auto label = application::validate_widget_label(settings.name); !label)
        return label;
    std::size_t values = 0;
    // The limit on values covers the stint as a whole: two axes with five values each come to ten
    // and are refused, though neither exceeds eight alone.
    for (const auto& axis : settings.axes)
        values += axis.values.size();
    if (settings.axes.size() > max_stint_axes || values > max_stint_values)
        return invalid("A stint has at most four axes and eight channels.");
    for (const auto& axis : settings.axes) {
        if (auto checked = plot::validate_axis_settings(axis.axis); !checked)
            return checked;
        for (const auto& value : axis.values) {
            // A scripted aggregation gives a null pointer here and passes; check_stint_scripts
            // deals with it.
            const auto* kind = std::get_if<wr::AggregationKind>(&value.value);
            if (kind && *kind == wr::AggregationKind::current)
                return invalid("A lap's value aggregates the lap; current is not one.");
        }
    }
    return {};
}

// Without axes every channel stands on one axis as its lap mean.
std::vector<wr::StintAxisSettings> stint_axes(const wr::StintSettings& settings,
                                              std::size_t channels) {
    if (!settings.axes.empty())
        return settings.axes;
    wr::StintAxisSettings axis;
    // One value per channel means that settings without axes satisfy check_value_count for any
    // number of channels.
    axis.values.assign(channels, wr::AggregationSetting{wr::AggregationKind::mean});
    return {axis};
}

// The values of all axes together take the chosen channels one each.
std::expected<void, ApplicationError> check_value_count(const wr::StintSettings& settings,
                                                        std::size_t channels) {
    std::size_t values = 0;
    // Counts over the same axes that stint_axes_json will write, including the fallback. Axes with
    // two values and one value need exactly three channels.
    for (const auto& axis : stint_axes(settings, channels))
        values += axis.values.size();
    if (values != channels)
        return invalid(
            "Give each axis one value per channel it holds; channels belong to the axes in "
            "order.");
    return {};
}

// Every value's aggregation binds against the library, axes in order and values in order.
std::expected<void, ApplicationError> check_stint_scripts(const wr::StintSettings& settings,
                                                          const LibraryScripts& library) {
    // Reads the given axes without the fallback, which holds nothing but the built-in mean. The
    // bound results are dropped; stint_axes_json binds again when it writes them.
    for (const auto& axis : settings.axes)
        for (const auto& value : axis.values)
            if (auto bound = saved_aggregation(value, library); !bound)
                return std::unexpected(bound.error());
    return {};
}

// Requires that check_value_count has passed, since the channels are indexed without a bounds
// check.
std::expected<Json, ApplicationError> stint_axes_json(const wr::StintSettings& settings,
                                                      const WidgetChannels& channels,
                                                      const LibraryScripts& library) {
    const auto axes = stint_axes(settings, channels.size());
    Json written = Json::array();
    // Runs on across the axes and isn't reset between them: with two values on the first axis and
    // one on the second, the first takes channels 0 and 1, the second takes channel 2.
    std::size_t next = 0;
    for (const auto& axis : axes) {
        Json held = Json::array();
        for (const auto& value : axis.values) {
            auto saved = saved_aggregation(value, library);
            if (!saved)
                return std::unexpected(saved.error());
            held.push_back({{"channel", channel_json(channels[next++])},
                            {"value", ss::SavedAggregationKind::write(*saved)}});
        }
        written.push_back(
            {{"axis", application::write_value<application::Record<plot::AxisSettings>>(axis.axis)},
             {"channels", std::move(held)}});
    }
    return written;
}

}  // namespace

// Returns the first failure found. It doesn't know the channels, so whether the Y axes match them
// in number is left to scatter_y_axes.
std::expected<void, ApplicationError> check_scatter(const wr::ScatterSettings& settings) {
    if (auto label = application::validate_widget_label(settings.name); !label)
        return label;
    // The flat bounds have to hold even when the settings bring their own axes.
    if (!bounds_hold(settings.x_min, settings.x_max, settings.x_min_auto, settings.x_max_auto) ||
        !bounds_hold(settings.y_min, settings.y_max, settings.y_min_auto, settings.y_max_auto))
        return invalid("Manual bounds must be finite and increasing.");
    if (!within(settings.point_opacity, 0.02F, 1.0F) ||
        !within(settings.point_radius, 0.5F, 3.25F) || !within(settings.current_radius, 1.5F, 6.5F))
        return invalid("Point styling is outside the native control range.");
    if (auto axis = plot::validate_axis_settings(settings.x_axis); !axis)
        return axis;
    if (settings.x_axis.logarithmic)
        return invalid("The X axis of a scatter is not logarithmic.");
    // An empty list passes here and stands for default axes, made later.
    if (settings.y_axes.size() > max_scatter_y_axes)
        return invalid("A scatter has at most four Y axes.");
    for (const auto& axis : settings.y_axes) {
        if (auto checked = plot::validate_axis_settings(axis); !checked)
            return checked;
    }
    return {};
}

// Each step relies on the ones before it: the channel count, the overlaid settings and their
// checks come first, then the axes are merged, and only the merged settings are written.
Construction construct_scatter_widget(const Json& settings, WidgetChannels channels,
                                      const LibraryScripts&) {
    if (auto count = check_channel_count("scatter", channels.size(), 2, 5); !count)
        return std::unexpected(count.error());
    auto scatter = overlay_settings_object(default_scatter_settings(), settings, "widget_scatter");
    if (!scatter)
        return std::unexpected(scatter.error());
    if (auto checked = check_scatter(*scatter); !checked)
        return std::unexpected(checked.error());
    // This first result serves as a check only. It refuses a wrong number of Y axes before the
    // merge, and is replaced afterwards.
    auto y_axes = scatter_y_axes(*scatter, channels);
    if (!y_axes)
        return std::unexpected(y_axes.error());
    // The flat range, grid and value fields given at creation reach the axes, as they do in a
    // later change: measured against the defaults, each one given differently is written in.
    auto merged = merge_scatter_axes(*scatter, default_scatter_settings(), channels.size() - 1);
    if (!merged)
        return std::unexpected(merged.error());
    // The merged axes go back into the settings, so that the settings record and the axis list
    // written below agree.
    scatter->x_axis = std::move(merged->x_axis);
    scatter->y_axes = std::move(merged->y_axes);
    // Built a second time because the earlier list still holds the axes from before the merge.
    y_axes = scatter_y_axes(*scatter, channels);
    if (!y_axes)
        return std::unexpected(y_axes.error());
    // The channels are absent from the settings record and are passed beside it: X alone, the
    // others together with their axes.
    auto widget = build_saved_widget<wr::SavedScatterWidget>(
        application::write_value<application::Record<wr::ScatterSettings>>(*scatter),
        {{"x_channel", channel_json(channels[0])}, {"y_axes", std::move(*y_axes)}});
    if (!widget)
        return std::unexpected(widget.error());
    return tagged_widget("scatter", *widget);
}

Construction construct_stint_widget(const Json& settings, WidgetChannels channels,
                                    const LibraryScripts& library) {
    if (auto count = check_channel_count("stint", channels.size(), 1, 8); !count)
        return std::unexpected(count.error());
    auto stint = overlay_settings_object(default_stint_settings(), settings, "widget_stint");
    if (!stint)
        return std::unexpected(stint.error());
    // The settings and their scripts hold before the builder shares the channels out.
    if (auto checked = check_stint(*stint); !checked)
        return std::unexpected(checked.error());
    if (auto scripts = check_stint_scripts(*stint, library); !scripts)
        return std::unexpected(scripts.error());
    // Has to come before stint_axes_json, which takes one channel per value and would otherwise
    // read past the end of the list.
    if (auto count = check_value_count(*stint, channels.size()); !count)
        return std::unexpected(count.error());
    auto axes = stint_axes_json(*stint, channels, library);
    if (!axes)
        return std::unexpected(axes.error());
    auto widget = build_saved_widget<wr::PersistedStintWidget>(
        application::write_value<application::Record<wr::StintSettings>>(*stint),
        {{"axes", std::move(*axes)}});
    if (!widget)
        return std::unexpected(widget.error());
    return tagged_widget("stint", *widget);
}

}  // namespace kelvanor::desk::widget_construction
