/*
 * Checks the functions behind the track map's settings panel on plain values, without a window. An
 * unset band opacity falls back on a default picked by the satellite background. A toggle takes
 * settings and returns changed ones, so the result of turning the logarithmic scale on is fed back
 * in to turn it off.
 */
#include "kelvanor-desk/widgets/track_map/track_map_settings_panel.hpp"

#include <gtest/gtest.h>

#include <cmath>

namespace kelvanor::desk {
namespace {

namespace widgets = application::records::widgets;

TEST(TrackMapSettingsPanel, TheBandOpacityDefaultsByTheSatelliteBackground) {
    SavedTrackMap settings;
    EXPECT_EQ(track_map_opacity_text(track_map_band_opacity(settings)), "60%");
    settings.satellite_visible = true;
    EXPECT_EQ(track_map_opacity_text(track_map_band_opacity(settings)), "35%");
    // The satellite background is still on, so 80% instead of 35% shows that a stored opacity wins
    // over the default.
    settings.band_opacity = 0.8F;
    EXPECT_EQ(track_map_opacity_text(track_map_band_opacity(settings)), "80%");
}

TEST(TrackMapSettingsPanel, TurningLogarithmicOnMovesARangeThatCannotBeLogarithmic) {
    struct Case {
        double min, max, expected_min, expected_max;
    };
    const double nan = std::nan("");
    // A minimum that is not a positive number becomes 0.1, and a maximum not above the minimum
    // then becomes ten times it: {2, 1} keeps its 2 and gets 20.
    for (const Case& c : std::vector<Case>{{0, 0, 0.1, 1.0},
                                           {-5, 100, 0.1, 100},
                                           {nan, nan, 0.1, 1.0},
                                           {2, 1, 2, 20},
                                           {2, 50, 2, 50}}) {
        SavedTrackMap settings;
        settings.value_min = c.min;
        settings.value_max = c.max;
        auto on = toggle_track_map_setting(settings, track_map_logarithmic_toggle);
        EXPECT_TRUE(on.logarithmic);
        EXPECT_DOUBLE_EQ(on.value_min, c.expected_min) << c.min;
        EXPECT_DOUBLE_EQ(on.value_max, c.expected_max) << c.max;
        auto off = toggle_track_map_setting(on, track_map_logarithmic_toggle);
        EXPECT_FALSE(off.logarithmic);
        EXPECT_DOUBLE_EQ(off.value_min, c.expected_min) << "turning off keeps the range";
    }
    SavedTrackMap settings;
    EXPECT_TRUE(toggle_track_map_setting(settings, track_map_legend_toggle).show_legend);
    EXPECT_TRUE(toggle_track_map_setting(settings, track_map_inverted_toggle).palette_inverted);
    EXPECT_TRUE(toggle_track_map_setting(settings, track_map_offset_toggle).offset_to_reference);
}

}  // namespace
}  // namespace kelvanor::desk
