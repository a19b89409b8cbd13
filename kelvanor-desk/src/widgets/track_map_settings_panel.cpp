/*
 * Decides which rows the track map's settings show, as labels and control ids, and applies a
 * switched toggle to the saved settings. The colour mode picks the rows, so the sections have to
 * be built again after it changes. A toggle's id ends in its index, and toggle_track_map_setting
 * takes the same indices. The functions work on the settings passed in and keep none of them
 * between calls.
 */
#include "kelvanor-desk/widgets/track_map_settings_panel.hpp"

#include <cmath>

#include <fmt/format.h>

namespace kelvanor::desk {
namespace {

using application::records::widgets::TrackMapColorMode;
using application::records::widgets::TrackMapLineWidth;

// The two band opacities are defaults, used while the settings hold none of their own.
constexpr float satellite_band_opacity = 0.35F;
constexpr float plain_band_opacity = 0.6F;
// Takes the place of a range minimum that a logarithmic scale cannot start from.
constexpr double logarithmic_minimum = 0.1;

// Index 2 gives the toggle id followed by "-2".
std::string toggle(int index) {
    return fmt::format("{}-{}", track_map_toggle_id, index);
}

// The second control, for the width itself, appears only while the lap line width is fixed.
TrackMapSettingsRow lap_line_width_row(const SavedTrackMap& settings) {
    TrackMapSettingsRow row{.label = "Line width", .controls = {"track-map-lap-line-width"}};
    if (settings.lap_line_width == TrackMapLineWidth::fixed)
        row.controls.push_back("track-map-line-width");
    return row;
}

// Color comes first and Orientation last in every mode; the switch adds only the rows between
// them.
TrackMapSettingsSection display_section(const SavedTrackMap& settings) {
    TrackMapSettingsSection display{.title = "Display", .rows = {}};
    TrackMapSettingsRow color{.label = "Color", .controls = {"track-map-color-mode"}};
    if (settings.color_mode == TrackMapColorMode::best_sectors)
        color.description = best_sectors_description;
    display.rows.push_back(std::move(color));
    switch (settings.color_mode) {
        case TrackMapColorMode::channel:
            display.rows.push_back({.label = "Name", .controls = {"track-map-name"}});
            display.rows.push_back({.label = "Lap layout", .controls = {"track-map-layout"}});
            display.rows.push_back({.label = "Line width", .controls = {"track-map-line-width"}});
            display.rows.push_back(
                {.label = "Legend", .controls = {toggle(track_map_legend_toggle)}});
            break;
        case TrackMapColorMode::lap_colors:
            display.rows.push_back(lap_line_width_row(settings));
            display.rows.push_back({.label = "Opacity", .controls = {"track-map-band-opacity"}});
            display.rows.push_back(
                {.label = "Offset to reference", .controls = {toggle(track_map_offset_toggle)}});
            break;
        case TrackMapColorMode::best_sectors:
            display.rows.push_back({.label = "Line width", .controls = {"track-map-line-width"}});
            break;
    }
    display.rows.push_back({.label = "Orientation", .controls = {"track-map-orientation"}});
    return display;
}

bool positive_finite(double value) {
    return std::isfinite(value) && value > 0;
}

}  // namespace

// The Range and Channel sections exist only in channel mode; the other modes get the Display
// section alone.
std::vector<TrackMapSettingsSection> track_map_settings_sections(const SavedTrackMap& settings) {
    std::vector<TrackMapSettingsSection> sections{display_section(settings)};
    if (settings.color_mode != TrackMapColorMode::channel)
        return sections;
    sections.push_back(
        {.title = "Range",
         .rows = {{.label = "Palette",
                   .controls = {"track-map-palette", toggle(track_map_inverted_toggle)}},
                  {.label = "Logarithmic", .controls = {toggle(track_map_logarithmic_toggle)}},
                  {.label = "Min", .controls = {"track-map-range-0"}},
                  {.label = "Max", .controls = {"track-map-range-1"}}}});
    sections.push_back({.title = "Channel", .rows = {{.label = "", .controls = {"track-map"}}}});
    return sections;
}

// The test is for a saved value, not for its size, so a saved opacity of 0 is kept and does not
// fall back to a default.
float track_map_band_opacity(const SavedTrackMap& settings) {
    if (settings.band_opacity)
        return *settings.band_opacity;
    return settings.satellite_visible ? satellite_band_opacity : plain_band_opacity;
}

// Rounds to whole percent: 0.35 gives "35%".
std::string track_map_opacity_text(float opacity) {
    return fmt::format("{:.0f}%", static_cast<double>(opacity) * 100.0);
}

const std::vector<std::string>& track_map_layout_labels() {
    static const std::vector<std::string> labels = {"Multiple", "Nested", "Highlighted lap",
                                                    "Reference lap"};
    return labels;
}

const std::vector<std::string>& track_map_color_mode_labels() {
    static const std::vector<std::string> labels = {"Lap colors", "Channel", "Best sectors"};
    return labels;
}

const std::vector<std::string>& track_map_orientation_labels() {
    static const std::vector<std::string> labels = {"Track", "North up"};
    return labels;
}

const std::vector<std::string>& track_map_lap_line_width_labels() {
    static const std::vector<std::string> labels = {"Car width", "Fixed"};
    return labels;
}

// Works on its own copy and returns it, so the caller has to store the result. An unknown index
// returns the settings unchanged.
SavedTrackMap toggle_track_map_setting(SavedTrackMap settings, int index) {
    switch (index) {
        case track_map_legend_toggle:
            settings.show_legend = !settings.show_legend;
            break;
        case track_map_inverted_toggle:
            settings.palette_inverted = !settings.palette_inverted;
            break;
        case track_map_logarithmic_toggle:
            settings.logarithmic = !settings.logarithmic;
            // Switching the scale off leaves the range as it is; only switching it on may have to
            // repair it.
            if (!settings.logarithmic)
                break;
            // The minimum is settled first because the maximum is compared with it. A range of -5
            // to 0.05 becomes 0.1 to 1: the minimum is replaced, then 0.05 is not above 0.1 and
            // becomes ten times that. A range of 2 to 2 becomes 2 to 20.
            if (!positive_finite(settings.value_min))
                settings.value_min = logarithmic_minimum;
            // NaN needs the finite test, as its comparison with the minimum is false.
            if (!std::isfinite(settings.value_max) || settings.value_max <= settings.value_min)
                settings.value_max = settings.value_min * 10.0;
            break;
        case track_map_offset_toggle:
            settings.offset_to_reference = !settings.offset_to_reference;
            break;
        default:
            break;
    }
    return settings;
}

}  // namespace kelvanor::desk
