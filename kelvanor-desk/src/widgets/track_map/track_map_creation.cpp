/*
 * Builds the saved record of a new track map from the choices of a dialog, and brings a saved
 * record back into usable ranges when it is restored. Both paths share the default channel line
 * width: a new map starts with it, and a restored one falls back to it when its own width is not a
 * finite number.
 */
#include "kelvanor-desk/widgets/track_map/track_map_creation.hpp"

#include <algorithm>
#include <cmath>

#include "kelvanor-desk-model/traces/channel_trace.hpp"

namespace kelvanor::desk::widgets {

namespace {

namespace wr = application::records::widgets;

constexpr float new_channel_line_width = 6.0F;
constexpr float least_channel_line_width = 0.2F;
constexpr float most_channel_line_width = 16.0F;
// The lower bound a logarithmic scale falls back to, and how far above it its upper bound goes.
constexpr double logarithmic_floor = 0.1;
constexpr double logarithmic_span = 10.0;

std::string new_map_name(
    const std::optional<application::records::plot::PersistedTelemetryPlotChannel>& channel) {
    if (!channel || !channel->channel)
        return "Track Map";
    return channel->channel->label() + " Track Map";
}

}  // namespace

wr::PersistedTrackMapWidget track_map_from_dialog_choices(
    wr::TrackMapColorMode color_mode, wr::TrackMapChannelLayout layout, wr::TrackMapPalette palette,
    bool palette_inverted,
    std::optional<application::records::plot::PersistedTelemetryPlotChannel> channel) {
    wr::PersistedTrackMapWidget map;
    // The name is read from the channel before the next line moves the channel's contents away;
    // swapped, the label would come from a moved-from object.
    map.name = new_map_name(channel);
    map.channel = channel ? std::move(*channel) : wr::empty_track_map_channel();
    map.channel->point_radius = traces::clamp_point_radius(map.channel->point_radius);
    map.color_mode = color_mode;
    map.channel_layout = layout;
    map.palette = palette;
    map.palette_inverted = palette_inverted;
    map.value_min = 0.0;
    map.value_max = 1.0;
    map.value_min_auto = true;
    map.value_max_auto = true;
    map.show_legend = true;
    map.lap_line_width = wr::TrackMapLineWidth::car_width;
    map.channel_line_width = new_channel_line_width;
    return map;
}

wr::PersistedTrackMapWidget restored_track_map(wr::PersistedTrackMapWidget saved) {
    // The finite check comes first because std::clamp hands a NaN straight back. An infinite width
    // also becomes 6 rather than 16.
    saved.channel_line_width = std::isfinite(saved.channel_line_width)
                                   ? std::clamp(saved.channel_line_width, least_channel_line_width,
                                                most_channel_line_width)
                                   : new_channel_line_width;
    if (saved.band_opacity)
        saved.band_opacity = std::isfinite(*saved.band_opacity)
                                 ? std::optional(std::clamp(*saved.band_opacity, 0.0F, 1.0F))
                                 : std::nullopt;
    // The lower bound is mended first, as the upper is judged against it and derived from it.
    // Bounds of -2 and 0.05 become 0.1 and 1.0; bounds of 5 and 3 become 5 and 50.
    if (saved.logarithmic) {
        if (!(std::isfinite(saved.value_min) && saved.value_min > 0.0))
            saved.value_min = logarithmic_floor;
        if (!(std::isfinite(saved.value_max) && saved.value_max > saved.value_min))
            saved.value_max = saved.value_min * logarithmic_span;
    }
    return saved;
}

}  // namespace kelvanor::desk::widgets
