/*
 * Works out the band opacity a track map is drawn with, its percent text, and the effect of the
 * panel's toggles. Nothing is saved here: a toggle changes a copy of the settings and returns it,
 * and the caller decides whether to keep it.
 */
#include "kelvanor-desk/widgets/track_map/track_map_settings_panel.hpp"

#include <cmath>

#include <fmt/format.h>

namespace kelvanor::desk {
namespace {

constexpr float satellite_band_opacity = 0.35F;
constexpr float plain_band_opacity = 0.6F;
constexpr double logarithmic_minimum = 0.1;

bool positive_finite(double value) {
    return std::isfinite(value) && value > 0;
}

}  // namespace

float track_map_band_opacity(const SavedTrackMap& settings) {
    // A saved opacity wins even when it is 0; the defaults apply only while none is set.
    if (settings.band_opacity)
        return *settings.band_opacity;
    return settings.satellite_visible ? satellite_band_opacity : plain_band_opacity;
}

std::string track_map_opacity_text(float opacity) {
    return fmt::format("{:.0f}%", static_cast<double>(opacity) * 100.0);
}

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
            if (!settings.logarithmic)
                break;
            // A logarithmic range needs a positive minimum below its maximum. A range of -5 to 50
            // becomes 0.1 to 50, and 20 to 5 becomes 20 to 200. The minimum is settled first
            // because the maximum is checked against it and derived from it. Switching back to
            // linear leaves the bounds as they are.
            if (!positive_finite(settings.value_min))
                settings.value_min = logarithmic_minimum;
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
